#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/statistics.h"

// The inputs of the statistics, read as strictly as the values of r2z
// (decimalIn): spaces and tabs around a value are allowed, the same for every
// kind of value. Each reader says why a text cannot be used.
namespace cli {

template <typename T>
struct Reading {
  std::optional<T> value;
  std::string problem;  // empty when there is a value
};

// A correlation: a decimal number between -1 and 1, both excluded.
Reading<double> readCorrelation(std::string_view text);
// A sample size: an integer above 3, digits only, up to the largest the
// arithmetic supports (the largest std::int64_t).
Reading<std::int64_t> readSampleSize(std::string_view text);
// A number between 0 and 1, both excluded: a confidence level, an alpha or a
// power. `what` names it in the problem ("a level").
Reading<double> readFraction(std::string_view text, std::string_view what);

// An "R:N" argument or an "R N" line, or the reason it is not one.
struct SampleReading {
  Sample sample;
  std::string problem;
};

SampleReading pairArgumentIn(std::string_view argument);
// One "R N" pair on a line, separated by spaces or tabs; one final carriage
// return is dropped.
SampleReading pairLineIn(std::string_view line);

}  // namespace cli
