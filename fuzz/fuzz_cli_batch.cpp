// libFuzzer target for quenmar-cli's batch readers: the input bytes are its
// standard input, converted in both directions and read by every command
// that reads lines (test, power, n, average and average --random), in the
// text form and in a data form. Every invariant that fails prints what it
// saw and aborts, which the fuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "statistics/readers.h"
#include "tests/conversion/recording_port.h"

namespace {

enum class Direction { rToZ, zToR };

void require(bool holds, const char* what, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "invariant failed: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The lines as std::getline yields them: split at each line end, and no
// line after the last line end; a UTF-8 byte-order mark at the start is
// not part of the first line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t first = text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0;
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

// What the window says of a value it does not convert, or converts with its
// message, as quenmar-cli words it.
bool isRangeMessage(const std::string& message) {
  for (const char* known :
       {"r values must range from -1.00 to +1.00", "not converted: |r| is below .000001, the smallest the window converts",
        "not converted: |z| is above 6.10303, the largest the window converts",
        "converted, but |r| is above .999999, where the window shows \"r values must range from -1.00 to +1.00\"",
        "converted, but |r| is below .000001 before rounding, where the window shows \"r values must range from -1.00 "
        "to +1.00\"",
        "converted, but the z written gives back an r below .000001 in size, where the window shows \"r values must "
        "range from -1.00 to +1.00\""}) {
    if (message == known) return true;
  }
  return false;
}

void checkBatch(Direction direction, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run({direction == Direction::rToZ ? "r2z" : "z2r"}, in, out, err);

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

    const std::optional<std::string_view> decimal = statistics::decimalIn(lines[i]);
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
    if (hasMessage) require(isRangeMessage(message), "the window's message, said as quenmar-cli says it", message);
  }
  require(next == messages.size(), "no message beyond the lines", errText);
}

struct Run {
  int status;
  std::string out;
  std::string err;
};

Run runCommand(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::run(args, in, out, err);
  return {status, out.str(), err.str()};
}

// The line numbers the messages name, in order; each message names a line.
std::vector<std::size_t> namedLines(const std::string& errText) {
  std::vector<std::size_t> numbers;
  for (const std::string& message : linesOf(errText)) {
    const std::string prefix = "quenmar-cli: line ";
    require(message.rfind(prefix, 0) == 0, "a message names its line", message);
    std::size_t number = 0;
    std::size_t i = prefix.size();
    while (i < message.size() && message[i] >= '0' && message[i] <= '9') {
      number = number * 10 + static_cast<std::size_t>(message[i] - '0');
      ++i;
    }
    require(message.compare(i, 2, ": ") == 0, "the line number ends with a colon", message);
    numbers.push_back(number);
  }
  return numbers;
}

// A command that answers line by line: one output line for each input line,
// a result or a message for each line but never both, the messages in line
// order, and the status that the messages call for.
void checkLineByLine(const std::vector<std::string>& args, const std::string& input) {
  const Run run = runCommand(args, input);
  const std::vector<std::string> lines = linesOf(input);
  require(run.out.empty() || run.out.back() == '\n', "output ends with a line end", run.out);
  const std::vector<std::string> results = linesOf(run.out);
  require(results.size() == lines.size(), "one output line for each input line", input);
  require(run.status == (run.err.empty() ? 0 : 1), "exit status agrees with the messages", run.err);
  const std::vector<std::size_t> named = namedLines(run.err);
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool hasMessage = next < named.size() && named[next] == i + 1;
    if (hasMessage) ++next;
    require(results[i].empty() == hasMessage, "a result or a message for each line", lines[i]);
  }
  require(next == named.size(), "messages in line order and within the lines", run.err);

  // The same lines as TSV: a header, then a row for each line, of missing
  // values exactly where the text form has no result; the same messages.
  std::vector<std::string> tsvArgs = args;
  tsvArgs.insert(tsvArgs.end(), {"--format", "tsv"});
  const Run tsv = runCommand(tsvArgs, input);
  require(tsv.status == run.status && tsv.err == run.err, "the same messages and status in every form", tsv.err);
  const std::vector<std::string> rows = linesOf(tsv.out);
  require(rows.size() == lines.size() + 1, "a header and a row for each line", tsv.out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    require((rows[i + 1].rfind("NA\t", 0) == 0) == results[i].empty(), "missing values where there is no result",
            rows[i + 1]);
  }
}

// The average of the lines: one result line and no message, or no result and
// messages (naming lines in order, or saying why there is no average).
void checkAverage(const std::vector<std::string>& args, const std::string& input) {
  const Run run = runCommand(args, input);
  if (run.status == 0) {
    require(run.err.empty(), "a clean average brings no message", run.err);
    require(linesOf(run.out).size() == 1 && run.out.back() == '\n', "one result line", run.out);
    return;
  }
  require(run.status == 1, "exit status 0 or 1", run.err);
  require(run.out.empty(), "no result with a message", run.out);
  require(!run.err.empty() && run.err.back() == '\n', "messages end with a line end", run.err);
  if (run.err.rfind("quenmar-cli: line ", 0) != 0) return;  // no pairs, or too few for --random
  const std::vector<std::size_t> named = namedLines(run.err);
  for (std::size_t i = 1; i < named.size(); ++i) require(named[i - 1] < named[i], "in line order", run.err);
  require(named.back() <= linesOf(input).size(), "within the lines", run.err);
}

// The first lines only, for the commands whose answer to a line is a search.
std::string firstLines(const std::string& input, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count && end != std::string::npos; ++i) {
    end = input.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return end == std::string::npos ? input : input.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkBatch(Direction::rToZ, input);
  checkBatch(Direction::zToR, input);
  checkLineByLine({"test"}, input);
  checkAverage({"average"}, input);
  // And the other commands, one for each input, chosen by its length; n
  // searches for each line, so it reads the first lines only.
  switch (size % 6) {
    case 0:
      checkLineByLine({"test", "--rho0", "-0.3", "--alternative", "less"}, input);
      break;
    case 1:
      checkLineByLine({"power", "--alpha", "0.01"}, input);
      break;
    case 2:
      checkLineByLine({"power", "--alternative", "greater", "--method", "approx"}, input);
      break;
    case 3:
      checkLineByLine({"n", "--power", "0.9"}, firstLines(input, 4));
      break;
    case 4:
      checkAverage({"average", "--random"}, input);
      break;
    default:
      checkAverage({"average", "--method", "REML"}, input);
  }
  return 0;
}
