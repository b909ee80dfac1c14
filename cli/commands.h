#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of quenmar-cli: r2z, z2r, ci, compare and average.
namespace cli {

// Exit statuses.
inline constexpr int StatusClean = 0;     // every value converted without a message
inline constexpr int StatusMessages = 1;  // a value or line brought a message on standard error
inline constexpr int StatusUsage = 2;     // the command line was wrong; nothing was computed
inline constexpr int StatusFailure = 3;   // standard input could not be read, or an internal error

// Runs the program on `args` (the arguments after the program's name) with
// the given streams in place of the standard ones and returns the exit
// status. Help and version go to `out`, usage errors to `err`.
int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

// The inputs of the statistics, read as strictly as the values of r2z
// (decimalIn); nothing when the text is not one.
// A correlation: a decimal number between -1 and 1, both excluded.
std::optional<double> correlationIn(std::string_view text);
// A sample size: an integer above 3, digits only.
std::optional<std::int64_t> sampleSizeIn(std::string_view text);
// A confidence level: a decimal number between 0 and 1, both excluded.
std::optional<double> levelIn(std::string_view text);

}  // namespace cli
