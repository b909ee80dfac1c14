#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/inference.h"
#include "statistics/readers.h"
#include "statistics/results.h"

// The commands of quenmar-cli as one table: each command is its inputs (the
// arguments and options, with their help and defaults), what it says of
// itself, its named results and how it computes them from the inputs'
// texts. The command line (cli/) and the web page (web/) both take their
// commands from here, so they read the same inputs, refuse them with the
// same messages and give the same results.
namespace statistics {

// What an input holds, and so which reader checks its text.
enum class InputKind {
  decimal,        // a decimal number, for the window's conversions
  correlation,    // -1 < r < 1
  sampleSize,     // an integer above 3
  smallSample,    // an integer above 2 (the t test is defined from 3 pairs)
  level,          // 0 < level < 1
  alpha,          // 0 < alpha < 1
  power,          // 0 < power < 1
  alternative,    // two-sided, less, greater
  averageMethod,  // fixed, DL, REML
  powerMethod,    // exact, approx
  pair,           // "R:N"
  flag,           // an option without a value
};

struct Input {
  std::string_view name;  // "R", "N", "--level"; an option's name begins with "--"
  InputKind kind;
  std::string_view help;
  std::string_view defaultText = {};  // an option's value when it is not given
  std::string_view typeName = {};     // an option's value in the help: "L"

  bool isOption() const { return name.substr(0, 2) == "--"; }
};

// How a command meets its inputs.
enum class Shape {
  values,     // r2z, z2r: any number of values, or one a line of standard input; one result each
  single,     // ci, compare, dependent: one call, one result
  lines,      // test, power, n: the arguments once, or the same from each line of standard input
  aggregate,  // average: pairs as arguments or lines of standard input; one result of all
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

// The outcome of one computation: a result, a result with a message (a
// conversion the window makes and answers with the range message), or no
// result and why.
struct Outcome {
  // Made without clearing the room of a record it may never hold: an
  // outcome is made for every line of a long column.
  Outcome() {}
  Outcome(std::optional<Record> made, std::vector<Problem> said)
      : record(std::move(made)), problems(std::move(said)) {}

  std::optional<Record> record;
  std::vector<Problem> problems;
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
  Arguments(const Command& command, const Texts& texts) : m_command(command), m_texts(texts) {}

  bool given(std::string_view input) const;
  std::string_view text(std::string_view input) const;
  // The same by the input's place in the command's list.
  std::string_view text(std::size_t input) const;
  double number(std::string_view input) const;
  std::int64_t count(std::string_view input) const;

 private:
  friend class Command;
  const Command& m_command;
  Texts m_texts;
  // Set by Command::read for each input it reads.
  std::array<double, MaxInputs> m_numbers;
  std::array<std::int64_t, MaxInputs> m_counts;
};

// The running average of `average`: the samples are handed over one by one
// (a stream of any length is averaged in constant memory by the
// fixed-effect method), then the result is taken once.
class Accumulator {
 public:
  virtual ~Accumulator() = default;
  // Adds one sample; a problem when it cannot be added (the total N is too large).
  virtual std::optional<Problem> add(Sample sample) = 0;
  virtual std::int64_t count() const = 0;
  virtual Outcome result() const = 0;
};

class Command {
 public:
  std::string_view name;
  std::string_view summary;  // one line, for the list of commands
  std::string_view details;  // the rest of its help
  Shape shape = Shape::single;
  std::vector<Input> inputs;  // the arguments in order, then the options
  std::span<const Column> columns;
  // The inputs each line of standard input holds, in order ("R N", or "R").
  std::vector<std::string_view> lineInputs;

  // Reads the texts (a problem for each that cannot be read) and computes
  // the result; every shape but aggregate. For values, the first input's
  // text is the one value.
  Outcome compute(const Texts& texts) const;
  // The problems of the texts given, read by their kinds, without computing.
  std::vector<Problem> check(const Texts& texts) const;
  // For aggregate: the accumulator for the options' texts, or nothing and
  // their problems.
  std::unique_ptr<Accumulator> start(const Texts& texts, std::vector<Problem>& problems) const;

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
  std::string text(const Record& record) const {
    std::string line;
    m_text(line, record);
    return line;
  }
  std::string apa(const Record& record) const {
    std::string line;
    m_apa(line, record);
    return line;
  }

  std::optional<std::size_t> inputIndex(std::string_view inputName) const;

  // How the table fills a command in.
  using ComputeFunction = Outcome (*)(const Command&, const Arguments&);
  using ConvertFunction = Outcome (*)(const Command&, const Decimal& decimal);
  using ConvertTextFunction = bool (*)(std::string& out, double value);
  using StartFunction = std::unique_ptr<Accumulator> (*)(const Command&, const Arguments&);
  using WriteFunction = void (*)(std::string& out, const Record&);
  ComputeFunction m_compute = nullptr;
  ConvertFunction m_convert = nullptr;
  ConvertTextFunction m_convertText = nullptr;
  StartFunction m_start = nullptr;
  WriteFunction m_text = nullptr;
  WriteFunction m_apa = nullptr;

 private:
  // Reads every input's text by its kind into `arguments`; false, with the
  // problems, when one cannot be read.
  bool read(Arguments& arguments, std::vector<Problem>& problems) const;
};

// Every command, in the order the help lists them.
const std::vector<Command>& commands();
const Command* commandNamed(std::string_view name);

// The words an input of a kind takes, "" for other kinds: "two-sided less greater".
std::string_view wordsOf(InputKind kind);

}  // namespace statistics
