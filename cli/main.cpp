#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Reading a line flushes the results when someone types them; from a file
  // or a pipe one write per line would only cost time.
  const bool terminal = isatty(STDIN_FILENO) != 0;
  if (!terminal) std::cin.tie(nullptr);
  try {
    return cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr, terminal);
  } catch (const std::exception& error) {
    std::cerr << "quenmar-cli: " << error.what() << '\n';
    return cli::StatusFailure;
  }
}
