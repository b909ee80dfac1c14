// Redraws the pictures and icons of the application into a resources folder.
//
//   quenmar_draw_pictures <resources folder>
//
// Writes the three named pictures at 1x and @2x, quenmar.ico, and the
// hicolor icons (PNG sizes and the scalable SVG) for the desktop entry.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTextStream>
#include <exception>
#include <functional>
#include <stdexcept>

#include "artwork.h"
#include "ico_file.h"
#include "quenmar/identity.h"

namespace {

const QString appId = QString::fromUtf8(quenmar::identity::appId);

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

void writePng(const QString& path, const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // No resolution chunk: the pictures' size in logical pixels comes from the file name (@2x).
  out.setDotsPerMeterX(0);
  out.setDotsPerMeterY(0);
  QImageWriter writer(path, "png");
  writer.setQuality(0);  // for PNG: the strongest deflate level
  if (!writer.write(out)) {
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + writer.errorString().toStdString());
  }
}

void writePicture(const QDir& dir, const QString& name, const std::function<QImage(int)>& draw) {
  writePng(dir.filePath(name + QStringLiteral(".png")), draw(1));
  writePng(dir.filePath(name + QStringLiteral("@2x.png")), draw(2));
}

void writeIcons(const QDir& dir) {
  IcoFile ico;
  for (int size : {48, 32, 16}) {
    ico.add(drawIcon(size), IcoFile::Depth::Palette8);
  }
  ico.add(drawIcon(256), IcoFile::Depth::Png);
  for (int size : {48, 32, 16}) {
    ico.add(drawIcon(size), IcoFile::Depth::Bgra32);
  }
  writeFile(dir.filePath(QStringLiteral("quenmar.ico")), ico.data());

  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
    if (!dir.mkpath(folder)) {
      throw std::runtime_error("cannot create " + folder.toStdString());
    }
    writePng(dir.filePath(folder + u'/' + appId + QStringLiteral(".png")), drawIcon(size));
  }
  const QString scalable = QStringLiteral("icons/hicolor/scalable/apps");
  if (!dir.mkpath(scalable)) {
    throw std::runtime_error("cannot create " + scalable.toStdString());
  }
  writeFile(dir.filePath(scalable + u'/' + appId + QStringLiteral(".svg")), iconSvg().toUtf8());
}

}  // namespace

int main(int argc, char* argv[]) {
  // Fonts are all the tool needs from a platform; no display is required.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = QGuiApplication::arguments();
  if (args.size() != 2) {
    err << "usage: quenmar_draw_pictures <resources folder>\n";
    return 2;
  }
  try {
    const QDir dir(args.at(1));
    if (!dir.exists()) {
      throw std::runtime_error("no such folder: " + args.at(1).toStdString());
    }
    writePicture(dir, QStringLiteral("Checks"), drawChecks);
    writePicture(dir, QStringLiteral("quenmar"), drawBanner);
    writePicture(dir, QStringLiteral("quenmar2"), drawSplashBanner);
    writeIcons(dir);
  } catch (const std::exception& e) {
    err << "quenmar_draw_pictures: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
