#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/inference.h"
#include "statistics/plots.h"
#include "statistics/readers.h"
#include "statistics/results.h"

// What a command of quenmar-cli is: its inputs (the arguments and options,
// with their help and defaults), what it says of itself, its named results
// and how it computes them from the inputs' texts. Each command is defined in
// a file of its own (command_*.cpp) and listed once in commands.cpp; the
// command line (cli/) and the web page (web/) take every command from there.
//
// An input or a column is named once, in its command's list; the code reaches
// it through an index the compiler finds by that name (inputOf, columnOf), so
// a misspelt name does not build.
namespace statistics {

// What an input holds, and so which reader checks its text.
enum class InputKind {
  decimal,        // a decimal number, for the window's conversions
  correlation,    // -1 < r < 1
  sampleSize,     // an integer above 3
  smallSample,    // an integer above 2 (the t test is defined from 3 pairs)
  covariates,     // a number of covariates: an integer, 0 or above
  ratio,          // a ratio of two sample sizes: 0 < ratio <= 1000
  level,          // 0 < level < 1
  alpha,          // 0 < alpha < 1
  power,          // 0 < power < 1
  alternative,    // two-sided, less, greater
  averageMethod,  // fixed, DL, REML, ML, PM, SJ, HE, HS, EB, bare-bones
  metaTest,       // the test of a meta-analytic model: z, knha
  tau2Model,      // one tau^2 for each subgroup, or one for all: separate, common
  modelMethod,    // the estimator of tau^2 of a model with moderators: fixed, DL, REML, ML, PM, SJ, HE, HS, EB
  powerMethod,    // exact, approx
  pair,           // "R:N"
  table,          // a table of data: on the command line a file (- for standard input), then its text
  column,         // a column of a table: a name of its header, or its number from 1
  columns,        // columns of a table, separated by commas
  correlationMethod,  // pearson, spearman, kendall
  compareMethod,      // the tests of two independent correlations: fisher, or all
  dependentMethod,    // the tests of two dependent correlations: pearson-filon, hotelling, ..., or all
  decimalSeparator,   // the decimal separator of a table's numbers: . or ,
  flag,           // an option without a value
};

struct Input {
  std::string_view name;  // "R", "N", "--level"; an option's name begins with "--"
  InputKind kind;
  std::string_view help;
  std::string_view defaultText = {};  // an option's value when it is not given
  std::string_view typeName = {};     // an option's value in the help: "L"
  // The help of the page's field, where the command line's would speak of
  // what the form does not have; empty: the same help.
  std::string_view formHelp = {};

  constexpr bool isOption() const { return name.substr(0, 2) == "--"; }
  // The input's name without the dashes of an option: "level".
  constexpr std::string_view field() const { return isOption() ? name.substr(2) : name; }
};

// The options several commands share.
inline constexpr Input LevelInput{"--level", InputKind::level, "Confidence level, between 0 and 1", "0.95", "L"};
inline constexpr Input AlternativeInput{"--alternative", InputKind::alternative,
                                        "The alternative: two-sided, less or greater", "two-sided", "H1"};

// The place of an input in its command's list.
struct InputIndex {
  std::size_t at;
};

// The index of the input `name` of a list (columnOf: of a column), found
// when the program is compiled: a name not in the list is not a constant, and does not build.
consteval InputIndex inputOf(std::span<const Input> inputs, std::string_view name) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name == name) return {i};
  }
  throw "no input of that name";
}

// How a command meets its inputs.
enum class Shape {
  values,     // r2z, z2r: any number of values, or one a line of standard input; one result each
  lines,      // the arguments once, or the same from each line of standard input; one result each
  aggregate,  // average: pairs as arguments or lines of standard input; one result of all
  table,      // correlate: a table of data, a file or standard input, as its one input of kind table; one result
};

// Why a result could not be given, or what comes with it.
struct Problem {
  // The input at fault ("R", "--level"), several ("--r12 --r13 --r23"), or none.
  std::string input;
  std::string message;
  bool quoted = true;    // the message goes on to quote the input's text (or the line)
  bool reading = false;  // the input's text could not be read as its kind
  bool usage = false;    // the command line's shape, not a value, is wrong
};

Problem problemOf(std::string input, std::string message, bool quoted = true);

// The picture of a result, drawn from what the computation itself made (the
// page asks for one; the command line never does).
class Picture {
 public:
  virtual ~Picture() = default;
  // SVG laid out for `size`; `description` is its text alternative.
  virtual std::string svg(plots::Size size, const std::string& description) const = 0;
  // The file name a download of it takes: "forest-plot.svg".
  virtual std::string_view fileName() const = 0;
};

// A picture drawn by `draw(size, description)`, which holds what it needs
// (a lambda that took its values), when the page asks for it.
template <typename Draw>
class Drawn : public Picture {
 public:
  Drawn(std::string_view fileName, Draw draw) : m_fileName(fileName), m_draw(std::move(draw)) {}
  std::string svg(plots::Size size, const std::string& description) const override {
    return m_draw(size, description);
  }
  std::string_view fileName() const override { return m_fileName; }

 private:
  std::string_view m_fileName;
  Draw m_draw;
};

// A result's picture, named `fileName` ("power-curve.svg", a constant).
template <typename Draw>
std::shared_ptr<const Picture> drawn(std::string_view fileName, Draw draw) {
  return std::make_shared<Drawn<Draw>>(fileName, std::move(draw));
}

// The outcome of one computation: a result, a result with a message (a
// conversion the window makes and answers with the range message), or no
// result and why.
struct Outcome {
  // Made without clearing the room of a record it may never hold: an
  // outcome is made for every line of a long column.
  Outcome() {}
  Outcome(std::optional<Record> made, std::vector<Problem> said) : record(std::move(made)), problems(std::move(said)) {}

  std::optional<Record> record;
  // The rows after the first of a result of several (correlate --all: one
  // for each pair of columns).
  std::vector<Record> more;
  std::vector<Problem> problems;
  // Words the records show that no input's text holds (a column's number, a
  // list of covariates): a deque, so that their places never move.
  std::shared_ptr<std::deque<std::string>> words;
  // Only where a picture was asked for and the command draws one.
  std::shared_ptr<const Picture> picture;
};

// The texts given for a command's inputs, by their place in its list; an
// input not given has none, and its default (if any) applies.
inline constexpr std::size_t MaxInputs = 12;
using Texts = std::array<std::optional<std::string_view>, MaxInputs>;

class Command;

// A command's inputs, read: each one given (or defaulted) and read without
// a problem has its value.
class Arguments {
 public:
  Arguments(const Command& command, const Texts& texts, bool pictured = false)
      : m_command(command), m_texts(texts), m_pictured(pictured) {}

  const Command& command() const { return m_command; }
  bool given(InputIndex input) const { return m_texts[input.at].has_value(); }
  // The text as given, else the default.
  std::string_view text(InputIndex input) const;
  double number(InputIndex input) const { return m_numbers[input.at]; }
  std::int64_t count(InputIndex input) const { return m_counts[input.at]; }
  // A word of a choice, as the table keeps it (it outlives the texts).
  std::string_view word(InputIndex input) const;
  Alternative alternative(InputIndex input) const;
  // Whether the result's picture is wanted.
  bool pictured() const { return m_pictured; }

 private:
  friend class Command;
  const Command& m_command;
  Texts m_texts;
  bool m_pictured;
  // Set by Command::read for each input it reads.
  std::array<double, MaxInputs> m_numbers;
  std::array<std::int64_t, MaxInputs> m_counts;
};

// The running result of an aggregate command: the samples are handed over
// one by one (a stream of any length is averaged in constant memory by the
// fixed-effect method), then the result is taken once.
class Accumulator {
 public:
  virtual ~Accumulator() = default;
  // Adds one sample; a problem when it cannot be added (the total N is too large).
  virtual std::optional<Problem> add(Sample sample, std::string_view label = {}) = 0;
  virtual std::int64_t count() const = 0;
  virtual Outcome result(bool pictured = false) const = 0;
};

// A table read as it comes, for a command that needs only running sums of
// it: the command line hands over the file's text in blocks of any size,
// then takes the outcome once. The outcome's words last as long as the
// stream.
class TableStream {
 public:
  virtual ~TableStream() = default;
  virtual void add(std::string_view piece) = 0;
  virtual Outcome result() = 0;
};

// A set of a command's inputs that goes together, of which one set is given
// (dependent: the correlations of three variables, or of four).
struct Design {
  std::string_view name;   // "shared"
  std::string_view label;  // "Sharing variable 1: r12 against r13"
  std::span<const InputIndex> inputs;
  // What a line of standard input holds for this design, in order.
  std::span<const InputIndex> lineInputs;
};

class Command {
 public:
  std::string_view name;
  std::string_view summary;  // one line, for the list of commands
  std::string_view details;  // the rest of its help: how it is computed, what it prints
  // What the page's form says of it, in a sentence or two; the details are
  // shown folded beneath.
  std::string_view formSummary;
  Shape shape = Shape::lines;
  std::span<const Input> inputs;  // the arguments in order, then the options
  std::span<const Column> columns;
  // The inputs each line of standard input holds, in order ("R N", or "R").
  std::span<const InputIndex> lineInputs;
  // The designs of which one is given; none for most commands.
  std::span<const Design> designs;
  // Whether the page's statistics view has a form for it (the conversions
  // are the converter's).
  bool onPage = true;
  // The heading the page lists its form under ("Plan": the power and the
  // sample sizes of a study to come); empty: the first group, unheaded.
  std::string_view section = {};

  // Reads the texts (a problem for each that cannot be read) and computes
  // the result; every shape but aggregate. For values, the first input's
  // text is the one value. `pictured`: the picture is wanted too.
  Outcome compute(const Texts& texts, bool pictured = false) const;
  // The problems of the texts given, read by their kinds, without computing.
  std::vector<Problem> check(const Texts& texts) const;
  // For aggregate: the accumulator for the options' texts, or nothing and
  // their problems.
  std::unique_ptr<Accumulator> start(const Texts& texts, std::vector<Problem>& problems) const;

  // For table: a stream of the table's text, where the command can take the
  // table so for these texts (the table's own text given as ""); nothing
  // where it reads the table whole, or the texts have a problem (compute
  // then says which).
  std::unique_ptr<TableStream> stream(const Texts& texts) const;
  // For values: reads and computes the one value (as compute does with it as
  // the first input's text).
  Outcome convert(std::string_view value) const;
  // For values: the text form's line for the one value, appended to `out`
  // (without the line end), where the value is a usual one that converts
  // without a message; false otherwise, `out` as it was, and convert()
  // says the rest. The same text convert() gives, without a record: a long
  // column of the text form goes this way.
  bool appendConvertedText(std::string& out, std::string_view value) const;

  // Appends the line the text form writes for a result (without the line end).
  void appendText(std::string& out, const Record& record) const { m_text(out, record); }
  // Appends the sentence a paper prints for it.
  void appendApa(std::string& out, const Record& record) const { m_apa(out, record); }
  // Appends the text form of a result of several rows (with its line ends),
  // where the command writes them together, as a matrix; false where each
  // row is a line of its own.
  bool appendTextRows(std::string& out, std::span<const Record> rows) const {
    if (m_textRows == nullptr) return false;
    m_textRows(out, rows);
    return true;
  }
  std::string text(const Record& record) const;
  std::string apa(const Record& record) const;

  // The input with this name ("--level"), if the command has one.
  std::optional<InputIndex> inputNamed(std::string_view inputName) const;
  // The design the given texts choose: the one with a given input that no
  // other design has, else the first whose inputs are all given, else the
  // first. Only for a command with designs.
  const Design& designOf(const Texts& texts) const;

  // How a command's file fills it in.
  using ComputeFunction = Outcome (*)(const Arguments&);
  using ConvertFunction = Outcome (*)(const Command&, const Decimal& decimal);
  using ConvertTextFunction = bool (*)(std::string& out, double value);
  using StartFunction = std::unique_ptr<Accumulator> (*)(const Arguments&, std::vector<Problem>& problems);
  using WriteFunction = void (*)(std::string& out, const Record&);
  using WriteRowsFunction = void (*)(std::string& out, std::span<const Record>);
  using StreamFunction = std::unique_ptr<TableStream> (*)(const Arguments&);
  ComputeFunction m_compute = nullptr;
  ConvertFunction m_convert = nullptr;
  ConvertTextFunction m_convertText = nullptr;
  StartFunction m_start = nullptr;
  StreamFunction m_stream = nullptr;
  WriteFunction m_text = nullptr;
  WriteFunction m_apa = nullptr;
  WriteRowsFunction m_textRows = nullptr;
  // Whether a result's columns r and n are a sample that the forms of ci,
  // test, compare and power can take on; none: never.
  bool (*m_handsOn)(const Record&) = nullptr;

 private:
  // Reads every input's text by its kind into `arguments`; false, with the
  // problems, when one cannot be read.
  bool read(Arguments& arguments, std::vector<Problem>& problems) const;
};

// The words an input of a kind takes, "" for other kinds: "two-sided less greater".
std::string_view wordsOf(InputKind kind);

// The page's heading of the commands that plan a study: its power, the
// sample sizes that reach one, the effect and the level it affords.
inline constexpr std::string_view PlanSection = "Plan";

// The word of a choice that asks for every method at once, a row each.
inline constexpr std::string_view AllMethods = "all";

// The text form's line: the values of `columns`, each in its style,
// separated by spaces.
void appendColumns(std::string& out, const Record& record, std::initializer_list<ColumnIndex> columns);

// A sentence function as the table takes it: the sentence appended.
template <std::string (*Sentence)(const Record&)>
void appended(std::string& out, const Record& record) {
  out += Sentence(record);
}

}  // namespace statistics
