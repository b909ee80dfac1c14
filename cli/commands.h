#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"

// The command line of quenmar-cli: r2z, z2r, ci, compare, average, test,
// dependent, power and n.
namespace cli {

// Runs the program on `args` (the arguments after the program's name) with
// the given streams in place of the standard ones and returns the exit
// status. Help and version go to `out`, usage errors to `err`. When `out`
// fails, reading stops at once, one message says so and the status is 3.
int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

// The "Exit status:" paragraph of the help, from the one table.
std::string exitStatusHelp();

// The inputs of the statistics, read as strictly as the values of r2z
// (decimalIn); nothing when the text is not one (readers.h says why).
// A correlation: a decimal number between -1 and 1, both excluded.
std::optional<double> correlationIn(std::string_view text);
// A sample size: an integer above 3, digits only.
std::optional<std::int64_t> sampleSizeIn(std::string_view text);
// A confidence level: a decimal number between 0 and 1, both excluded.
std::optional<double> levelIn(std::string_view text);

}  // namespace cli
