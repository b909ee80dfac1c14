/*
 * Encodes square images as Windows icon entries and joins them into one icon file. add() checks
 * the image, converts it to ARGB32 and builds one entry's bytes right away, in one of three forms:
 * an 8-bit palette bitmap with a 1-bit AND mask, a 32-bit BGRA bitmap with the same mask, or an
 * embedded PNG. The palette comes from a median cut over the opaque pixels, and each opaque pixel
 * is then mapped to its nearest palette colour. data() writes the 6-byte header, one 16-byte
 * directory record per entry with offsets summed from the entry sizes, and then the entry bytes in
 * the same order.
 */
#include "ico_file.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>
#include <vector>

namespace {

// Only the low 8 bits of value are kept, so callers pass channel values from 0 to 255.
void putU8(QByteArray& out, int value) { out.append(static_cast<char>(value & 0xff)); }

void putU16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void putU32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

// BMP rows are padded to a multiple of four bytes.
int rowStride(int bits) { return ((bits + 31) / 32) * 4; }

// Legacy alpha: a pixel counts as opaque when it is at least half covered.
bool opaque(QRgb pixel) { return qAlpha(pixel) >= 128; }

// Writes the 40-byte BITMAPINFOHEADER of an icon bitmap. The colour rows and the AND mask are each
// padded to four bytes. For a 16-pixel image at 8 bpp, rowStride(128) is 16 bytes, giving 256
// pixel bytes, and the mask's rowStride(16) is 4, giving 64 mask bytes.
void putBitmapHeader(QByteArray& out, int size, int bitsPerPixel, int paletteSize) {
  const int pixelBytes = rowStride(size * bitsPerPixel) * size;
  const int maskBytes = rowStride(size) * size;
  putU32(out, 40);                                  // biSize
  putU32(out, static_cast<quint32>(size));          // biWidth
  putU32(out, static_cast<quint32>(size * 2));      // biHeight covers the colour image and the mask
  putU16(out, 1);                                   // biPlanes
  putU16(out, static_cast<quint16>(bitsPerPixel));  // biBitCount
  putU32(out, 0);                                   // biCompression: BI_RGB
  // biSizeImage counts the colour image and the mask together: 256 + 64 = 320 bytes for the
  // 16-pixel, 8 bpp example.
  putU32(out, static_cast<quint32>(pixelBytes + maskBytes));
  // The horizontal and vertical resolution are left at 0.
  putU32(out, 0);
  putU32(out, 0);
  putU32(out, static_cast<quint32>(paletteSize));  // biClrUsed
  // biClrImportant is 0.
  putU32(out, 0);
}

// The AND mask: set bits mark transparent pixels. Rows run bottom-up.
void putMask(QByteArray& out, const QImage& image) {
  // The mask takes one bit per pixel. At 48 pixels a row is rowStride(48) = 8 bytes: 6 bytes hold
  // bits and 2 are padding.
  const int stride = rowStride(image.width());
  for (int y = image.height() - 1; y >= 0; --y) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < image.width(); ++x) {
      if (!opaque(image.pixel(x, y))) {
        // Bit 7 of each byte is the leftmost pixel. Pixel x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out.append(row);
  }
}

// Each row is stored bottom-up as B, G, R, A bytes. Four bytes per pixel already meets the
// four-byte row alignment, so no padding is written. The mask comes after the pixels, because the
// header's image size counts it.
QByteArray bgra32Entry(const QImage& image) {
  QByteArray out;
  putBitmapHeader(out, image.width(), 32, 0);
  for (int y = image.height() - 1; y >= 0; --y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      putU8(out, qBlue(pixel));
      putU8(out, qGreen(pixel));
      putU8(out, qRed(pixel));
      putU8(out, qAlpha(pixel));
    }
  }
  putMask(out, image);
  return out;
}

// One opaque pixel's channels in the order red, green, blue.
struct Colour {
  std::array<int, 3> c;
};

// Median cut: split the box with the widest channel range at its median until
// there are `count` boxes; each box contributes its mean colour.
std::vector<QRgb> medianCut(std::vector<Colour> colours, std::size_t count) {
  // A half-open range [begin, end) of colours. nth_element reorders colours in place, and each
  // split keeps every box's colours contiguous.
  struct Box {
    std::size_t begin;
    std::size_t end;
  };
  // Returns the largest hi - lo over the three channels and stores that channel. Because the
  // comparison is strict, a tie keeps the earlier channel. A box of identical colours returns 0.
  auto widest = [&](const Box& box, std::size_t& channel) {
    int best = -1;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      int lo = 255;
      int hi = 0;
      for (std::size_t i = box.begin; i < box.end; ++i) {
        lo = std::min(lo, colours[i].c[ch]);
        hi = std::max(hi, colours[i].c[ch]);
      }
      if (hi - lo > best) {
        best = hi - lo;
        channel = ch;
      }
    }
    return best;
  };

  std::vector<Box> boxes{{0, colours.size()}};
  // On each round, the box with the largest range among boxes holding more than one colour is
  // split. pickRange starts at 0, so boxes whose colours are all equal are never chosen. When no
  // box qualifies, the loop stops early and the palette ends up with fewer than count colours.
  while (boxes.size() < count) {
    std::size_t pick = boxes.size();
    std::size_t pickChannel = 0;
    int pickRange = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      std::size_t channel = 0;
      const int range = widest(boxes[i], channel);
      if (boxes[i].end - boxes[i].begin > 1 && range > pickRange) {
        pick = i;
        pickRange = range;
        pickChannel = channel;
      }
    }
    if (pick == boxes.size()) {
      break;
    }
    Box box = boxes[pick];
    auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // middle lies at half the box length. A box of 5 colours splits into 2 and 3, so both halves
    // are non-empty whenever the length is at least 2.
    auto middle = first + (last - first) / 2;
    std::nth_element(first, middle, last,
                     [&](const Colour& a, const Colour& b) { return a.c[pickChannel] < b.c[pickChannel]; });
    const auto split = static_cast<std::size_t>(middle - colours.begin());
    // The left half replaces the picked box and the right half is appended, so the boxes are not
    // kept in colour order.
    boxes[pick] = {box.begin, split};
    boxes.push_back({split, box.end});
  }

  std::vector<QRgb> palette;
  for (const Box& box : boxes) {
    std::array<long, 3> sum{};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (std::size_t ch = 0; ch < 3; ++ch) {
        sum[ch] += colours[i].c[ch];
      }
    }
    // n is at least 1, since every box is non-empty as long as colours is non-empty, which
    // palette8Entry checks. The integer division truncates the mean.
    const auto n = static_cast<long>(box.end - box.begin);
    palette.push_back(qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)));
  }
  return palette;
}

// Weighted squared distance, with weights 3, 4 and 2 for red, green and blue. On a tie the lower
// index wins. The largest possible value, 9 * 255 * 255, fits in an int.
int nearest(const std::vector<QRgb>& palette, QRgb pixel) {
  int best = 0;
  int bestDistance = INT_MAX;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = qRed(palette[i]) - qRed(pixel);
    const int dg = qGreen(palette[i]) - qGreen(pixel);
    const int db = qBlue(palette[i]) - qBlue(pixel);
    const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QByteArray palette8Entry(const QImage& image) {
  // Entry 0 stays black: transparent pixels must be black in the colour
  // image so that AND mask then XOR leaves the screen unchanged.
  std::vector<Colour> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (opaque(pixel)) {
        colours.push_back({{qRed(pixel), qGreen(pixel), qBlue(pixel)}});
      }
    }
  }
  // Index 0 is reserved for black, followed by up to 255 median-cut colours.
  std::vector<QRgb> palette{qRgb(0, 0, 0)};
  if (!colours.empty()) {
    const std::vector<QRgb> cut = medianCut(std::move(colours), 255);
    palette.insert(palette.end(), cut.begin(), cut.end());
  }
  // Pads the palette with black up to the 256 entries that the header declares.
  palette.resize(256, qRgb(0, 0, 0));

  QByteArray out;
  putBitmapHeader(out, image.width(), 8, 256);
  for (QRgb colour : palette) {
    putU8(out, qBlue(colour));
    putU8(out, qGreen(colour));
    putU8(out, qRed(colour));
    putU8(out, 0);
  }
  // Opaque pixels are matched only against entries 1 to 255 and then shifted by one, so they never
  // land on index 0.
  const std::vector<QRgb> choices(palette.begin() + 1, palette.end());
  const int stride = rowStride(image.width() * 8);
  for (int y = image.height() - 1; y >= 0; --y) {
    // Pixels left at zero in the row, which are the transparent ones, use palette entry 0.
    QByteArray row(stride, '\0');
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (opaque(pixel)) {
        row[x] = static_cast<char>(1 + nearest(choices, pixel));
      }
    }
    out.append(row);
  }
  putMask(out, image);
  return out;
}

// Encodes the image as PNG into memory. Quality 0 is Qt's strongest PNG compression. An encoding
// failure throws instead of leaving an empty entry.
QByteArray pngEntry(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG", 0)) {
    throw std::runtime_error("cannot encode an icon image as PNG");
  }
  return out;
}

}  // namespace

// Rejects images that are not square, are empty, or are wider than 256 pixels, so the size fits
// the directory's size byte.
void IcoFile::add(const QImage& image, Depth depth) {
  if (image.width() != image.height() || image.width() < 1 || image.width() > 256) {
    throw std::invalid_argument("icon images are square and at most 256 pixels");
  }
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  switch (depth) {
    case Depth::Palette8:
      m_entries.append({argb.width(), 8, palette8Entry(argb)});
      break;
    case Depth::Bgra32:
      m_entries.append({argb.width(), 32, bgra32Entry(argb)});
      break;
    case Depth::Png:
      // A PNG entry is recorded in the directory as 32 bits per pixel.
      m_entries.append({argb.width(), 32, pngEntry(argb)});
      break;
  }
}

// The entries are written in the order they were added. Their directory records come first, so
// every offset is known before any image bytes are written.
QByteArray IcoFile::data() const {
  QByteArray out;
  putU16(out, 0);  // reserved
  putU16(out, 1);  // type: icon
  putU16(out, static_cast<quint16>(m_entries.size()));
  // The first image starts after the 6-byte header and 16 bytes per entry. With 7 entries, that is
  // 6 + 112 = 118.
  quint32 offset = 6 + 16 * static_cast<quint32>(m_entries.size());
  for (const Entry& entry : m_entries) {
    putU8(out, entry.size == 256 ? 0 : entry.size);  // 0 stands for 256
    putU8(out, entry.size == 256 ? 0 : entry.size);
    putU8(out, 0);  // colour count: 0 for 256 colours or more
    // Reserved byte.
    putU8(out, 0);
    putU16(out, 1);  // planes
    putU16(out, static_cast<quint16>(entry.bitsPerPixel));
    putU32(out, static_cast<quint32>(entry.bytes.size()));
    putU32(out, offset);
    offset += static_cast<quint32>(entry.bytes.size());
  }
  for (const Entry& entry : m_entries) {
    out.append(entry.bytes);
  }
  return out;
}
