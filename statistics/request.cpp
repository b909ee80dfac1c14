#include "statistics/request.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "statistics/apa.h"
#include "statistics/commands.h"
#include "statistics/json.h"
#include "statistics/readers.h"

namespace statistics {

namespace {

std::string_view shapeName(Shape shape) {
  switch (shape) {
    case Shape::values:
      return "values";
    case Shape::single:
      return "single";
    case Shape::lines:
      return "lines";
    case Shape::aggregate:
      break;
  }
  return "aggregate";
}

std::string_view kindName(InputKind kind) {
  switch (kind) {
    case InputKind::decimal:
      return "decimal";
    case InputKind::correlation:
      return "correlation";
    case InputKind::sampleSize:
    case InputKind::smallSample:
      return "sample size";
    case InputKind::level:
      return "level";
    case InputKind::alpha:
      return "alpha";
    case InputKind::power:
      return "power";
    case InputKind::alternative:
    case InputKind::averageMethod:
    case InputKind::powerMethod:
      return "choice";
    case InputKind::pair:
      return "pairs";
    case InputKind::flag:
      break;
  }
  return "flag";
}

// The name of an input's field: its name without the dashes of an option.
std::string_view fieldOf(const Input& input) { return input.isOption() ? input.name.substr(2) : input.name; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; anything else as it is.
std::string decoded(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

struct StudyText {
  std::string pair;   // "R:N"
  std::string label;
};

struct Request {
  const Command* command = nullptr;
  std::string name;
  std::vector<std::pair<std::string, std::string>> given;  // field, text, in order
  std::vector<StudyText> studies;
};

Request parse(std::string_view text) {
  Request request;
  const std::size_t question = text.find('?');
  request.name = decoded(text.substr(0, question));
  request.command = commandNamed(request.name);
  if (question == std::string_view::npos) return request;
  std::string_view rest = text.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (part.empty()) continue;
    const std::size_t equals = part.find('=');
    const std::string field = decoded(part.substr(0, equals));
    const std::string value = equals == std::string_view::npos ? std::string() : decoded(part.substr(equals + 1));
    if (field == "study") {
      // R:N, then the label after the second colon.
      const std::size_t first = value.find(':');
      const std::size_t second = first == std::string::npos ? std::string::npos : value.find(':', first + 1);
      request.studies.push_back(
          {value.substr(0, second), second == std::string::npos ? std::string() : value.substr(second + 1)});
    } else {
      request.given.emplace_back(field, value);
    }
  }
  return request;
}

void appendProblem(std::string& out, bool& first, std::string_view input, std::string_view message) {
  out += first ? "" : ",";
  first = false;
  out += "{\"input\":";
  json::appendString(out, input);
  out += ",\"message\":";
  json::appendString(out, message);
  out += '}';
}

// The problem's input as the page names its field: without an option's dashes.
std::string fieldName(const std::string& input) { return input.substr(0, 2) == "--" ? input.substr(2) : input; }

// Everything shown of a result: the named values, the sentence, the TSV and
// the picture.
void appendResult(std::string& out, const Command& command, const Record& record, const std::string& picture) {
  out += ",\"text\":";
  json::appendString(out, command.text(record));
  out += ",\"values\":[";
  for (std::size_t i = 0; i < command.columns.size(); ++i) {
    out += i == 0 ? "{" : ",{";
    bool first = true;
    json::appendKey(out, "name", first);
    json::appendString(out, command.columns[i].name);
    json::appendKey(out, "text", first);
    json::appendString(out, textOf(record.at(i), command.columns[i].style));
    json::appendKey(out, "data", first);
    json::appendString(out, dataOf(record.at(i)));
    out += '}';
  }
  out += "],\"apa\":";
  json::appendString(out, command.apa(record));
  std::string tsv;
  appendHeader(tsv, Form::tsv, command.columns);
  appendRow(tsv, Form::tsv, command.columns, &record);
  out += ",\"tsv\":";
  json::appendString(out, tsv);
  if (!picture.empty()) {
    out += ",\"picture\":";
    json::appendString(out, picture);
  }
}

std::optional<AverageMethod> methodNamed(std::string_view word) {
  if (word == "fixed") return AverageMethod::fixed;
  if (word == "DL") return AverageMethod::dersimonianLaird;
  if (word == "REML") return AverageMethod::reml;
  return std::nullopt;
}

std::string forestPicture(const Record& record, const std::vector<plots::Study>& studies, plots::Size size,
                          const std::string& sentence) {
  std::vector<Sample> samples;
  for (const plots::Study& study : studies) samples.push_back(study.sample);
  const double level = record["level"].number();
  const AverageMethod method = *methodNamed(record["method"].word());
  StudySums sums;
  for (const Sample& sample : samples) sums.add(sample);
  const MetaAnalysis fixed = fixedEffectAverage(sums, level);
  if (method == AverageMethod::fixed) {
    return plots::forestPlot(studies, fixed, std::nullopt, level, "Forest plot of " + sentence, size);
  }
  return plots::forestPlot(studies, randomEffectsAverage(samples, method, level), fixed, level,
                           "Forest plot of " + sentence, size);
}

std::string powerPicture(const Record& record, bool sampleSize, plots::Size size, const std::string& sentence) {
  const std::string_view alternative = record["alternative"].word();
  return plots::powerCurve(record["r"].number(), record["alpha"].number(),
                           alternative == "less"      ? Alternative::less
                           : alternative == "greater" ? Alternative::greater
                                                      : Alternative::twoSided,
                           record["method"].word() == "approx" ? PowerMethod::approximate : PowerMethod::exact,
                           record["n"].count(), sampleSize ? std::optional(record["target"].number()) : std::nullopt,
                           "Power curve over N: " + sentence, size);
}

}  // namespace

std::string commandsJson() {
  std::string out = "[";
  bool firstCommand = true;
  for (const Command& command : commands()) {
    out += firstCommand ? "{" : ",{";
    firstCommand = false;
    bool first = true;
    json::appendKey(out, "name", first);
    json::appendString(out, command.name);
    json::appendKey(out, "summary", first);
    json::appendString(out, command.summary);
    json::appendKey(out, "details", first);
    json::appendString(out, command.details);
    json::appendKey(out, "shape", first);
    json::appendString(out, shapeName(command.shape));
    json::appendKey(out, "inputs", first);
    out += '[';
    for (std::size_t i = 0; i < command.inputs.size(); ++i) {
      const Input& input = command.inputs[i];
      out += i == 0 ? "{" : ",{";
      bool firstMember = true;
      json::appendKey(out, "name", firstMember);
      json::appendString(out, input.name);
      json::appendKey(out, "field", firstMember);
      json::appendString(out, fieldOf(input));
      json::appendKey(out, "kind", firstMember);
      json::appendString(out, kindName(input.kind));
      json::appendKey(out, "help", firstMember);
      json::appendString(out, input.help);
      json::appendKey(out, "default", firstMember);
      json::appendString(out, input.defaultText);
      json::appendKey(out, "words", firstMember);
      out += '[';
      std::string_view words = wordsOf(input.kind);
      bool firstWord = true;
      while (!words.empty()) {
        const std::size_t space = words.find(' ');
        out += firstWord ? "" : ",";
        firstWord = false;
        json::appendString(out, words.substr(0, space));
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
      }
      out += "]}";
    }
    out += ']';
    json::appendKey(out, "columns", first);
    out += '[';
    for (std::size_t i = 0; i < command.columns.size(); ++i) {
      out += i == 0 ? "" : ",";
      json::appendString(out, command.columns[i].name);
    }
    out += "]}";
  }
  out += ']';
  return out;
}

std::string answerJson(std::string_view requestText, plots::Size size) {
  const Request request = parse(requestText);
  std::string out = "{\"command\":";
  json::appendString(out, request.name);
  std::string problems;
  bool firstProblem = true;
  const auto finish = [&](std::string& answer) {
    answer += ",\"problems\":[" + problems + "]}";
    return answer;
  };
  if (request.command == nullptr) {
    appendProblem(problems, firstProblem, "", "no command " + request.name);
    return finish(out);
  }
  const Command& command = *request.command;

  // The inputs as given, by field, to fill the form; texts by input.
  Texts texts;
  out += ",\"inputs\":{";
  bool firstInput = true;
  for (const auto& given : request.given) {
    // Not a structured binding: a lambda below uses the field.
    const std::string& field = given.first;
    const std::string& text = given.second;
    const auto input = std::find_if(command.inputs.begin(), command.inputs.end(),
                                    [&](const Input& candidate) { return fieldOf(candidate) == field; });
    if (input == command.inputs.end() || input->kind == InputKind::pair || input->kind == InputKind::flag) {
      appendProblem(problems, firstProblem, "", "no input " + field + " of " + request.name);
      continue;
    }
    texts[static_cast<std::size_t>(input - command.inputs.begin())] = text;
    json::appendKey(out, field, firstInput);
    json::appendString(out, text);
  }
  out += "},\"studies\":[";
  for (std::size_t i = 0; i < request.studies.size(); ++i) {
    out += i == 0 ? "{" : ",{";
    bool first = true;
    json::appendKey(out, "pair", first);
    json::appendString(out, request.studies[i].pair);
    json::appendKey(out, "label", first);
    json::appendString(out, request.studies[i].label);
    out += '}';
  }
  out += ']';
  if (!problems.empty()) return finish(out);

  // The arguments of the command line are required here: the page has no
  // standard input to take them from. The others given are read all the
  // same, so that every field says what is wrong with it at once.
  bool missing = false;
  for (std::size_t i = 0; i < command.inputs.size(); ++i) {
    const Input& input = command.inputs[i];
    if (!input.isOption() && input.kind != InputKind::pair && (!texts[i] || texts[i]->empty())) {
      appendProblem(problems, firstProblem, fieldOf(input), "required");
      texts[i].reset();
      missing = true;
    }
  }
  if (missing) {
    for (const Problem& problem : command.check(texts)) {
      appendProblem(problems, firstProblem, fieldName(problem.input), problem.message);
    }
    return finish(out);
  }

  std::optional<Record> record;
  std::vector<Problem> said;
  std::vector<plots::Study> studies;
  if (command.shape == Shape::aggregate) {
    const std::unique_ptr<Accumulator> accumulator = command.start(texts, said);
    bool failed = accumulator == nullptr;
    for (std::size_t i = 0; accumulator && i < request.studies.size(); ++i) {
      const SampleReading reading = pairArgumentIn(request.studies[i].pair);
      const std::string row = "study " + apa::integer(static_cast<std::int64_t>(i + 1));
      if (!reading.problem.empty()) {
        // "study 3 N": the field at fault, where the problem is one field's.
        appendProblem(problems, firstProblem, reading.input.empty() ? row : row + ' ' + std::string(reading.input),
                      reading.problem);
        failed = true;
      } else if (const std::optional<Problem> problem = accumulator->add(reading.sample)) {
        appendProblem(problems, firstProblem, row, problem->message);
        failed = true;
      } else {
        studies.push_back({request.studies[i].label, reading.sample});
      }
    }
    if (!failed) {
      Outcome outcome = accumulator->result();
      record = std::move(outcome.record);
      said = std::move(outcome.problems);
    }
  } else {
    Outcome outcome = command.compute(texts);
    record = std::move(outcome.record);
    said = std::move(outcome.problems);
  }
  for (const Problem& problem : said) appendProblem(problems, firstProblem, fieldName(problem.input), problem.message);
  if (record) {
    const std::string sentence = command.apa(*record);
    std::string picture;
    if (command.name == "average") picture = forestPicture(*record, studies, size, sentence);
    if (command.name == "power" || command.name == "n") picture = powerPicture(*record, command.name == "n", size, sentence);
    appendResult(out, command, *record, picture);
  }
  return finish(out);
}

namespace {

// The cells of a pasted line: between tabs, commas, semicolons or runs of
// spaces, a cell in double quotes taken as it is ("" a quote).
std::vector<std::string> cellsOf(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> cells;
  std::size_t i = 0;
  const auto separator = [](char c) { return c == '\t' || c == ',' || c == ';' || c == ' '; };
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string cell;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          cell += line[i];
        }
      }
    } else {
      while (i < line.size() && !separator(line[i])) cell += line[i++];
    }
    cells.push_back(cell);
    // One separator ends the cell; spaces around it are not cells.
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && separator(line[i])) ++i;
  }
  return cells;
}

bool isNumber(const std::string& cell) { return decimalIn(cell).has_value(); }

}  // namespace

std::string pastedStudiesJson(std::string_view pasted) {
  std::string out = "[";
  bool firstRow = true;
  while (!pasted.empty()) {
    const std::size_t end = pasted.find('\n');
    const std::vector<std::string> cells = cellsOf(pasted.substr(0, end));
    pasted = end == std::string_view::npos ? std::string_view() : pasted.substr(end + 1);
    // The last two numbers are r and N; a cell before them that is not a
    // number is the label (R's row names are numbers, and are no label).
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (isNumber(cells[i])) numbers.push_back(i);
    }
    if (numbers.size() < 2) continue;
    const std::size_t r = numbers[numbers.size() - 2];
    const std::size_t n = numbers.back();
    std::string label;
    for (std::size_t i = 0; i < r; ++i) {
      if (!isNumber(cells[i])) label = cells[i];
    }
    out += firstRow ? "{" : ",{";
    firstRow = false;
    bool first = true;
    json::appendKey(out, "label", first);
    json::appendString(out, label);
    json::appendKey(out, "r", first);
    json::appendString(out, cells[r]);
    json::appendKey(out, "n", first);
    json::appendString(out, cells[n]);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace statistics
