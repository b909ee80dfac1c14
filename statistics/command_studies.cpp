#include "statistics/command_studies.h"

#include <algorithm>

#include "statistics/apa.h"

namespace statistics::studies {

AverageMethod methodOf(std::string_view word) {
  return word == "REML" ? AverageMethod::reml : word == "DL" ? AverageMethod::dersimonianLaird : AverageMethod::fixed;
}

std::string_view methodWord(AverageMethod method) {
  const std::string_view words = wordsOf(InputKind::averageMethod);  // "fixed DL REML"
  switch (method) {
    case AverageMethod::fixed:
      return words.substr(0, 5);
    case AverageMethod::dersimonianLaird:
      return words.substr(6, 2);
    case AverageMethod::reml:
      break;
  }
  return words.substr(9, 4);
}

std::string modelName(std::string_view methodWord) {
  return methodWord == "fixed" ? "Fixed-effect model"
         : methodWord == "DL"  ? "Random-effects model (DerSimonian\u2013Laird)"
                               : "Random-effects model (REML)";
}

StudyColumns columnsAsked(const Arguments& arguments, InputIndex r, InputIndex n, InputIndex study,
                          InputIndex decimal) {
  const auto named = [&](InputIndex input) {
    return arguments.given(input) ? std::optional(arguments.text(input)) : std::nullopt;
  };
  StudyColumns asked;
  asked.r = named(r);
  asked.n = named(n);
  asked.study = named(study);
  asked.decimal = arguments.word(decimal) == "," ? ',' : '.';
  return asked;
}

std::optional<Read> readStudies(const Arguments& arguments, InputIndex file, InputIndex r, InputIndex n,
                                InputIndex study, InputIndex decimal, std::size_t fewest, Outcome& outcome) {
  const auto fail = [&](std::string input, std::string message) {
    outcome.problems.push_back(problemOf(std::move(input), std::move(message), false));
    return std::nullopt;
  };
  if (!arguments.given(file)) return fail("FILE", "no table");
  StudyTableReading reading = readStudyTable(arguments.text(file), columnsAsked(arguments, r, n, study, decimal));
  if (!reading.table) {
    outcome.problems.push_back(std::move(reading.problem));
    return std::nullopt;
  }
  Read read;
  read.studies = std::move(reading.table->studies);
  if (read.studies.size() < fewest) {
    return fail("", "the table has " + apa::integer(static_cast<std::int64_t>(read.studies.size())) +
                        " studies; at least " + apa::integer(static_cast<std::int64_t>(fewest)) + " are needed");
  }
  if (!outcome.words) outcome.words = std::make_shared<std::deque<std::string>>();
  for (std::size_t i = 0; i < read.studies.size(); ++i) {
    const plots::Study& each = read.studies[i];
    read.samples.push_back(each.sample);
    read.labels.push_back(outcome.words->emplace_back(
        each.label.empty() ? "Study " + apa::integer(static_cast<std::int64_t>(i + 1)) : each.label));
  }
  return read;
}

namespace {

std::size_t widthOf(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void appendTable(std::string& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t j = 0; j < row.size(); ++j) widths[j] = std::max(widths[j], widthOf(row[j]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t j = 0; j < row.size(); ++j) {
      const std::size_t pad = widths[j] - widthOf(row[j]);
      if (j == 0) {
        line += row[j];
        line.append(pad, ' ');
      } else {
        line.append(2 + pad, ' ');
        line += row[j];
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
}

}  // namespace statistics::studies
