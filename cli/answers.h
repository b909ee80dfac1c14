#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "cli/exit_status.h"
#include "cli/statistics.h"

// What the commands of quenmar-cli print: the statistics written with the
// window's masks, and the commands whose answer takes more than one line of
// code to give.
namespace cli {

inline constexpr char Program[] = "quenmar-cli";

// p with six decimals and no integer zero (p is never above 1); a p that
// would round to zero says that it is below the last digit instead.
std::string pText(double p);

// The lower and the upper r.
std::string intervalText(Interval interval);

// The test of one correlation: "t df p" for rho0 = 0, "z p" by Fisher's z otherwise.
std::string correlationTestText(Sample sample, double rho0, Alternative alternative);

// "N power" for the smallest N that reaches the target, or why there is none.
LineAnswer sampleSizeAnswer(double r, double target, double alpha);

// The answers of the commands that answer line by line: test and power to
// an "R N" line, n to a line holding R; or why the line is not one.
LineAnswer testLineAnswer(std::string_view line, double rho0, Alternative alternative);
LineAnswer powerLineAnswer(std::string_view line, double alpha);
LineAnswer sampleSizeLineAnswer(std::string_view line, double target, double alpha);

// "standard input could not be read to its end"; returns status 3.
int unreadable(std::ostream& err);

// The message of a usage error, pointing to the help of `command` ("" for the
// program's); returns status 2.
int usageError(const std::string& command, const std::string& message, std::ostream& err);

// The words separated by single spaces.
std::string wordList(const std::vector<std::string>& words);

struct AverageRequest {
  std::vector<std::string> pairs;  // "R:N" arguments (checked); none: standard input
  bool random = false;
  double level = 0.95;
};

// The fixed-effect average (running sums, constant memory) or the
// random-effects average, of the arguments or of the lines of `in`.
int averageOf(const AverageRequest& request, std::istream& in, std::ostream& out, std::ostream& err);

struct DependentRequest {
  std::int64_t n = 0;
  std::vector<std::pair<std::string, std::string>> given;  // "--r12" and its (checked) text, for each given
  Alternative alternative = Alternative::twoSided;
};

// Williams' t or Steiger's z, as the correlations given call for; a set that
// is neither is a usage error naming what is missing.
int dependentOf(const DependentRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cli
