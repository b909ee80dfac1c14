#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Builds a Windows icon file (ICONDIR, ICONDIRENTRY, image data) image by image.
class IcoFile {
 public:
  enum class Depth { Palette8, Bgra32, Png };

  // Appends `image` (square, at most 256 pixels) stored at the given depth.
  // Palette8 reduces the image to 256 colours with a 1-bit transparency mask;
  // Bgra32 keeps the alpha channel; Png embeds a compressed 32-bit image.
  void add(const QImage& image, Depth depth);

  // The whole file, entries in the order they were added.
  QByteArray data() const;

 private:
  struct Entry {
    int size;
    int bitsPerPixel;
    QByteArray bytes;
  };
  QList<Entry> m_entries;
};
