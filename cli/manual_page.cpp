// Writes the manual page of quenmar-cli: the configured page with the parts
// that come from the tables filled in: each command's synopsis, its
// description and options and the names of its results from the table of
// commands, and the exit statuses from the one table in cli/exit_status.h.
//
//   quenmar-cli-manual <configured page> <manual page>
#include <cctype>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "statistics/commands.h"

namespace {

using statistics::Command;
using statistics::Input;
using statistics::InputKind;
using statistics::Shape;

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

// How an argument stands in a synopsis: "R", "R ...", "R:N ...".
std::string argumentOf(const Command& command, const Input& input) {
  const bool many =
      input.kind == InputKind::pair || (command.shape == Shape::values && &input == &command.inputs.front());
  return std::string(input.name) + (many ? " ..." : "");
}

void synopsis(std::ostream& out, const Command& command) {
  out << ".B quenmar-cli " << command.name << '\n';
  // The arguments: one group, optional where standard input may take their place.
  std::string arguments;
  for (const Input& input : command.inputs) {
    if (input.isOption()) continue;
    if (!arguments.empty()) arguments += ' ';
    arguments += argumentOf(command, input);
  }
  if (!arguments.empty()) out << ".RI [ \"" << roffLine(arguments) << "\" ]\n";
  for (const Input& input : command.inputs) {
    if (!input.isOption()) continue;
    out << ".RB [ " << roffLine(input.name);
    if (input.kind != InputKind::flag)
      out << "\n.IR " << input.typeName << " ]\n";
    else
      out << " ]\n";
  }
  out << ".br\n";
}

void description(std::ostream& out, const Command& command) {
  std::string arguments;
  for (const Input& input : command.inputs) {
    if (input.isOption()) continue;
    if (!arguments.empty()) arguments += ' ';
    arguments += argumentOf(command, input);
  }
  out << ".TP\n.BI \"" << command.name << " \" \"" << roffLine(arguments) << "\"\n"
      << roffLine(command.summary) << ".\n"
      << roffLine(command.details) << '\n';
}

// Each option of the commands once, with the commands that take it.
void options(std::ostream& out) {
  struct Taken {
    const Input* input;
    std::vector<std::string_view> commands;
  };
  std::vector<Taken> taken;
  for (const Command& command : statistics::commands()) {
    for (const Input& input : command.inputs) {
      if (!input.isOption()) continue;
      auto known = taken.begin();
      while (known != taken.end() && (known->input->name != input.name || known->input->help != input.help)) ++known;
      if (known == taken.end()) known = taken.insert(taken.end(), Taken{&input, {}});
      known->commands.push_back(command.name);
    }
  }
  for (const Taken& option : taken) {
    out << ".TP\n";
    if (option.input->kind == InputKind::flag) {
      out << ".B " << roffLine(option.input->name) << '\n';
    } else {
      out << ".BI " << roffLine(option.input->name) << " \" " << option.input->typeName << "\"\n";
    }
    std::string of;
    for (std::size_t i = 0; i < option.commands.size(); ++i) {
      of += (i == 0 ? "" : i + 1 == option.commands.size() ? " and " : ", ") + std::string(option.commands[i]);
    }
    out << roffLine(option.input->help) << " (" << of << ")";
    if (!option.input->defaultText.empty()) out << "; " << roffLine(option.input->defaultText) << " when not given";
    out << ".\n";
  }
}

void results(std::ostream& out) {
  for (const Command& command : statistics::commands()) {
    std::string names;
    for (const statistics::Column& column : command.columns) {
      if (!names.empty()) names += ' ';
      names += column.name;
    }
    out << ".TP\n.B " << command.name << '\n' << roffLine(names) << '\n';
  }
}

void exitStatuses(std::ostream& out) {
  for (const cli::ExitStatus& status : cli::ExitStatuses) {
    std::string meaning(status.meaning);
    meaning.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning.front())));
    out << ".TP\n.B " << status.status << '\n' << roffLine(meaning) << ".\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quenmar-cli-manual <configured page> <manual page>\n";
    return 2;
  }
  // The lines of the page that are replaced, each by what it names.
  const std::map<std::string, std::function<void(std::ostream&)>> parts = {
      {".\\\" The synopsis of each command is filled in here.",
       [](std::ostream& out) {
         for (const Command& command : statistics::commands()) synopsis(out, command);
       }},
      {".\\\" The commands are filled in here.",
       [](std::ostream& out) {
         for (const Command& command : statistics::commands()) description(out, command);
       }},
      {".\\\" The options of the commands are filled in here.", options},
      {".\\\" The results of each command are filled in here.", results},
      {".\\\" The exit statuses are filled in here.", exitStatuses},
  };
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2]);
  std::size_t filled = 0;
  std::string line;
  while (std::getline(in, line)) {
    const auto part = parts.find(line);
    if (part == parts.end()) {
      out << line << '\n';
    } else {
      part->second(out);
      ++filled;
    }
  }
  out.close();
  if (!in.eof() || !out || filled != parts.size()) {
    std::cerr << "quenmar-cli-manual: could not fill in every part of " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
