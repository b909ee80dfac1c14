#include "cli/batch.h"

#include <charconv>
#include <istream>
#include <ostream>

#include "conversion/conversion_rules.h"

namespace cli {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

enum class Verdict { clean, notDecimal, rangeMessage };

Verdict convertOne(Direction direction, std::string_view raw, std::ostream& out) {
  const std::optional<std::string_view> decimal = decimalIn(raw);
  if (!decimal) {
    out << '\n';
    return Verdict::notDecimal;
  }
  const Conversion result = convert(direction, *decimal);
  out << result.text << '\n';
  return result.rangeMessage ? Verdict::rangeMessage : Verdict::clean;
}

std::string_view problemOf(Verdict verdict) {
  return verdict == Verdict::notDecimal ? "not a decimal number" : conversion::RangeMessage;
}

void report(std::string_view where, std::uint64_t position, std::string_view message, std::ostream& out,
            std::ostream& err) {
  out.flush();
  if (!out) return;
  std::string text = "quenmar-cli: ";
  text.append(where).append(" ").append(decimalString(position)).append(": ").append(message);
  text += '\n';
  err << text;
}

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

}  // namespace

std::string_view trimmed(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  return line;
}

std::optional<std::string_view> decimalIn(std::string_view line) {
  line = trimmed(line);
  const conversion::DecimalSpan number = conversion::ScanDecimal(line);
  if (!number.found || number.end != line.size()) return std::nullopt;
  return line;
}

Conversion convert(Direction direction, std::string_view decimal) {
  using namespace conversion;
  // Calculate with the value in the field of the direction and the other
  // field empty, step by step; Val reads an empty field as 0.
  if (direction == Direction::rToZ) {
    double r = Val(decimal);
    std::string zText;
    if (RConvertible(r)) zText = Format(ZFromR(r), ZMask);
    // The z field is read back: its rounded text gives the r of the message.
    const double z = Val(zText);
    if (ZConvertible(z)) r = RFromZ(z);
    return {zText, ROutOfRange(r)};
  }
  // The empty r field reads as 0, which is not convertible, so the z typed
  // stays in its field and is read.
  const double z = Val(decimal);
  double r = 0.0;
  std::string rText;
  if (ZConvertible(z)) {
    r = RFromZ(z);
    rText = Format(r, RMask);
  }
  return {rText, ROutOfRange(r)};
}

int convertValues(Direction direction, const std::vector<std::string>& values, std::ostream& out, std::ostream& err) {
  int status = 0;
  std::uint64_t position = 0;
  for (const std::string& value : values) {
    ++position;
    const Verdict verdict = convertOne(direction, value, out);
    if (verdict != Verdict::clean) {
      std::string message(problemOf(verdict));
      if (verdict == Verdict::notDecimal) message.append(": ").append(quote(value));
      report("value", position, message, out, err);
      status = 1;
    }
    if (!out) break;
  }
  return status;
}

int convertLines(Direction direction, std::istream& in, std::ostream& out, std::ostream& err) {
  return answerLines(in, out, err, [direction](std::string_view line) {
    const std::optional<std::string_view> decimal = decimalIn(line);
    if (!decimal) return LineAnswer{"", "not a decimal number"};
    Conversion result = convert(direction, *decimal);
    // The range message is the window's whole text; the line is not quoted.
    return LineAnswer{std::move(result.text), result.rangeMessage ? std::string(conversion::RangeMessage) : "", false};
  });
}

int answerLines(std::istream& in, std::ostream& out, std::ostream& err,
                const std::function<LineAnswer(std::string_view line)>& answer) {
  int status = 0;
  std::uint64_t number = 0;
  std::string line;
  // On a terminal the read flushes the results first: a failed flush stops
  // the loop before the line read with it is answered.
  while (out && std::getline(in, line) && out) {
    ++number;
    const LineAnswer result = answer(line);
    out << result.result << '\n';
    if (!result.problem.empty()) {
      if (result.quoteLine) {
        reportLine(number, result.problem, line, out, err);
      } else {
        report("line", number, result.problem, out, err);
      }
      status = 1;
    }
  }
  return status;
}

void reportLine(std::uint64_t number, std::string_view problem, std::string_view line, std::ostream& out,
                std::ostream& err) {
  std::string message(problem);
  message.append(": ").append(quote(line));
  report("line", number, message, out, err);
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
