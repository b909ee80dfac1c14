/*
 * Reads and checks a command's input texts, then hands them to the command's callbacks. Each
 * word-choice kind has a constant list of words separated by single spaces, and keptWord returns
 * views into those constants. read() walks the inputs in order: it resets each number and count,
 * reads the given or default text by the input's kind, replaces decimal and word texts with the
 * views that decimalIn and wordIn return, and appends a Problem marked as reading for each bad
 * text. check, compute, start and stream each build Arguments and run read() before their
 * callback. designOf picks a design from the inputs that were given.
 */
#include "statistics/command.h"

#include <algorithm>

namespace statistics {

namespace {

// Words are separated by single spaces, with none at either end, which is the layout keptWord's
// scan expects.
constexpr std::string_view AlternativeWords = "two-sided less greater";
// ModelMethodWords takes the first 31 characters of this list, which end at "EB", so changing
// these words needs that count checked.
constexpr std::string_view AverageMethodWords = "fixed DL REML ML PM SJ HE HS EB bare-bones";
// The estimators of tau^2 of a model with moderators: those of average less bare-bones.
constexpr std::string_view ModelMethodWords = AverageMethodWords.substr(0, 31);
constexpr std::string_view MetaTestWords = "z knha";
constexpr std::string_view Tau2ModelWords = "separate common";
constexpr std::string_view PowerMethodWords = "exact approx";
constexpr std::string_view CorrelationMethodWords = "pearson spearman kendall";
constexpr std::string_view DecimalSeparatorWords = ". ,";
constexpr std::string_view CompareMethodWords = "fisher all";
constexpr std::string_view DependentMethodWords =
    "pearson-filon hotelling williams olkin dunn-clark hendrickson steiger meng hittner raghunathan silver zou all";

// The word as `words` keeps it, so that a record's word outlives the text it
// was read from; empty when it is not one of them.
std::string_view keptWord(std::string_view word, std::string_view words) {
  // find returns npos on the last word, and min clamps it to the size. Setting at to end + 1 then
  // ends the loop. The match is exact and case-sensitive: "less" returns the view at offset 10 of
  // AlternativeWords.
  std::size_t at = 0;
  while (at < words.size()) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    if (words.substr(at, end - at) == word) return words.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

// "two-sided, less, greater".
std::string wordChoice(std::string_view words) {
  // Each separating space becomes ", ".
  std::string text;
  for (const char c : words) {
    if (c == ' ') {
      text += ", ";
    } else {
      text += c;
    }
  }
  return text;
}

std::string_view fractionName(InputKind kind) {
  switch (kind) {
    case InputKind::level:
      return "a level";
    case InputKind::alpha:
      return "an alpha";
    // Covers power and any other kind.
    default:
      return "a power";
  }
}

}  // namespace

Problem problemOf(std::string input, std::string message, bool quoted) {
  return Problem{std::move(input), std::move(message), quoted, false, false};
}

// ---- Arguments ----

std::string_view Arguments::text(InputIndex input) const {
  // A given text takes precedence over the input's default text.
  if (m_texts[input.at]) return *m_texts[input.at];
  return m_command.inputs[input.at].defaultText;
}

std::string_view Arguments::word(InputIndex input) const {
  // Empty when the text is not one of the kind's words, or when the kind has no word list.
  return keptWord(text(input), wordsOf(m_command.inputs[input.at].kind));
}

Alternative Arguments::alternative(InputIndex input) const {
  const std::string_view chosen = text(input);
  // Any other text, including an empty or misspelt one, counts as two-sided.
  if (chosen == "less") return Alternative::less;
  if (chosen == "greater") return Alternative::greater;
  return Alternative::twoSided;
}

// ---- Command ----

std::optional<InputIndex> Command::inputNamed(std::string_view inputName) const {
  // Returns the first input with the name, or nullopt when none has it.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name == inputName) return InputIndex{i};
  }
  return std::nullopt;
}

// First pass: designs in order, where an input listed in no other design selects its design as
// soon as that input is given. Inputs are compared by their .at index. Second pass: the first
// design whose inputs are all given, which includes a design with no inputs. Otherwise the first
// design, so designs must not be empty.
const Design& Command::designOf(const Texts& texts) const {
  const auto isGiven = [&](InputIndex input) { return texts[input.at].has_value(); };
  // A given input that only one design has names that design.
  for (const Design& design : designs) {
    for (const InputIndex input : design.inputs) {
      const bool own = std::none_of(designs.begin(), designs.end(), [&](const Design& other) {
        return &other != &design && std::any_of(other.inputs.begin(), other.inputs.end(),
                                                [&](InputIndex theirs) { return theirs.at == input.at; });
      });
      if (own && isGiven(input)) return design;
    }
  }
  for (const Design& design : designs) {
    if (std::all_of(design.inputs.begin(), design.inputs.end(), isGiven)) return design;
  }
  return designs.front();
}

std::string Command::text(const Record& record) const {
  std::string line;
  m_text(line, record);
  return line;
}

std::string Command::apa(const Record& record) const {
  std::string line;
  m_apa(line, record);
  return line;
}

// Problems are appended, not cleared, and the result is true when this call added none. Inputs
// with no given text and an empty default are skipped without a problem.
bool Command::read(Arguments& arguments, std::vector<Problem>& problems) const {
  const std::size_t before = problems.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    // Reset for every input, including skipped ones, so that values from an earlier read do not
    // remain.
    arguments.m_numbers[i] = 0;
    arguments.m_counts[i] = 0;
    const std::optional<std::string_view> given = arguments.m_texts[i];
    if (!given && input.defaultText.empty()) continue;
    const std::string_view text = given ? *given : input.defaultText;
    std::string problem;
    switch (input.kind) {
      case InputKind::decimal:
        // Calculate reads the value itself.
        if (const std::optional<std::string_view> decimal = decimalIn(text)) {
          arguments.m_texts[i] = *decimal;
        } else {
          problem = "not a decimal number";
        }
        break;
      case InputKind::correlation: {
        const Reading<double> reading = readCorrelation(text);
        problem = reading.problem;
        arguments.m_numbers[i] = reading.value.value_or(0);
        break;
      }
      case InputKind::sampleSize:
      case InputKind::smallSample: {
        // Passes 2 for smallSample and 3 for sampleSize as readSampleSize's second argument, and
        // covariates pass -1.
        const Reading<std::int64_t> reading = readSampleSize(text, input.kind == InputKind::smallSample ? 2 : 3);
        problem = reading.problem;
        arguments.m_counts[i] = reading.value.value_or(0);
        break;
      }
      case InputKind::covariates: {
        const Reading<std::int64_t> reading = readSampleSize(text, -1);
        problem = reading.problem;
        // Rewrites readSampleSize's "not an integer…" message to the range that covariates accept.
        if (problem.starts_with("not an integer")) problem = "not an integer, 0 or above";
        arguments.m_counts[i] = reading.value.value_or(0);
        break;
      }
      case InputKind::ratio: {
        const std::optional<Decimal> decimal = decimalValueIn(text);
        const double value = decimal ? decimal->value : 0.0;
        // A text that is not a decimal reads as 0 and so fails the (0, 1000] range.
        if (value > 0.0 && value <= 1000.0) {
          arguments.m_numbers[i] = value;
        } else {
          problem = "not a ratio above 0 and up to 1000";
        }
        break;
      }
      case InputKind::level:
      case InputKind::alpha:
      case InputKind::power: {
        const Reading<double> reading = readFraction(text, fractionName(input.kind));
        problem = reading.problem;
        arguments.m_numbers[i] = reading.value.value_or(0);
        break;
      }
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
        if (const std::optional<std::string_view> word = wordIn(text, wordsOf(input.kind))) {
          arguments.m_texts[i] = *word;
        } else {
          problem = "not one of " + wordChoice(wordsOf(input.kind));
        }
        break;
      case InputKind::column:
        // Only a blank text is rejected here, and the name or number is not resolved.
        if (trimmed(text).empty()) problem = "not a column's name or number";
        break;
      case InputKind::columns:
        if (trimmed(text).empty()) problem = "no column named (names or numbers, separated by commas)";
        break;
      // The table is the command's to read: its problems name rows and columns.
      case InputKind::table:
      // Table, pair and flag inputs are not checked here.
      case InputKind::pair:
      case InputKind::flag:
        break;
    }
    if (!problem.empty()) {
      Problem reported = problemOf(std::string(input.name), std::move(problem));
      // Marks the problem as one found while reading the texts.
      reported.reading = true;
      problems.push_back(std::move(reported));
    }
  }
  return problems.size() == before;
}

bool Command::appendConvertedText(std::string& out, std::string_view value) const {
  // Returns false when the command has no converter, when the value is not a decimal, or when the
  // converter itself returns false.
  if (m_convertText == nullptr) return false;
  const std::optional<Decimal> decimal = decimalValueIn(value);
  return decimal && m_convertText(out, decimal->value);
}

Outcome Command::convert(std::string_view value) const {
  if (const std::optional<Decimal> decimal = decimalValueIn(value)) return m_convert(*this, *decimal);
  Outcome outcome;
  // A non-decimal value is reported against the first input, so a converting command needs at
  // least one input.
  outcome.problems.push_back(Problem{std::string(inputs.front().name), "not a decimal number", true, true, false});
  return outcome;
}

std::vector<Problem> Command::check(const Texts& texts) const {
  Arguments arguments(*this, texts);
  std::vector<Problem> problems;
  // read()'s result is not needed here: the problems it appends are the answer.
  read(arguments, problems);
  return problems;
}

Outcome Command::compute(const Texts& texts, bool pictured) const {
  // Converting commands skip read() and use only the first text, which is empty when absent.
  if (m_convert != nullptr) return convert(texts[0].value_or(""));
  Arguments arguments(*this, texts, pictured);
  Outcome outcome;
  // On a reading problem, the outcome holds only the problems.
  if (!read(arguments, outcome.problems)) return outcome;
  return m_compute(arguments);
}

std::unique_ptr<Accumulator> Command::start(const Texts& texts, std::vector<Problem>& problems) const {
  Arguments arguments(*this, texts);
  // Reading problems go into the caller's vector and yield null. m_start also receives that
  // vector.
  if (!read(arguments, problems)) return nullptr;
  return m_start(arguments, problems);
}

std::unique_ptr<TableStream> Command::stream(const Texts& texts) const {
  // Returns null when there is no stream callback or when any input fails to read, and those
  // problems are discarded.
  if (m_stream == nullptr) return nullptr;
  Arguments arguments(*this, texts);
  std::vector<Problem> problems;
  if (!read(arguments, problems)) return nullptr;
  return m_stream(arguments);
}

std::string_view wordsOf(InputKind kind) {
  switch (kind) {
    case InputKind::alternative:
      return AlternativeWords;
    case InputKind::averageMethod:
      return AverageMethodWords;
    case InputKind::powerMethod:
      return PowerMethodWords;
    case InputKind::correlationMethod:
      return CorrelationMethodWords;
    case InputKind::decimalSeparator:
      return DecimalSeparatorWords;
    case InputKind::compareMethod:
      return CompareMethodWords;
    case InputKind::dependentMethod:
      return DependentMethodWords;
    case InputKind::metaTest:
      return MetaTestWords;
    case InputKind::modelMethod:
      return ModelMethodWords;
    case InputKind::tau2Model:
      return Tau2ModelWords;
    default:
      // Kinds without word lists get an empty view, so keptWord finds nothing for them.
      return {};
  }
}

// Appends the given columns separated by single spaces, with nothing before the first, each in its
// own column's style.
void appendColumns(std::string& out, const Record& record, std::initializer_list<ColumnIndex> columns) {
  bool first = true;
  for (const ColumnIndex column : columns) {
    if (!first) out += ' ';
    first = false;
    appendText(out, record[column], record.columns()[column.at].style);
  }
}

}  // namespace statistics
