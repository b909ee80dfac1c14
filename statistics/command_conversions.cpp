// r2z and z2r: the window's Calculate for a column of values.
#include <cmath>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

using conversion::Calculation;
using conversion::Field;

constexpr Input R2zInputs[] = {{"R", InputKind::decimal, "Correlations, decimal numbers like 0.5 or -.3"}};
constexpr Input Z2rInputs[] = {{"Z", InputKind::decimal, "Fisher's z values, decimal numbers like 0.549306"}};
constexpr InputIndex R2zLine[] = {inputOf(R2zInputs, "R")};
constexpr InputIndex Z2rLine[] = {inputOf(Z2rInputs, "Z")};

constexpr Column R2zColumns[] = {{"r", Style::rMask}, {"z", Style::zMask}};
constexpr Column Z2rColumns[] = {{"z", Style::zMask}, {"r", Style::rMask}};

// The value read comes first, the converted one second, in both.
constexpr ColumnIndex Read{0}, Converted{1};
static_assert(columnOf(R2zColumns, "z").at == Converted.at && columnOf(Z2rColumns, "r").at == Converted.at);

const std::string RangeMessage(conversion::RangeMessage);

// The text Calculate writes into a field, if it writes one.
const std::string* writtenInto(const Calculation& calculation, Field field) {
  for (std::size_t i = 0; i < calculation.writeCount; ++i) {
    if (calculation.writes[i].field == field) return &calculation.writes[i].text;
  }
  return nullptr;
}

// Why the window shows its message after writing a result, from the r it
// ends with (the one it computed from the z it wrote, or the r typed when
// that z was not converted back).
Problem rangeProblem(double finalR) {
  const bool below = std::fabs(finalR) < 0.000001;
  return problemOf("",
                   (below ? "converted, but the z written gives back an r below .000001 in size"
                          : "converted, but |r| is above .999999") +
                       (", where the window shows \"" + RangeMessage + "\""),
                   false);
}

// The record of a value Calculate comes to one write for (AppendCalculatedZ,
// AppendCalculatedR): the value read, and the window's text with its value.
Outcome quickConversion(const Command& command, double value, const std::string& text) {
  Outcome outcome;
  Record& record = outcome.record.emplace(command.columns);
  record.set(Read, Value::number(value));
  record.set(Converted, Value::windowNumber(conversion::ValOfFormatted(text), text));
  return outcome;
}

// Calculate with the value typed into the r field, the z field empty. (These
// two run once for every line of a long column: they reach their values by
// place.)
Outcome convertR(const Command& command, const Decimal& decimal) {
  if (std::string text; conversion::AppendCalculatedZ(text, decimal.value)) {
    return quickConversion(command, decimal.value, text);
  }
  const Calculation calculation = conversion::Calculate(decimal.text, "");
  const std::string* const z = writtenInto(calculation, Field::z);
  Outcome outcome;
  if (z == nullptr) {
    // Not converted: |r| below .000001, 0 included, is below what the window
    // converts, and the window's own message would call it out of -1 to +1.
    const double r = calculation.rRead;
    outcome.problems.push_back(problemOf(
        "", r >= 1 || r <= -1 ? RangeMessage : "not converted: |r| is below .000001, the smallest the window converts",
        false));
    return outcome;
  }
  Record& record = outcome.record.emplace(command.columns);
  record.set(Read, Value::number(calculation.rRead));
  record.set(Converted, Value::windowNumber(calculation.z, *z));
  if (calculation.rangeMessage) outcome.problems.push_back(rangeProblem(calculation.r));
  return outcome;
}

// The same with the value typed into the z field.
Outcome convertZ(const Command& command, const Decimal& decimal) {
  if (std::string text; conversion::AppendCalculatedR(text, decimal.value)) {
    return quickConversion(command, decimal.value, text);
  }
  const Calculation calculation = conversion::Calculate("", decimal.text);
  const std::string* const r = writtenInto(calculation, Field::r);
  Outcome outcome;
  if (r == nullptr) {
    outcome.problems.push_back(
        problemOf("", "not converted: |z| is above 6.10303, the largest the window converts", false));
    return outcome;
  }
  Record& record = outcome.record.emplace(command.columns);
  record.set(Read, Value::number(calculation.z));
  // The r the window shows: its text's value, six decimals.
  record.set(Converted, Value::windowNumber(conversion::Val(*r), *r));
  if (calculation.rangeMessage) {
    outcome.problems.push_back(problemOf(
        "", "converted, but |r| is below .000001 before rounding, where the window shows \"" + RangeMessage + "\"",
        false));
  }
  return outcome;
}

// The window's own text of the converted value.
void convertedText(std::string& line, const Record& record) { line += record[Converted].windowText(); }

// Fisher's transform is written z′, not z, the test statistic's symbol.
std::string r2zSentence(const Record& record) { return "z\u2032 = " + apa::statistic(record[Converted].number()); }
std::string z2rSentence(const Record& record) { return "r = " + apa::bounded(record[Converted].number()); }

Command conversionCommand(Command command, Command::ConvertFunction convert, Command::ConvertTextFunction text,
                          Command::WriteFunction sentence) {
  command.shape = Shape::values;
  command.onPage = false;
  command.m_convert = convert;
  command.m_convertText = text;
  command.m_text = convertedText;
  command.m_apa = sentence;
  return command;
}

}  // namespace

Command r2zCommand() {
  Command command;
  command.name = "r2z";
  command.summary = "Convert correlations r to Fisher's z, as the window does";
  command.details =
      "Converts each correlation to Fisher's z, written like +0.549306, exactly as the window's Calculate "
      "writes it. Without values, reads standard input, one value per line, and writes one line for each "
      "line read, in order, so a pasted column comes back aligned. A line that is not a decimal number "
      "gives an empty line and a message naming the line and its text on standard error. A value the window "
      "does not convert gives an empty line and a message that says why: |r| from 1 on brings the window's "
      "\"r values must range from -1.00 to +1.00\"; |r| below .000001, 0 included, is below the smallest r "
      "the window converts. Where the window writes a result and also shows its message (an r above "
      ".999999, or one whose z, written with six decimals, gives back an r below .000001), the result is "
      "printed and the message goes to standard error.";
  command.inputs = R2zInputs;
  command.columns = R2zColumns;
  command.lineInputs = R2zLine;
  return conversionCommand(command, convertR, conversion::AppendCalculatedZ, appended<r2zSentence>);
}

Command z2rCommand() {
  Command command;
  command.name = "z2r";
  command.summary = "Convert Fisher's z to correlations r, as the window does";
  command.details =
      "Converts each Fisher z to its correlation, written like +.500000, exactly as the window's Calculate "
      "writes it. Without values, reads standard input, one value per line, and writes one line for each "
      "line read, in order. |z| above 6.10303 is beyond the largest z the window converts, so r2z's output "
      "above |r| = .99999 does not convert back: the window's rule. Where the window writes a result and "
      "also shows its message (a z whose r is written as +.000000, z = 0 among them), the result is printed "
      "and the message goes to standard error.";
  command.inputs = Z2rInputs;
  command.columns = Z2rColumns;
  command.lineInputs = Z2rLine;
  return conversionCommand(command, convertZ, conversion::AppendCalculatedR, appended<z2rSentence>);
}

}  // namespace statistics
