#include "cli/batch.h"

#include <charconv>
#include <istream>
#include <ostream>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"

namespace cli {

namespace {

using conversion::FormPort;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The two fields of the window, without the window: Calculate reads and
// writes them, and the range message is only noted.
class FieldsPort : public FormPort {
 public:
  std::string r;
  std::string z;
  bool rangeMessage = false;

  std::string text(Field field) const override { return field == Field::r ? r : z; }
  void setText(Field field, const std::string& text) override { (field == Field::r ? r : z) = text; }
  void setDescriptionVisible(bool) override {}
  // Calculate beeps only when both fields are empty, which a value never leaves.
  void beep() override {}
  void showMessage(std::string_view) override { rangeMessage = true; }
};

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

// "quenmar-cli: line 3: not a decimal number: "0,5"". The results written so
// far go out first, so that on a terminal each message follows its line; the
// message goes out in one piece, as standard error writes at once.
void report(Verdict verdict, std::string_view where, std::uint64_t position, std::string_view raw, std::ostream& out,
            std::ostream& err) {
  std::string message = "quenmar-cli: ";
  message.append(where).append(" ").append(decimalString(position)).append(": ");
  if (verdict == Verdict::notDecimal) {
    message.append("not a decimal number: ").append(quote(raw));
  } else {
    message.append(conversion::RangeMessage);
  }
  message += '\n';
  out.flush();
  err << message;
}

}  // namespace

std::optional<std::string_view> decimalIn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);

  std::size_t i = 0;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  const auto digitRun = [&] {
    const std::size_t first = i;
    while (i < line.size() && isDigit(line[i])) ++i;
    return i - first;
  };
  std::size_t digits = digitRun();
  if (i < line.size() && line[i] == '.') {
    ++i;
    digits += digitRun();
  }
  if (digits == 0 || i != line.size()) return std::nullopt;
  return line;
}

Conversion convert(Direction direction, std::string_view decimal) {
  FieldsPort fields;
  std::string& typed = direction == Direction::rToZ ? fields.r : fields.z;
  typed = decimal;
  conversion::EntryForm form(fields);
  form.CalcBtn_Action();
  return {direction == Direction::rToZ ? fields.z : fields.r, fields.rangeMessage};
}

int convertValues(Direction direction, const std::vector<std::string>& values, std::ostream& out, std::ostream& err) {
  int status = 0;
  std::uint64_t position = 0;
  for (const std::string& value : values) {
    ++position;
    const Verdict verdict = convertOne(direction, value, out);
    if (verdict != Verdict::clean) {
      report(verdict, "value", position, value, out, err);
      status = 1;
    }
  }
  return status;
}

int convertLines(Direction direction, std::istream& in, std::ostream& out, std::ostream& err) {
  int status = 0;
  std::uint64_t number = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++number;
    const Verdict verdict = convertOne(direction, line, out);
    if (verdict != Verdict::clean) {
      report(verdict, "line", number, line, out, err);
      status = 1;
    }
  }
  return status;
}

std::string quote(std::string_view raw) {
  constexpr std::size_t Shown = 60;
  constexpr char Hex[] = "0123456789abcdef";
  std::string text = "\"";
  for (std::size_t i = 0; i < raw.size() && i < Shown; ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += Hex[byte >> 4];
      text += Hex[byte & 0xf];
    } else {
      text += raw[i];
    }
  }
  text += '"';
  if (raw.size() > Shown) text += "...";
  return text;
}

std::string decimalString(std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace cli
