#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "statistics/inference.h"

// The inputs of the statistics, read strictly: a whole text must be one
// value, with spaces and tabs around it allowed, the same for every kind of
// value. Each reader says why a text cannot be used.
namespace statistics {

// `line` without one final carriage return (a file saved with CRLF line
// ends) and without the spaces and tabs at both ends.
std::string_view trimmed(std::string_view line);

// The decimal number that makes up the whole of `text`, without the blanks
// around it, or nothing when the text is anything else. A decimal number is
// what the window's reader reads up to its end (conversion::ScanDecimal): an
// optional "+" or "-", then digits with an optional fraction ("5.", ".5" and
// "0.5" all count), no exponent. Spaces and tabs may stand before and after
// it, and one carriage return may end the line; any other character, an
// empty text and a text of blanks give nothing.
std::optional<std::string_view> decimalIn(std::string_view text);

// decimalIn's text with its value (conversion::Val), read in one pass.
struct Decimal {
  std::string_view text;
  double value = 0;
};
std::optional<Decimal> decimalValueIn(std::string_view text);

template <typename T>
struct Reading {
  std::optional<T> value;
  std::string problem;  // empty when there is a value
};

// A correlation: a decimal number between -1 and 1, both excluded.
Reading<double> readCorrelation(std::string_view text);
// A sample size: an integer above `above` (3 unless a statistic is defined
// for fewer pairs), digits only, up to the largest the arithmetic supports
// (the largest std::int64_t).
Reading<std::int64_t> readSampleSize(std::string_view text, std::int64_t above = 3);
// A number between 0 and 1, both excluded: a confidence level, an alpha or a
// power. `what` names it in the problem ("a level").
Reading<double> readFraction(std::string_view text, std::string_view what);

// One of `words` ("two-sided less greater"), or nothing.
std::optional<std::string_view> wordIn(std::string_view text, std::string_view words);

// An "R:N" argument or an "R N" line, or the reason it is not one.
struct SampleReading {
  Sample sample;
  std::string problem;
  std::string_view input = {};  // "R" or "N" when the problem is that one's, for a form to mark
};

SampleReading pairArgumentIn(std::string_view argument);
// One "R N" pair on a line (fieldsIn's two fields).
SampleReading pairLineIn(std::string_view line);

// The fields of a line of standard input, separated by spaces or tabs, or by
// commas or semicolons (a line of CSV), blanks around them allowed; one
// final carriage return is dropped. The first fields.size() are kept in
// `fields`; returns how many there are in all.
std::size_t fieldsIn(std::string_view line, std::span<std::string_view> fields);

}  // namespace statistics
