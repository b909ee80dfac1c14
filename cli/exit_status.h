#pragma once

#include <array>
#include <string_view>

// The exit statuses of quenmar-cli, written once: the code returns these
// constants, and the help text and the manual page are made from the table.
namespace cli {

inline constexpr int StatusClean = 0;
inline constexpr int StatusMessages = 1;
inline constexpr int StatusUsage = 2;
inline constexpr int StatusFailure = 3;

struct ExitStatus {
  int status;
  std::string_view meaning;
};

// The rule behind 1 and 2: a value that cannot be used (not a number, or a
// number outside its range) is that value's fault, wherever it stands: an
// argument, an option's value or a line of standard input. Only the shape of
// the command line is a usage error.
inline constexpr std::array<ExitStatus, 4> ExitStatuses = {{
    {StatusClean, "all went well: every value converted without a message, or the result was printed"},
    {StatusMessages,
     "a value was wrong (an argument, an option's value or a line of standard input that is not a number, or a "
     "number outside its range) or brought the range message; each is named on standard error"},
    {StatusUsage,
     "the command line was wrong (an unknown command or option, a missing or extra argument); the message names "
     "it and nothing is computed"},
    {StatusFailure, "standard input could not be read, or the results could not be written"},
}};

}  // namespace cli
