#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Conversion of many values at once, with the window's own rules: each value
// goes through the conversion rules exactly as the entry form's Calculate
// takes it, so every digit printed is the digit the window would show.
namespace cli {

enum class Direction { rToZ, zToR };

// What Calculate does with one value typed into the field of its direction
// (the other field empty): `text` is what it writes into the other field,
// empty when it writes nothing; `rangeMessage` tells whether it shows the
// range message.
struct Conversion {
  std::string text;
  bool rangeMessage = false;
};

// `line` without one final carriage return (a file saved with CRLF line
// ends) and without the spaces and tabs at both ends.
std::string_view trimmed(std::string_view line);

// The decimal number that makes up the whole of `line`, without the blanks
// around it, or nothing when the line is anything else. A decimal number is
// what the window's reader reads up to its end (conversion::ScanDecimal): an
// optional "+" or "-", then digits with an optional fraction ("5.", ".5" and
// "0.5" all count), no exponent. Spaces and tabs may stand before and after
// it, and one carriage return may end the line; any other character, an
// empty line and a line of blanks give nothing.
std::optional<std::string_view> decimalIn(std::string_view line);

// Calculate for the value `decimal` (a text decimalIn accepted).
Conversion convert(Direction direction, std::string_view decimal);

// Converts each value of `values` (command-line arguments) and writes one line
// per value to `out`: the result, or an empty line when there is none. Each
// value that is not a decimal number or that brings the range message gets
// one line on `err` naming its position ("value 2: ..."). Returns 0 when no
// value brought a message, 1 otherwise.
int convertValues(Direction direction, const std::vector<std::string>& values, std::ostream& out, std::ostream& err);

// The same for each line of `in` ("line 2: ..."): one output line for each
// input line, in order, so a pasted column comes back aligned. A final line
// without a line end counts as a line; nothing follows the last line end.
// Reading stops at once when `out` fails; the caller reports that.
int convertLines(Direction direction, std::istream& in, std::ostream& out, std::ostream& err);

// What a command makes of one input line: its result, or the reason there
// is none.
struct LineAnswer {
  std::string result;
  std::string problem;
  bool quoteLine = true;  // the message quotes the line after the problem
};

// One output line for each line of `in`: the answer's result (empty when
// there is none), and for a problem "line N: <problem>: <the line quoted>" on
// `err`. Returns 0 when
// no line had a problem, 1 otherwise; stops reading at once when `out` fails.
int answerLines(std::istream& in, std::ostream& out, std::ostream& err,
                const std::function<LineAnswer(std::string_view line)>& answer);

// "quenmar-cli: line 3: <problem>: "<line>"", as one write. The results
// written so far go out first, so that on a terminal each message follows its
// line; nothing is written when they cannot go out.
void reportLine(std::uint64_t number, std::string_view problem, std::string_view line, std::ostream& out,
                std::ostream& err);

// The text `raw` as a message quotes it: in double quotes, cut after 60 bytes
// (at a character's start) with "..." so a stray binary line cannot flood the
// terminal. Control bytes (C0 and DEL), the C1 controls and bytes that are not
// part of well-formed UTF-8 are written as \xHH, each byte; other UTF-8
// characters are copied.
std::string quote(std::string_view raw);

// `value` in decimal digits, without a locale.
std::string decimalString(std::uint64_t value);

}  // namespace cli
