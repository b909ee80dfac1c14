#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

namespace gui {

// A picture as the application's resources hold it: the image at its logical
// size and, when shipped, the same drawn at twice the size for high-DPI
// screens ("name@2x.png"). The double-size image is decoded only when a
// high-DPI screen first asks for it.
class Picture {
 public:
  // `doubledPath` is empty when there is no double-size image.
  Picture(QImage normal, QString doubledPath);

  QSize Size() const { return m_normal.size(); }
  // The image that suits a device pixel ratio; its own ratio is set so that
  // it paints at the logical size. A double-size image that cannot be decoded
  // leaves the normal one in use.
  const QImage& ImageFor(qreal devicePixelRatio) const;
  bool HasDoubleSize() const { return !m_doubledPath.isEmpty(); }

 private:
  QImage m_normal;
  QString m_doubledPath;
  mutable QImage m_doubled;
  mutable bool m_doubledTried = false;
};

using PicturePtr = std::shared_ptr<const Picture>;

// Loads a picture by its bare file name ("Checks.png") from the application's
// resources. Answers nullptr when there is no such file; throws RuntimeError
// when the file exists but cannot be decoded, or the name is not bare.
PicturePtr loadResourcePicture(const QString& fileName);

// The loader behind loadResourcePicture, replaceable so tests can count loads
// or answer from another place. Returns the previous loader; an empty
// function restores the real one.
using PictureLoader = std::function<PicturePtr(const QString& fileName)>;
PictureLoader setPictureLoader(PictureLoader loader);

}  // namespace gui
