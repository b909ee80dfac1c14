#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/exit_status.h"

// The command line of quenmar-cli: the commands of statistics/commands.h,
// their arguments and options, the output forms and the messages.
namespace cli {

// Runs the program on `args` (the arguments after the program's name) with
// the given streams in place of the standard ones and returns the exit
// status. Help and version go to `out`, usage errors to `err`. When `out`
// fails, reading stops at once, one message says so and the status is 3.
// When `inputIsTerminal`, a command that reads `in` first says on `err` what
// it awaits there, and how to end it.
int run(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
        bool inputIsTerminal = false);

// The "Exit status:" paragraph of the help, from the one table.
std::string exitStatusHelp();

}  // namespace cli
