#include "gui/picture.h"

#include <QFileInfo>
#include <QImageReader>

#include "gui/call_wrapper.h"

namespace gui {
namespace {

const QString resourceFolder = QStringLiteral(":/pictures/");

// The application ships PNG only. Naming the format lets Qt use its built-in
// decoder instead of loading every image plugin to ask which one fits.
// Answers a null image, with the reason in `error`, when decoding fails.
QImage decodePng(const QString& path, QString& error) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (image.isNull()) {
    error = reader.errorString();
  }
  return image;
}

QImage readImage(const QString& path) {
  QString error;
  QImage image = decodePng(path, error);
  if (image.isNull()) {
    throw RuntimeError("cannot decode picture " + path.toStdString() + ": " + error.toStdString());
  }
  return image;
}

QString doubledPath(const QString& path) {
  const QFileInfo info(path);
  const QString folder = path.left(path.size() - info.fileName().size());
  return folder + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
}

// The picture among the resources, with its "@2x" sibling when there is
// one; nullptr when there is no such file.
PicturePtr loadFromResources(const QString& fileName) {
  const QString path = resourceFolder + fileName;
  if (!QFileInfo::exists(path)) {
    return nullptr;
  }
  QImage normal = readImage(path);
  QString twice = doubledPath(path);
  if (!QFileInfo::exists(twice)) {
    twice.clear();
  }
  return std::make_shared<const Picture>(std::move(normal), std::move(twice));
}

PictureLoader& currentLoader() {
  static PictureLoader loader = loadFromResources;
  return loader;
}

}  // namespace

Picture::Picture(QImage normal, QString doubledPath)
    : m_normal(std::move(normal)), m_doubledPath(std::move(doubledPath)) {
  m_normal.setDevicePixelRatio(1.0);
}

const QImage& Picture::ImageFor(qreal devicePixelRatio) const {
  if (devicePixelRatio <= 1.0 || !HasDoubleSize()) {
    return m_normal;
  }
  if (!m_doubledTried) {
    m_doubledTried = true;
    QString ignored;  // an unreadable double-size image leaves the normal one
    m_doubled = decodePng(m_doubledPath, ignored);
    m_doubled.setDevicePixelRatio(2.0);
  }
  return m_doubled.isNull() ? m_normal : m_doubled;
}

PicturePtr loadResourcePicture(const QString& fileName) {
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))) {
    throw RuntimeError("picture name must be a bare file name: " + fileName.toStdString());
  }
  return currentLoader()(fileName);
}

PictureLoader setPictureLoader(PictureLoader loader) {
  PictureLoader previous = std::move(currentLoader());
  currentLoader() = loader ? std::move(loader) : PictureLoader(loadFromResources);
  return previous;
}

}  // namespace gui
