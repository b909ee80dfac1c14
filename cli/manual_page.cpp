// Writes the manual page of quenmar-cli: the configured page with its exit
// statuses filled in from the one table in cli/exit_status.h, and the names
// of each command's results from the table of commands.
//
//   quenmar-cli-manual <configured page> <manual page>
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/exit_status.h"
#include "statistics/commands.h"

namespace {

// The lines of the page that the exit statuses and the results replace.
constexpr char Placeholder[] = ".\\\" The exit statuses are filled in here.";
constexpr char ResultsPlaceholder[] = ".\\\" The results of each command are filled in here.";

// Roff takes a line starting with a full stop or an apostrophe as a request.
std::string roffLine(std::string_view text) {
  std::string line;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) line = "\\&";
  for (const char c : text) {
    if (c == '\\') {
      line += "\\e";
    } else if (c == '-') {
      line += "\\-";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quenmar-cli-manual <configured page> <manual page>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2]);
  bool filled = false;
  bool resultsFilled = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == ResultsPlaceholder) {
      for (const statistics::Command& command : statistics::commands()) {
        std::string names;
        for (const statistics::Column& column : command.columns) {
          if (!names.empty()) names += ' ';
          names += column.name;
        }
        out << ".TP\n.B " << command.name << '\n' << roffLine(names) << '\n';
      }
      resultsFilled = true;
      continue;
    }
    if (line != Placeholder) {
      out << line << '\n';
      continue;
    }
    for (const cli::ExitStatus& status : cli::ExitStatuses) {
      std::string meaning(status.meaning);
      meaning.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning.front())));
      out << ".TP\n.B " << status.status << '\n' << roffLine(meaning) << ".\n";
    }
    filled = true;
  }
  out.close();
  if (!in.eof() || !out || !filled || !resultsFilled) {
    std::cerr << "quenmar-cli-manual: could not fill in the exit statuses of " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
