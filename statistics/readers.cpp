/*
 * Reads the statistics' inputs strictly, turning text into a value or a reason. Numbers go through
 * wholeDecimal, which trims the text and requires conversion::ScanDecimal to consume all of it.
 * readCorrelation and readFraction then convert with conversion::Val, check an open range and tell
 * a typed value that rounded onto a bound apart from one out of range. readSampleSize reads digits
 * with std::from_chars. The pair readers split an argument or a line, then sampleIn reads R before
 * N and reports only the first failure.
 */
#include "statistics/readers.h"

#include <charconv>
#include <iterator>
#include <string>
#include <system_error>

#include "conversion/conversion_rules.h"

namespace statistics {

namespace {

constexpr char NotCorrelation[] = "not a correlation between -1 and 1 (both excluded)";
constexpr char SampleSizeTooLarge[] = "beyond the largest N supported, 9223372036854775807";

// Whether the decimal `text` (decimalIn accepted it) was typed with a zero
// integer part, so that its exact value lies strictly between -1 and 1.
bool typedBelowOne(std::string_view text) {
  // From the first digit to the end of the integer part every character must be 0: "0.9", ".9" and
  // "-00.9" pass, "1.0" does not.
  const conversion::DecimalSpan span = conversion::ScanDecimal(text);
  for (std::size_t i = span.digits; i < span.integerEnd; ++i) {
    if (text[i] != '0') return false;
  }
  return true;
}

// Whether the decimal `text` has a digit other than 0: its exact value is not zero.
bool typedNonZero(std::string_view text) { return text.find_first_of("123456789") != std::string_view::npos; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trimmed(std::string_view line) {
  // Only a carriage return at the very end is dropped, before blanks are: "5 \r" becomes "5",
  // while in "5\r " the return stays.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  return line;
}

namespace {

// The trimmed text and where its number lies, when the text is a decimal
// number and nothing else.
std::optional<std::pair<std::string_view, conversion::DecimalSpan>> wholeDecimal(std::string_view text) {
  text = trimmed(text);
  const conversion::DecimalSpan number = conversion::ScanDecimal(text);
  // The scan must end exactly at the end of the trimmed text: "0.5x" and "0.5 0.6" give nothing.
  if (!number.found || number.end != text.size()) return std::nullopt;
  return std::pair{text, number};
}

}  // namespace

std::optional<std::string_view> decimalIn(std::string_view text) {
  const auto decimal = wholeDecimal(text);
  if (!decimal) return std::nullopt;
  return decimal->first;
}

std::optional<Decimal> decimalValueIn(std::string_view text) {
  const auto decimal = wholeDecimal(text);
  if (!decimal) return std::nullopt;
  // The span found by the scan is handed to Val, so the text is not scanned twice.
  return Decimal{decimal->first, conversion::Val(decimal->first, decimal->second)};
}

std::optional<std::string_view> wordIn(std::string_view text, std::string_view words) {
  text = trimmed(text);
  // words is split at single spaces and empty pieces are skipped; the match is exact and
  // case-sensitive, and the view returned points into words, not text.
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    if (!word.empty() && word == text) return word;
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
  return std::nullopt;
}

Reading<double> readCorrelation(std::string_view text) {
  const std::optional<std::string_view> decimal = decimalIn(text);
  if (!decimal) return {std::nullopt, NotCorrelation};
  const double r = conversion::Val(*decimal);
  if (r > -1.0 && r < 1.0) return {r, ""};
  // Typed below 1 but read as 1: more digits than a double tells apart.
  if ((r == 1.0 || r == -1.0) && typedBelowOne(*decimal)) {
    return {std::nullopt,
            r > 0 ? "too close to 1 to be told apart from 1" : "too close to -1 to be told apart from -1"};
  }
  return {std::nullopt, NotCorrelation};
}

Reading<std::int64_t> readSampleSize(std::string_view text, std::int64_t above) {
  // Made only when needed: reading a long stream of lines allocates nothing.
  const auto notOne = [above] {
    char digits[24];
    return "not an integer above " + std::string(digits, std::to_chars(digits, std::end(digits), above).ptr);
  };
  text = trimmed(text);
  // Digits only, so "+20", "-5" and "20.0" fail before parsing.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {std::nullopt, notOne()};
  std::int64_t n = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), n);
  if (result.ec == std::errc::result_out_of_range) return {std::nullopt, SampleSizeTooLarge};
  // With above 3, "3" fails and "4" is read.
  if (result.ec != std::errc() || n <= above) return {std::nullopt, notOne()};
  return {n, ""};
}

Reading<double> readFraction(std::string_view text, std::string_view what) {
  const std::string notOne = "not " + std::string(what) + " between 0 and 1 (both excluded)";
  const std::optional<std::string_view> decimal = decimalIn(text);
  if (!decimal) return {std::nullopt, notOne};
  const double value = conversion::Val(*decimal);
  if (value > 0.0 && value < 1.0) return {value, ""};
  const bool negative = decimal->front() == '-';
  // A negative text, a zero such as "0.000", or an integer part other than 0 is plainly out of
  // range; what is left was typed strictly between 0 and 1 but read as a bound.
  if (!negative && typedNonZero(*decimal) && typedBelowOne(*decimal)) {
    return {std::nullopt,
            value == 0.0 ? "too close to 0 to be told apart from 0" : "too close to 1 to be told apart from 1"};
  }
  return {std::nullopt, notOne};
}

namespace {

SampleReading sampleIn(std::string_view rText, std::string_view nText) {
  SampleReading reading;
  const Reading<double> r = readCorrelation(rText);
  const Reading<std::int64_t> n = readSampleSize(nText);
  // R is checked first, so when both are bad only R's problem is named; input tells a form which
  // field to mark.
  if (!r.value) {
    reading.problem = "R is " + r.problem;
    reading.input = "R";
  } else if (!n.value) {
    reading.problem = "N is " + n.problem;
    reading.input = "N";
  } else {
    reading.sample = {*r.value, *n.value};
  }
  return reading;
}

}  // namespace

SampleReading pairArgumentIn(std::string_view argument) {
  const std::size_t colon = argument.find(':');
  // Split at the first colon: in "0.5:20:3" the N text "20:3" fails as N.
  if (colon == std::string_view::npos) return {{}, "not a pair R:N"};
  return sampleIn(argument.substr(0, colon), argument.substr(colon + 1));
}

SampleReading pairLineIn(std::string_view line) {
  std::string_view fields[2];
  // Exactly two fields: a line with three fails here though only two are stored.
  if (fieldsIn(line, fields) != 2) return {{}, "not a pair \"R N\""};
  return sampleIn(fields[0], fields[1]);
}

std::size_t fieldsIn(std::string_view line, std::span<std::string_view> fields) {
  // Found without allocating: a long stream of lines is read in constant memory.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; };
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    // A run of separators counts as one, and leading or trailing ones are skipped, so "0.5,,20"
    // has two fields: an empty CSV field is not counted.
    if (separator(line[i])) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < line.size() && !separator(line[i])) ++i;
    // Fields beyond the span are counted but not stored, so a caller can tell a line with too
    // many.
    if (count < fields.size()) fields[count] = line.substr(first, i - first);
    ++count;
  }
  return count;
}

}  // namespace statistics
