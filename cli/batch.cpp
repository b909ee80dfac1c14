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

// Blocks of at most this many bytes are taken at a time: large enough that
// a long stream costs few calls, small enough to stay in the cache.
constexpr std::size_t BlockSize = std::size_t{1} << 16;

constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

}  // namespace

bool forEachLine(std::istream& in, const std::function<bool(std::string_view line)>& onLine,
                 const std::function<bool()>& beforeWait) {
  std::streambuf* const buffer = in.rdbuf();
  std::string block(BlockSize, '\0');
  std::string partial;    // the start of a line that goes on in the next block
  bool atStart = true;    // the mark may still come, perhaps split over reads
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
