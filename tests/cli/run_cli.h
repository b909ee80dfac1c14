#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli::testing {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// quenmar-cli in-process, with `input` as its standard input.
inline Outcome runWith(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, in, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace cli::testing
