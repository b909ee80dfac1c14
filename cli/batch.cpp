#include "cli/batch.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <ios>
#include <istream>
#include <streambuf>

namespace cli {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0
// when its first byte does not begin one (overlong forms, surrogates and code
// points above U+10FFFF are not well-formed).
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

void appendEscaped(std::string& text, unsigned char byte) {
  constexpr char Hex[] = "0123456789abcdef";
  text += "\\x";
  text += Hex[byte >> 4];
  text += Hex[byte & 0xf];
}

// The code point of the well-formed UTF-8 character of `length` bytes at the
// start of `text`.
char32_t codePoint(std::string_view text, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  constexpr char32_t LeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  char32_t value = byte(0) & LeadBits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3f);
  return value;
}

// Characters that show as nothing, or as a plain space, in a terminal: the
// Unicode space separators but U+0020, the line and paragraph separators,
// the format characters (soft hyphen, zero-width and bidirectional
// controls, the byte-order mark, tags...), the fillers and the variation
// selectors. Copied into a message, "0.5" followed by a no-break space
// would look like the allowed "0.5 ".
bool invisible(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range Ranges[] = {
      {0x00a0, 0x00a0},   {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x0600, 0x0605},   {0x061c, 0x061c},
      {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x115f, 0x1160},
      {0x1680, 0x1680},   {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x2000, 0x200f},   {0x2028, 0x202f},
      {0x205f, 0x206f},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xfe00, 0xfe0f},
      {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff0, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
      {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
  };
  for (const Range& range : Ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// "<U+00A0>": four hex digits at least, as Unicode names a character.
void appendCodePoint(std::string& text, char32_t c) {
  constexpr char Hex[] = "0123456789ABCDEF";
  text += "<U+";
  int shift = c > 0xffff ? (c > 0xfffff ? 20 : 16) : 12;
  for (; shift >= 0; shift -= 4) text += Hex[(c >> shift) & 0xf];
  text += '>';
}

// Blocks of at most this many bytes are taken at a time: large enough that
// a long stream costs few calls, small enough to stay in the cache.
constexpr std::size_t BlockSize = std::size_t{1} << 16;

constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

}  // namespace

bool forEachLine(std::istream& in, const std::function<bool(std::string_view line)>& onLine,
                 const std::function<bool()>& beforeWait) {
  std::streambuf* const buffer = in.rdbuf();
  std::string block(BlockSize, '\0');
  std::string partial;  // the start of a line that goes on in the next block
  bool atStart = true;  // the mark may still come, perhaps split over reads
  // The lines of `text`, the first of them continuing `partial`; the last,
  // without its line end yet, becomes the new partial.
  const auto split = [&](std::string_view text) {
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
      bool goOn = true;
      if (partial.empty()) {
        goOn = onLine(text.substr(0, end));
      } else {
        partial.append(text.substr(0, end));
        goOn = onLine(partial);
        partial.clear();
      }
      if (!goOn) return false;
      text.remove_prefix(end + 1);
    }
    partial.append(text);
    return true;
  };
  // A stream buffer reports a failed read by throwing; only its calls are
  // watched here, so that nothing else is taken for one.
  const auto guarded = [&](const auto& read) {
    try {
      return read();
    } catch (const std::exception&) {
      in.setstate(std::ios_base::badbit);
      return decltype(read())(-1);
    }
  };
  while (true) {
    std::streamsize available = guarded([&] { return buffer->in_avail(); });
    if (in.bad()) return false;
    if (available <= 0) {
      // Nothing is waiting: what was answered goes out before the wait.
      if (!beforeWait()) return true;
      const auto next = guarded([&] { return buffer->sgetc(); });
      if (in.bad()) return false;
      if (std::char_traits<char>::eq_int_type(next, std::char_traits<char>::eof())) break;
      available = std::max<std::streamsize>(guarded([&] { return buffer->in_avail(); }), 1);
    }
    const std::streamsize got = guarded(
        [&] { return buffer->sgetn(block.data(), std::min(available, static_cast<std::streamsize>(BlockSize))); });
    if (in.bad()) return false;
    std::string_view text(block.data(), static_cast<std::size_t>(got));
    if (atStart) {
      partial.append(text);
      if (partial.size() < ByteOrderMark.size() && ByteOrderMark.substr(0, partial.size()) == partial) continue;
      atStart = false;
      if (std::string_view(partial).substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        partial.erase(0, ByteOrderMark.size());
      }
      const std::string first = std::move(partial);
      partial.clear();
      if (!split(first)) return true;
      continue;
    }
    if (!split(text)) return true;
  }
  if (atStart && partial.substr(0, ByteOrderMark.size()) == ByteOrderMark) partial.clear();
  if (!partial.empty()) onLine(partial);
  return true;
}

std::string quote(std::string_view raw) {
  constexpr std::size_t Shown = 60;
  std::string text = "\"";
  std::size_t i = 0;
  while (i < raw.size() && i < Shown) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) {
        appendEscaped(text, byte);
      } else {
        text += raw[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(raw.substr(i));
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(raw[i + 1]) <= 0x9f;
    if (length == 0 || c1) {
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) appendEscaped(text, static_cast<unsigned char>(raw[i + k]));
      i += c1 ? 2 : 1;
    } else if (const char32_t c = codePoint(raw.substr(i), length); invisible(c)) {
      appendCodePoint(text, c);
      i += length;
    } else {
      text.append(raw.substr(i, length));
      i += length;
    }
  }
  text += '"';
  if (i < raw.size()) text += "...";
  return text;
}

std::string decimalString(std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace cli
