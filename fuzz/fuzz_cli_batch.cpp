// libFuzzer target for quenmar-cli's batch reader: the input bytes are its
// standard input, converted in both directions. Every invariant that fails
// prints what it saw and aborts, which the fuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "tests/conversion/recording_port.h"

namespace {

using cli::Direction;

void require(bool holds, const char* what, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "invariant failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The lines as std::getline yields them: split at each line end, and no
// line after the last line end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t first = 0;
  while (first < text.size()) {
    const std::size_t end = text.find('\n', first);
    if (end == std::string::npos) {
      lines.push_back(text.substr(first));
      break;
    }
    lines.push_back(text.substr(first, end - first));
    first = end + 1;
  }
  return lines;
}

// A whole decimal number, told by counting: after one final carriage return
// and the blanks at both ends are dropped, an optional sign, then digits and
// at most one full stop, with at least one digit.
bool wholeDecimal(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  std::size_t digits = 0, stops = 0, others = 0;
  for (std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++stops;
    } else {
      ++others;
    }
  }
  return digits > 0 && stops <= 1 && others == 0;
}

// The window after Calculate with `value` typed into the field of the
// direction: the other field's text and whether the range message came.
std::pair<std::string, bool> window(Direction direction, std::string_view value) {
  conversion::testing::RecordingPort port;
  (direction == Direction::rToZ ? port.rText : port.zText) = value;
  conversion::EntryForm form(port);
  form.CalcBtn_Action();
  bool message = false;
  for (const std::string& entry : port.log)
    message = message || entry == "message:" + std::string(conversion::RangeMessage);
  return {direction == Direction::rToZ ? port.zText : port.rText, message};
}

void checkBatch(Direction direction, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::convertLines(direction, in, out, err);

  const std::vector<std::string> lines = linesOf(input);
  const std::string outText = out.str();
  const std::string errText = err.str();
  require(outText.empty() || outText.back() == '\n', "output ends with a line end", outText);
  const std::vector<std::string> results = linesOf(outText);
  require(results.size() == lines.size(), "one output line for each input line", input);
  require(status == (errText.empty() ? 0 : 1), "exit status agrees with the messages", errText);
  require(errText.empty() || errText.back() == '\n', "messages end with a line end", errText);

  const std::vector<std::string> messages = linesOf(errText);
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string prefix = "quenmar-cli: line " + std::to_string(i + 1) + ": ";
    const bool hasMessage = next < messages.size() && messages[next].rfind(prefix, 0) == 0;
    const std::string message = hasMessage ? messages[next++].substr(prefix.size()) : std::string();

    const std::optional<std::string_view> decimal = cli::decimalIn(lines[i]);
    require(decimal.has_value() == wholeDecimal(lines[i]), "only a whole decimal number is read", lines[i]);
    if (!decimal) {
      require(results[i].empty(), "no result for a line that is not a number", lines[i]);
      require(message.rfind("not a decimal number: \"", 0) == 0, "a line that is not a number is named", lines[i]);
      continue;
    }
    // The value as the window reads it: the whole text after the blanks.
    require(conversion::Val(*decimal) == conversion::Val(lines[i]), "the strict value is the window's", lines[i]);
    const auto [text, rangeMessage] = window(direction, *decimal);
    require(results[i] == text, "the result is what Calculate writes", lines[i]);
    require(hasMessage == rangeMessage, "a message exactly where the window shows one", lines[i]);
    if (hasMessage) require(message == conversion::RangeMessage, "the window's message", message);
  }
  require(next == messages.size(), "no message beyond the lines", errText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkBatch(Direction::rToZ, input);
  checkBatch(Direction::zToR, input);
  return 0;
}
