#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Each picture fills its canvas: its size at 1x is the display area in
// logical pixels, and "<name>@2x.png" is drawn for twice as many pixels.
struct PictureRow {
  const char* name;
  QSize displayArea;
};

void PrintTo(const PictureRow& row, std::ostream* os) { *os << row.name; }

const PictureRow pictureRows[] = {
    {"Checks", {34, 33}},
    {"quenmar", {375, 37}},
    {"quenmar2", {290, 34}},
};

QString resourcePath(const PictureRow& row, bool doubleSize) {
  return QStringLiteral(":/pictures/%1%2.png").arg(QLatin1String(row.name), doubleSize ? "@2x" : "");
}

QImage readPng(const QString& path) {
  QImageReader reader(path);
  if (reader.format() != "png") {
    ADD_FAILURE() << qPrintable(path) << " is not read as a PNG file";
    return {};
  }
  QImage image = reader.read();
  if (image.isNull()) {
    ADD_FAILURE() << qPrintable(path) << ": " << qPrintable(reader.errorString());
  }
  return image.convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
    }
  }
  return count;
}

class PictureResource : public ::testing::TestWithParam<PictureRow> {};

TEST_P(PictureResource, IsBuiltInUnderItsBareFileNameAtTheDisplaySize) {
  const PictureRow row = GetParam();
  for (bool doubleSize : {false, true}) {
    SCOPED_TRACE(doubleSize ? "@2x" : "1x");
    const QString path = resourcePath(row, doubleSize);
    ASSERT_TRUE(QFile::exists(path)) << qPrintable(path);
    const QImage image = readPng(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), row.displayArea * (doubleSize ? 2 : 1));

    // Something is drawn, and the corners let the window's background through.
    EXPECT_GT(opaquePixels(image), image.width() * image.height() / 20);
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1)}) {
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "corner " << corner.x() << ',' << corner.y();
    }
  }
}

TEST_P(PictureResource, DoubleSizeShowsTheSamePicture) {
  const PictureRow row = GetParam();
  const QImage single = readPng(resourcePath(row, false));
  const QImage twice = readPng(resourcePath(row, true));
  ASSERT_FALSE(single.isNull());
  ASSERT_FALSE(twice.isNull());
  ASSERT_EQ(twice.size(), single.size() * 2);

  // Halved, the @2x picture differs from the 1x one only in hinting and
  // antialiasing; a different or shifted drawing shows up as a large mean.
  const QImage halved = twice.scaled(single.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage reference = single.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double difference = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb a = reference.pixel(x, y);
      const QRgb b = halved.pixel(x, y);
      difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                    std::abs(qAlpha(a) - qAlpha(b));
    }
  }
  const double meanPerChannel = difference / (4.0 * reference.width() * reference.height());
  EXPECT_LT(meanPerChannel, 6.0);
}

std::string pictureName(const ::testing::TestParamInfo<PictureRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Pictures, PictureResource, ::testing::ValuesIn(pictureRows), pictureName);

// The executable's icon, read back with Qt's own icon reader: every image is a
// badge on a transparent square, so the 8-bit images need a correct mask.
TEST(ApplicationIcon, EveryImageIsAnOpaqueBadgeWithTransparentCorners) {
  QImageReader reader(QStringLiteral(QUENMAR_RESOURCES_DIR "/quenmar.ico"));
  ASSERT_TRUE(reader.canRead()) << qPrintable(reader.errorString());
  ASSERT_EQ(reader.imageCount(), 7);
  for (int i = 0; i < reader.imageCount(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
    ASSERT_EQ(image.width(), image.height());
    const int n = image.width();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(n - 1, n - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(n / 2, n / 2)), 255);
    EXPECT_GT(opaquePixels(image), n * n / 2);
  }
}

}  // namespace
