#pragma once

#include <string_view>
#include <vector>

#include "statistics/command.h"

// The commands of quenmar-cli as one table. The command line (cli/), its
// help and manual page, and the web page's statistics view (web/) all take
// their commands from here, so they read the same inputs, refuse them with
// the same messages and give the same results.
namespace statistics {

// Every command, in the order the help lists them.
const std::vector<Command>& commands();
const Command* commandNamed(std::string_view name);

}  // namespace statistics
