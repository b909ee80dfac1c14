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
#include "statistics/table_reader.h"

namespace statistics {

namespace {

std::string_view shapeName(Shape shape) {
  switch (shape) {
    case Shape::values:
      return "values";
    case Shape::lines:
      return "lines";
    case Shape::table:
      return "table";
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
    case InputKind::covariates:
      return "sample size";
    case InputKind::level:
      return "level";
    case InputKind::ratio:
      return "ratio";
    case InputKind::alpha:
      return "alpha";
    case InputKind::power:
      return "power";
    case InputKind::alternative:
    case InputKind::averageMethod:
    case InputKind::powerMethod:
    case InputKind::correlationMethod:
    case InputKind::decimalSeparator:
    case InputKind::compareMethod:
    case InputKind::dependentMethod:
    case InputKind::metaTest:
    case InputKind::modelMethod:
    case InputKind::tau2Model:
      return "choice";
    case InputKind::table:
      return "table";
    case InputKind::column:
      return "column";
    case InputKind::columns:
      return "columns";
    case InputKind::pair:
      return "pairs";
    case InputKind::flag:
      break;
  }
  return "flag";
}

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

// `words` ("a b c") as a JSON array of strings.
void appendWords(std::string& out, std::string_view words) {
  out += '[';
  bool first = true;
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    out += first ? "" : ",";
    first = false;
    json::appendString(out, word);
  }
  out += ']';
}

void appendInputJson(std::string& out, const Input& input) {
  bool first = true;
  out += '{';
  json::appendKey(out, "name", first);
  json::appendString(out, input.name);
  json::appendKey(out, "field", first);
  json::appendString(out, input.field());
  json::appendKey(out, "kind", first);
  json::appendString(out, kindName(input.kind));
  json::appendKey(out, "help", first);
  json::appendString(out, input.formHelp.empty() ? input.help : input.formHelp);
  json::appendKey(out, "default", first);
  json::appendString(out, input.defaultText);
  json::appendKey(out, "words", first);
  appendWords(out, wordsOf(input.kind));
  out += '}';
}

// The designs of a command: each one's name, label and the fields of its inputs.
void appendDesignsJson(std::string& out, const Command& command) {
  out += '[';
  for (const Design& design : command.designs) {
    out += &design == &command.designs.front() ? "{" : ",{";
    bool first = true;
    json::appendKey(out, "name", first);
    json::appendString(out, design.name);
    json::appendKey(out, "label", first);
    json::appendString(out, design.label);
    json::appendKey(out, "fields", first);
    out += '[';
    for (const InputIndex input : design.inputs) {
      if (input.at != design.inputs.front().at) out += ',';
      json::appendString(out, command.inputs[input.at].field());
    }
    out += "]}";
  }
  out += ']';
}

void appendCommandJson(std::string& out, const Command& command) {
  bool first = true;
  out += '{';
  json::appendKey(out, "name", first);
  json::appendString(out, command.name);
  json::appendKey(out, "summary", first);
  json::appendString(out, command.summary);
  json::appendKey(out, "formSummary", first);
  json::appendString(out, command.formSummary);
  json::appendKey(out, "details", first);
  json::appendString(out, command.details);
  json::appendKey(out, "shape", first);
  json::appendString(out, shapeName(command.shape));
  json::appendKey(out, "onPage", first);
  out += command.onPage ? "true" : "false";
  json::appendKey(out, "section", first);
  json::appendString(out, command.section);
  json::appendKey(out, "inputs", first);
  out += '[';
  for (const Input& input : command.inputs) {
    if (&input != &command.inputs.front()) out += ',';
    appendInputJson(out, input);
  }
  out += ']';
  json::appendKey(out, "designs", first);
  appendDesignsJson(out, command);
  json::appendKey(out, "columns", first);
  out += '[';
  for (const Column& column : command.columns) {
    if (&column != &command.columns.front()) out += ',';
    json::appendString(out, column.name);
  }
  out += "]}";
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

// The problems of an answer, as a JSON array's members; each names the
// page's field it is about (an input without its dashes, "study <i>" for a
// row of studies), or none.
class Problems {
 public:
  void add(std::string_view input, std::string_view message) {
    m_text += m_text.empty() ? "{\"input\":" : ",{\"input\":";
    json::appendString(m_text, input.substr(0, 2) == "--" ? input.substr(2) : input);
    m_text += ",\"message\":";
    json::appendString(m_text, message);
    m_text += '}';
  }
  void add(const Problem& problem) { add(problem.input, problem.message); }
  bool empty() const { return m_text.empty(); }
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// The inputs as the request gives them, by field (to fill the form), and
// their texts by input; an unknown field is a problem.
Texts inputsOf(const Request& request, std::string& out, Problems& problems) {
  const Command& command = *request.command;
  Texts texts;
  out += ",\"inputs\":{";
  bool first = true;
  for (const auto& given : request.given) {
    // Not a structured binding: the lambda below takes the field, which the
    // web toolchain's compiler allows only of a variable.
    const std::string& field = given.first;
    const std::string& text = given.second;
    const auto input = std::find_if(command.inputs.begin(), command.inputs.end(),
                                    [&](const Input& candidate) { return candidate.field() == field; });
    // A table never comes in the address (too large, and the user's own):
    // the page hands it over apart.
    if (input == command.inputs.end() || input->kind == InputKind::pair || input->kind == InputKind::flag ||
        input->kind == InputKind::table) {
      problems.add("", "no input " + field + " of " + request.name);
      continue;
    }
    texts[static_cast<std::size_t>(input - command.inputs.begin())] = text;
    json::appendKey(out, field, first);
    json::appendString(out, text);
  }
  out += "},\"studies\":[";
  for (const StudyText& study : request.studies) {
    out += &study == &request.studies.front() ? "{" : ",{";
    bool firstMember = true;
    json::appendKey(out, "pair", firstMember);
    json::appendString(out, study.pair);
    json::appendKey(out, "label", firstMember);
    json::appendString(out, study.label);
    out += '}';
  }
  out += ']';
  return texts;
}

// The arguments of the command line are required here: the page has no
// standard input to take them from. The others given are read all the same,
// so that every field says what is wrong with it at once. False when one is
// missing.
bool required(const Command& command, Texts& texts, Problems& problems) {
  // An argument of a design not chosen (compare-effect's N2, where N2 comes
  // as a ratio of N1) is not asked for.
  const auto inDesign = [](const Design& design, std::size_t i) {
    return std::any_of(design.inputs.begin(), design.inputs.end(), [&](InputIndex input) { return input.at == i; });
  };
  const Design* chosen = command.designs.empty() ? nullptr : &command.designOf(texts);
  const auto asked = [&](std::size_t i) {
    if (chosen == nullptr || inDesign(*chosen, i)) return true;
    return std::none_of(command.designs.begin(), command.designs.end(),
                        [&](const Design& design) { return inDesign(design, i); });
  };
  bool complete = true;
  for (std::size_t i = 0; i < command.inputs.size(); ++i) {
    const Input& input = command.inputs[i];
    if (!input.isOption() && input.kind != InputKind::pair && (!texts[i] || texts[i]->empty()) && asked(i)) {
      problems.add(input.field(), "required");
      texts[i].reset();
      complete = false;
    }
  }
  if (!complete) {
    for (const Problem& problem : command.check(texts)) problems.add(problem);
  }
  return complete;
}

// The aggregate's result from the request's studies.
Outcome aggregateOf(const Request& request, const Texts& texts, Problems& problems) {
  std::vector<Problem> said;
  const std::unique_ptr<Accumulator> accumulator = request.command->start(texts, said);
  if (!accumulator) return {std::nullopt, std::move(said)};
  bool failed = false;
  for (std::size_t i = 0; i < request.studies.size(); ++i) {
    const SampleReading reading = pairArgumentIn(request.studies[i].pair);
    const std::string row = "study " + apa::integer(static_cast<std::int64_t>(i + 1));
    if (!reading.problem.empty()) {
      // "study 3 N": the field at fault, where the problem is one field's.
      problems.add(reading.input.empty() ? row : row + ' ' + std::string(reading.input), reading.problem);
      failed = true;
    } else if (const std::optional<Problem> problem = accumulator->add(reading.sample, request.studies[i].label)) {
      problems.add(row, problem->message);
      failed = true;
    }
  }
  if (failed) return {};
  return accumulator->result(true);
}

// A value of a record as a request gives it to another form: the data
// forms' text, or, where that has an exponent the forms do not read, the
// text form's.
std::string requestText(const Value& value, Style style) {
  std::string text = dataOf(value);
  return decimalIn(text) ? text : textOf(value, style);
}

// Where a result's r and N are a sample, the requests that take them into
// the forms of the others: ci, test, either sample of compare, power.
void appendUses(std::string& out, const Command& command, const Record& record) {
  if (command.m_handsOn == nullptr || !command.m_handsOn(record)) return;
  std::string r, n;
  for (std::size_t i = 0; i < command.columns.size(); ++i) {
    if (command.columns[i].name == "r") r = requestText(record.at(i), command.columns[i].style);
    if (command.columns[i].name == "n") n = requestText(record.at(i), command.columns[i].style);
  }
  // The characters of a decimal need no percent-encoding.
  const std::pair<std::string_view, std::string> uses[] = {
      {"ci", "ci?R=" + r + "&N=" + n},
      {"test", "test?R=" + r + "&N=" + n},
      {"compare, as sample 1", "compare?R1=" + r + "&N1=" + n},
      {"compare, as sample 2", "compare?R2=" + r + "&N2=" + n},
      {"power", "power?R=" + r + "&N=" + n}};
  out += ",\"uses\":[";
  for (const auto& use : uses) {
    out += &use == &uses[0] ? "{" : ",{";
    bool first = true;
    json::appendKey(out, "label", first);
    json::appendString(out, use.first);
    json::appendKey(out, "request", first);
    json::appendString(out, use.second);
    out += '}';
  }
  out += ']';
}

// A row's named values: each one's name, its text in the text form and in TSV.
void appendValues(std::string& out, const Command& command, const Record& record) {
  out += '[';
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
  out += ']';
}

// Everything shown of a result: the named values, the sentence, the TSV, the
// requests that take it further and the picture; of a result of several
// rows, the first row's as those, and every row's values, the text form
// and the sentences of them all, and the TSV of them all.
void appendResult(std::string& out, const Command& command, const Outcome& outcome, plots::Size size) {
  const Record& record = *outcome.record;
  std::vector<Record> rows = {record};
  rows.insert(rows.end(), outcome.more.begin(), outcome.more.end());
  out += ",\"text\":";
  json::appendString(out, command.text(record));
  out += ",\"values\":";
  appendValues(out, command, record);
  const std::string sentence = command.apa(record);
  out += ",\"apa\":";
  json::appendString(out, sentence);
  out += ",\"rows\":[";
  for (const Record& row : rows) {
    if (&row != &rows.front()) out += ',';
    appendValues(out, command, row);
  }
  out += ']';
  // As quenmar-cli prints them: several rows as the command writes them
  // together (a matrix, the methods' words), else a line a row; the
  // sentences a line each.
  std::string printed, sentences;
  if (outcome.more.empty() || !command.appendTextRows(printed, rows)) {
    for (const Record& row : rows) printed += command.text(row) + '\n';
  }
  if (!printed.empty() && printed.back() == '\n') printed.pop_back();
  for (const Record& row : rows) sentences += (sentences.empty() ? "" : "\n") + command.apa(row);
  out += ",\"printed\":";
  json::appendString(out, printed);
  out += ",\"sentences\":";
  json::appendString(out, sentences);
  std::string tsv;
  appendHeader(tsv, Form::tsv, command.columns);
  for (const Record& row : rows) appendRow(tsv, Form::tsv, command.columns, &row);
  out += ",\"tsv\":";
  json::appendString(out, tsv);
  // A row's r and N go on into the other forms; of several, which would be unclear.
  if (outcome.more.empty()) appendUses(out, command, record);
  if (outcome.picture) {
    out += ",\"picture\":";
    json::appendString(out, outcome.picture->svg(size, sentence));
    out += ",\"pictureFile\":";
    json::appendString(out, outcome.picture->fileName());
  }
}

}  // namespace

std::string commandsJson() {
  std::string out = "[";
  for (const Command& command : commands()) {
    if (&command != &commands().front()) out += ',';
    appendCommandJson(out, command);
  }
  out += ']';
  return out;
}

std::string answerJson(std::string_view requestText, plots::Size size, std::string_view table) {
  const Request request = parse(requestText);
  std::string out = "{\"command\":";
  json::appendString(out, request.name);
  Problems problems;
  const auto finish = [&] { return out + ",\"problems\":[" + problems.text() + "]}"; };
  if (request.command == nullptr) {
    problems.add("", "no command " + request.name);
    return finish();
  }
  const Command& command = *request.command;
  Texts texts = inputsOf(request, out, problems);
  for (std::size_t i = 0; i < command.inputs.size(); ++i) {
    if (command.inputs[i].kind == InputKind::table && !table.empty()) texts[i] = table;
  }
  if (!problems.empty() || !required(command, texts, problems)) return finish();
  const Outcome outcome =
      command.shape == Shape::aggregate ? aggregateOf(request, texts, problems) : command.compute(texts, true);
  for (const Problem& problem : outcome.problems) problems.add(problem);
  if (outcome.record) appendResult(out, command, outcome, size);
  return finish();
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

std::string tableColumnsJson(std::string_view text, std::string_view decimal) {
  std::string out = "[";
  const TableReading reading = readTable(text, decimal == "," ? ',' : '.');
  if (reading.table) {
    const Table& table = *reading.table;
    for (std::size_t column = 0; column < table.columns; ++column) {
      if (column > 0) out += ',';
      json::appendString(out, columnName(table, column));
    }
  }
  out += ']';
  return out;
}

}  // namespace statistics
