#include "statistics/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "statistics/apa.h"
#include "statistics/readers.h"

namespace statistics {

namespace {

using conversion::Calculation;
using conversion::Field;

// ---- The named results of each command ----

constexpr Column R2zColumns[] = {{"r", Style::rMask}, {"z", Style::zMask}};
constexpr Column Z2rColumns[] = {{"z", Style::zMask}, {"r", Style::rMask}};
constexpr Column CiColumns[] = {
    {"r", Style::rMask}, {"n", Style::count}, {"level", Style::p}, {"lower", Style::rMask}, {"upper", Style::rMask}};
constexpr Column TestColumns[] = {{"r", Style::rMask},     {"n", Style::count},   {"rho0", Style::rMask},
                                  {"alternative", Style::word}, {"df", Style::count},  {"t", Style::zMask},
                                  {"z", Style::zMask},     {"p", Style::p},       {"level", Style::p},
                                  {"lower", Style::rMask}, {"upper", Style::rMask}};
constexpr Column CompareColumns[] = {{"r1", Style::rMask},    {"n1", Style::count},         {"r2", Style::rMask},
                                     {"n2", Style::count},    {"z", Style::zMask},          {"p", Style::p},
                                     {"difference", Style::rMask}, {"level", Style::p},     {"lower", Style::rMask},
                                     {"upper", Style::rMask}};
constexpr Column DependentColumns[] = {
    {"n", Style::count},     {"r12", Style::rMask},  {"r13", Style::rMask},        {"r23", Style::rMask},
    {"r34", Style::rMask},   {"r14", Style::rMask},  {"r24", Style::rMask},        {"alternative", Style::word},
    {"t", Style::zMask},     {"df", Style::count},   {"z", Style::zMask},          {"p", Style::p},
    {"difference", Style::rMask}, {"level", Style::p}, {"lower", Style::rMask},    {"upper", Style::rMask}};
constexpr Column AverageColumns[] = {
    {"k", Style::count},         {"n", Style::count},         {"r", Style::rMask},      {"level", Style::p},
    {"lower", Style::rMask},     {"upper", Style::rMask},     {"se", Style::zMask},     {"z", Style::zMask},
    {"p", Style::p},             {"q", Style::zMask},         {"df", Style::count},     {"p_q", Style::p},
    {"i2", Style::zMask},        {"h2", Style::zMask},        {"tau2", Style::zMask},   {"tau", Style::zMask},
    {"pi_lower", Style::rMask},  {"pi_upper", Style::rMask},  {"method", Style::word}};
constexpr Column PowerColumns[] = {{"r", Style::rMask},           {"n", Style::count},      {"alpha", Style::p},
                                   {"alternative", Style::word}, {"method", Style::word}, {"power", Style::p}};
constexpr Column SampleSizeColumns[] = {{"r", Style::rMask},      {"alpha", Style::p},     {"alternative", Style::word},
                                        {"target", Style::p},     {"method", Style::word}, {"n", Style::count},
                                        {"power", Style::p}};

// ---- Words ----

constexpr std::string_view AlternativeWords = "two-sided less greater";
constexpr std::string_view AverageMethodWords = "fixed DL REML";
constexpr std::string_view PowerMethodWords = "exact approx";

Alternative alternativeOf(std::string_view word) {
  if (word == "less") return Alternative::less;
  if (word == "greater") return Alternative::greater;
  return Alternative::twoSided;
}

// The word as the table keeps it, so that a record's word outlives the text
// it was read from.
std::string_view keptWord(std::string_view word, std::string_view words) {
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

constexpr char NotOneSample[] = "the correlations cannot come from one sample: their matrix is not positive definite";
constexpr char TotalTooLarge[] = "the total N is too large";

Problem problemOf(std::string input, std::string message, bool quoted = true) {
  return Problem{std::move(input), std::move(message), quoted, false, false};
}

// ---- The window's conversions ----

// The text Calculate writes into a field, if it writes one.
const std::string* writtenInto(const Calculation& calculation, Field field) {
  for (std::size_t i = 0; i < calculation.writeCount; ++i) {
    if (calculation.writes[i].field == field) return &calculation.writes[i].text;
  }
  return nullptr;
}

const std::string RangeMessage(conversion::RangeMessage);

// The record of a value Calculate comes to one write for (AppendCalculatedZ,
// AppendCalculatedR): the value read, and the window's text with its value.
Outcome quickConversion(const Command& command, double value, const std::string& text) {
  Outcome outcome;
  Record& record = outcome.record.emplace(command.columns);
  record.setAt(0, Value::number(value));
  record.setAt(1, Value::windowNumber(conversion::ValOfFormatted(text), text));
  return outcome;
}

// Calculate with the value typed into the r field, the z field empty. The
// columns are r, z. (These two run once for every line of a long column:
// they reach their values by place, not by name.)
Outcome convertR(const Command& command, const Decimal& decimal) {
  if (std::string text; conversion::AppendCalculatedZ(text, decimal.value)) {
    return quickConversion(command, decimal.value, text);
  }
  const Calculation calculation = conversion::Calculate(decimal.text, "");
  const std::string* const z = writtenInto(calculation, Field::z);
  Outcome outcome;
  if (z == nullptr) {
    // Not converted: |r| below .000001, 0 included, is below what the window
    // converts, and the window's own message would call it out of -1 to +1.
    const double r = calculation.rRead;
    outcome.problems.push_back(problemOf(
        "", r >= 1 || r <= -1 ? RangeMessage : "not converted: |r| is below .000001, the smallest the window converts",
        false));
    return outcome;
  }
  Record& record = outcome.record.emplace(command.columns);
  record.setAt(0, Value::number(calculation.rRead));
  record.setAt(1, Value::windowNumber(calculation.z, *z));
  if (calculation.rangeMessage) {
    outcome.problems.push_back(
        problemOf("", "converted, but |r| is above .999999, where the window shows \"" + RangeMessage + "\"", false));
  }
  return outcome;
}

// The same with the value typed into the z field. The columns are z, r.
Outcome convertZ(const Command& command, const Decimal& decimal) {
  if (std::string text; conversion::AppendCalculatedR(text, decimal.value)) {
    return quickConversion(command, decimal.value, text);
  }
  const Calculation calculation = conversion::Calculate("", decimal.text);
  const std::string* const r = writtenInto(calculation, Field::r);
  Outcome outcome;
  if (r == nullptr) {
    outcome.problems.push_back(
        problemOf("", "not converted: |z| is above 6.10303, the largest the window converts", false));
    return outcome;
  }
  Record& record = outcome.record.emplace(command.columns);
  record.setAt(0, Value::number(calculation.z));
  // The r the window shows: its text's value, six decimals.
  record.setAt(1, Value::windowNumber(conversion::Val(*r), *r));
  if (calculation.rangeMessage) {
    outcome.problems.push_back(
        problemOf("", "converted, but |r| is below .000001, where the window shows \"" + RangeMessage + "\"", false));
  }
  return outcome;
}

// ---- Intervals and tests ----

void setInterval(Record& record, double level, const Interval& interval) {
  record.set("level", Value::number(level));
  record.set("lower", Value::number(interval.lower));
  record.set("upper", Value::number(interval.upper));
}

Outcome interval(const Command& command, const Arguments& arguments) {
  const Sample sample{arguments.number("R"), arguments.count("N")};
  Record record(command.columns);
  record.set("r", Value::number(sample.r));
  record.set("n", Value::count(sample.n));
  setInterval(record, arguments.number("--level"), correlationInterval(sample, arguments.number("--level")));
  return {record, {}};
}

Outcome testOne(const Command& command, const Arguments& arguments) {
  const Sample sample{arguments.number("R"), arguments.count("N")};
  const double rho0 = arguments.number("--rho0");
  const std::string_view alternative = keptWord(arguments.text("--alternative"), AlternativeWords);
  if (rho0 != 0 && sample.n <= 3) {
    Problem problem = problemOf("N", "not an integer above 3 (the test of rho0 other than 0 needs N - 3 > 0)");
    problem.reading = true;
    return {std::nullopt, {problem}};
  }
  Record record(command.columns);
  record.set("r", Value::number(sample.r));
  record.set("n", Value::count(sample.n));
  record.set("rho0", Value::number(rho0));
  record.set("alternative", Value::word(alternative));
  if (rho0 == 0) {
    const TTest test = testZeroCorrelation(sample, alternativeOf(alternative));
    record.set("df", Value::count(test.df));
    record.set("t", Value::number(test.t));
    record.set("p", Value::number(test.p));
  } else {
    const ZTest test = testCorrelation(sample, rho0, alternativeOf(alternative));
    record.set("z", Value::number(test.z));
    record.set("p", Value::number(test.p));
  }
  // The interval needs N - 3 > 0; the t test alone is defined from 3 pairs.
  if (sample.n > 3) setInterval(record, arguments.number("--level"), correlationInterval(sample, arguments.number("--level")));
  return {record, {}};
}

Outcome compareTwo(const Command& command, const Arguments& arguments) {
  const Sample first{arguments.number("R1"), arguments.count("N1")};
  const Sample second{arguments.number("R2"), arguments.count("N2")};
  const double level = arguments.number("--level");
  const Comparison comparison = compareCorrelations(first, second, level);
  Record record(command.columns);
  record.set("r1", Value::number(first.r));
  record.set("n1", Value::count(first.n));
  record.set("r2", Value::number(second.r));
  record.set("n2", Value::count(second.n));
  record.set("z", Value::number(comparison.z));
  record.set("p", Value::number(comparison.p));
  record.set("difference", Value::number(comparison.difference));
  setInterval(record, level, comparison.interval);
  return {record, {}};
}

constexpr std::string_view SharingNames[] = {"--r12", "--r13", "--r23"};
constexpr std::string_view SeparateNames[] = {"--r12", "--r34", "--r13", "--r14", "--r23", "--r24"};

Outcome dependentTwo(const Command& command, const Arguments& arguments) {
  const bool shared = !arguments.given("--r34") && !arguments.given("--r14") && !arguments.given("--r24");
  std::string missing;
  for (const std::string_view name : shared ? std::span<const std::string_view>(SharingNames)
                                            : std::span<const std::string_view>(SeparateNames)) {
    if (arguments.given(name)) continue;
    if (!missing.empty()) missing += ' ';
    missing += name;
  }
  if (!missing.empty()) {
    Problem problem = problemOf("", "missing " + missing +
                                        (shared ? " for r12 against r13 (sharing variable 1)"
                                                : " for r12 against r34 (no variable shared)"),
                                false);
    problem.usage = true;
    return {std::nullopt, {problem}};
  }
  const std::int64_t n = arguments.count("N");
  const double level = arguments.number("--level");
  const std::string_view alternative = keptWord(arguments.text("--alternative"), AlternativeWords);
  const auto r = [&](std::string_view name) { return arguments.number(name); };
  Record record(command.columns);
  record.set("n", Value::count(n));
  record.set("alternative", Value::word(alternative));
  for (const std::string_view name : shared ? std::span<const std::string_view>(SharingNames)
                                            : std::span<const std::string_view>(SeparateNames)) {
    record.set(name.substr(2), Value::number(r(name)));
  }
  const double first = r("--r12");
  const double second = shared ? r("--r13") : r("--r34");
  double correlation = 0;
  if (shared) {
    const std::optional<TTest> test = williamsT(first, second, r("--r23"), n, alternativeOf(alternative));
    if (!test) return {std::nullopt, {problemOf("--r12 --r13 --r23", NotOneSample, false)}};
    record.set("t", Value::number(test->t));
    record.set("df", Value::count(test->df));
    record.set("p", Value::number(test->p));
    correlation = overlappingCorrelation(first, second, r("--r23"));
  } else {
    const FourVariables four{first, second, r("--r13"), r("--r14"), r("--r23"), r("--r24")};
    const std::optional<ZTest> test = steigerZ(four, n, alternativeOf(alternative));
    if (!test) return {std::nullopt, {problemOf("--r12 --r34 --r13 --r14 --r23 --r24", NotOneSample, false)}};
    record.set("z", Value::number(test->z));
    record.set("p", Value::number(test->p));
    correlation = nonOverlappingCorrelation(four);
  }
  record.set("difference", Value::number(first - second));
  setInterval(record, level,
              differenceInterval(first, correlationInterval({first, n}, level), second,
                                 correlationInterval({second, n}, level), correlation));
  return {record, {}};
}

// ---- Averages ----

// Adds n to a total unless the total would leave std::int64_t.
bool addToTotal(std::int64_t& total, std::int64_t n) {
  if (total > std::numeric_limits<std::int64_t>::max() - n) return false;
  total += n;
  return true;
}

class Average : public Accumulator {
 public:
  Average(const Command& command, AverageMethod method, double level)
      : m_command(command), m_method(method), m_level(level) {}

  std::optional<Problem> add(Sample sample) override {
    if (!addToTotal(m_totalN, sample.n)) return problemOf("R:N", TotalTooLarge, false);
    if (m_method == AverageMethod::fixed) {
      m_sums.add(sample);
    } else {
      m_samples.push_back(sample);
    }
    ++m_count;
    return std::nullopt;
  }

  std::int64_t count() const override { return m_count; }

  Outcome result() const override {
    if (m_count == 0) return {std::nullopt, {problemOf("", "no samples to average", false)}};
    if (m_method != AverageMethod::fixed && m_count < 2) {
      return {std::nullopt, {problemOf("", "the random-effects average needs at least two pairs", false)}};
    }
    const MetaAnalysis average =
        m_method == AverageMethod::fixed ? fixedEffectAverage(m_sums, m_level) : randomEffectsAverage(m_samples, m_method, m_level);
    Record record(m_command.columns);
    record.set("k", Value::count(average.k));
    record.set("n", Value::count(average.totalN));
    record.set("r", Value::number(average.r));
    setInterval(record, m_level, average.interval);
    record.set("se", Value::number(average.se));
    record.set("z", Value::number(average.z));
    record.set("p", Value::number(average.p));
    record.set("q", Value::number(average.q));
    record.set("df", Value::count(average.df));
    record.set("p_q", Value::optional(average.pQ));
    record.set("i2", Value::optional(average.iSquared));
    record.set("h2", Value::optional(average.hSquared));
    record.set("tau2", Value::optional(average.tauSquared));
    record.set("tau", Value::optional(average.tau));
    if (average.prediction) {
      record.set("pi_lower", Value::number(average.prediction->lower));
      record.set("pi_upper", Value::number(average.prediction->upper));
    }
    record.set("method", Value::word(keptWord(m_method == AverageMethod::fixed            ? "fixed"
                                              : m_method == AverageMethod::dersimonianLaird ? "DL"
                                                                                            : "REML",
                                              AverageMethodWords)));
    return {record, {}};
  }

 private:
  const Command& m_command;
  AverageMethod m_method;
  double m_level;
  StudySums m_sums;
  std::vector<Sample> m_samples;
  std::int64_t m_count = 0;
  std::int64_t m_totalN = 0;
};

std::unique_ptr<Accumulator> startAverage(const Command& command, const Arguments& arguments) {
  std::string_view method = arguments.given("--method") ? arguments.text("--method") : "fixed";
  if (arguments.given("--random") && !arguments.given("--method")) method = "DL";
  const AverageMethod chosen = method == "REML" ? AverageMethod::reml
                               : method == "DL" ? AverageMethod::dersimonianLaird
                                                : AverageMethod::fixed;
  return std::make_unique<Average>(command, chosen, arguments.number("--level"));
}

// ---- Power ----

PowerMethod powerMethodOf(std::string_view word) { return word == "approx" ? PowerMethod::approximate : PowerMethod::exact; }

Outcome powerOf(const Command& command, const Arguments& arguments) {
  const double r = arguments.number("R");
  const std::int64_t n = arguments.count("N");
  const double alpha = arguments.number("--alpha");
  const std::string_view alternative = keptWord(arguments.text("--alternative"), AlternativeWords);
  const std::string_view method = keptWord(arguments.text("--method"), PowerMethodWords);
  Record record(command.columns);
  record.set("r", Value::number(r));
  record.set("n", Value::count(n));
  record.set("alpha", Value::number(alpha));
  record.set("alternative", Value::word(alternative));
  record.set("method", Value::word(method));
  record.set("power", Value::number(power(r, n, alpha, alternativeOf(alternative), powerMethodOf(method))));
  return {record, {}};
}

std::string decimal(std::uint64_t value) { return apa::integer(static_cast<std::int64_t>(value)); }

Outcome sampleSizeOf(const Command& command, const Arguments& arguments) {
  const double r = arguments.number("R");
  const double alpha = arguments.number("--alpha");
  const double target = arguments.number("--power");
  const std::string_view alternative = keptWord(arguments.text("--alternative"), AlternativeWords);
  const std::string_view method = keptWord(arguments.text("--method"), PowerMethodWords);
  const std::optional<SampleSize> size =
      sampleSizeFor(r, target, alpha, alternativeOf(alternative), powerMethodOf(method));
  if (!size) {
    return {std::nullopt,
            {problemOf("R", "no N up to " + decimal(static_cast<std::uint64_t>(LargestSampleSizeSought)) +
                                " reaches the power")}};
  }
  Record record(command.columns);
  record.set("r", Value::number(r));
  record.set("alpha", Value::number(alpha));
  record.set("alternative", Value::word(alternative));
  record.set("target", Value::number(target));
  record.set("method", Value::word(method));
  record.set("n", Value::count(size->n));
  record.set("power", Value::number(size->power));
  return {record, {}};
}

// ---- The text form: the columns quenmar-cli has always printed ----

void joined(std::string& line, const Record& record, std::initializer_list<std::string_view> names) {
  bool first = true;
  for (const std::string_view name : names) {
    if (!first) line += ' ';
    first = false;
    for (std::size_t i = 0; i < record.columns().size(); ++i) {
      if (record.columns()[i].name == name) statistics::appendText(line, record.at(i), record.columns()[i].style);
    }
  }
}

// The window's own text of the converted value, the second column.
void convertedText(std::string& line, const Record& record) { line += record.at(1).windowText(); }
void ciText(std::string& line, const Record& record) { joined(line, record, {"lower", "upper"}); }
void testText(std::string& line, const Record& record) {
  if (record["t"].missing()) {
    joined(line, record, {"z", "p"});
  } else {
    joined(line, record, {"t", "df", "p"});
  }
}
void compareText(std::string& line, const Record& record) { joined(line, record, {"z", "p"}); }
void averageText(std::string& line, const Record& record) {
  if (record["method"].word() == "fixed") {
    joined(line, record, {"r", "lower", "upper", "n"});
  } else {
    joined(line, record, {"r", "lower", "upper", "n", "q", "df", "p_q", "i2", "tau2"});
  }
}
void powerText(std::string& line, const Record& record) { joined(line, record, {"power"}); }
void sampleSizeText(std::string& line, const Record& record) { joined(line, record, {"n", "power"}); }

// ---- The sentence a paper prints ----

std::string ci(const Record& record, std::string (*number)(double)) {
  if (record["lower"].missing()) return "";
  return ", " + apa::percent(record["level"].number()) + "% CI [" + number(record["lower"].number()) + ", " +
         number(record["upper"].number()) + "]";
}

std::string pWithSide(const Record& record) {
  std::string text = apa::p(record["p"].number());
  if (record["alternative"].word() != "two-sided") text += ", one-tailed";
  return text;
}

std::string r2zApaSentence(const Record& record) { return "z = " + apa::statistic(record["z"].number()); }
std::string z2rApaSentence(const Record& record) { return "r = " + apa::bounded(record["r"].number()); }

// "r(48) = .50", or "r1(98) = .50" for the column r1.
std::string correlationWithDf(const Record& record, std::string_view r = "r", std::string_view n = "n") {
  return std::string(r) + "(" + apa::integer(record[n].count() - 2) + ") = " + apa::bounded(record[r].number());
}

std::string ciApaSentence(const Record& record) { return correlationWithDf(record) + ci(record, apa::bounded); }

std::string testApaSentence(const Record& record) {
  std::string text = correlationWithDf(record) + ci(record, apa::bounded) + ", ";
  if (record["t"].missing()) {
    text += "test of \u03c1 = " + apa::bounded(record["rho0"].number()) + ": z = " + apa::statistic(record["z"].number()) + ", ";
  }
  return text + pWithSide(record);
}

std::string compareApaSentence(const Record& record) {
  return correlationWithDf(record, "r1", "n1") + ", " + correlationWithDf(record, "r2", "n2") +
         ", difference = " + apa::statistic(record["difference"].number()) + ci(record, apa::statistic) +
         ", z = " + apa::statistic(record["z"].number()) + ", " + apa::p(record["p"].number());
}

std::string dependentApaSentence(const Record& record) {
  const bool shared = record["r34"].missing();
  std::string text = "r12 = " + apa::bounded(record["r12"].number()) + ", " + (shared ? "r13" : "r34") + " = " +
                     apa::bounded(record[shared ? "r13" : "r34"].number()) + ", difference = " +
                     apa::statistic(record["difference"].number()) + ci(record, apa::statistic) + ", ";
  if (shared) {
    text += "t(" + apa::integer(record["df"].count()) + ") = " + apa::statistic(record["t"].number());
  } else {
    text += "z = " + apa::statistic(record["z"].number());
  }
  return text + ", " + pWithSide(record);
}

std::string averageApaSentence(const Record& record) {
  std::string text = "r = " + apa::bounded(record["r"].number()) + ci(record, apa::bounded) +
                     ", z = " + apa::statistic(record["z"].number()) + ", " + apa::p(record["p"].number()) +
                     ", k = " + apa::integer(record["k"].count()) + ", N = " + apa::integer(record["n"].count());
  if (!record["p_q"].missing()) {
    text += ", Q(" + apa::integer(record["df"].count()) + ") = " + apa::statistic(record["q"].number()) + ", " +
            apa::p(record["p_q"].number()) + ", I\u00b2 = " + apa::statistic(record["i2"].number()) + "%";
  }
  if (!record["tau2"].missing()) text += ", \u03c4\u00b2 = " + apa::statistic(record["tau2"].number());
  if (!record["pi_lower"].missing()) {
    text += ", " + apa::percent(record["level"].number()) + "% PI [" + apa::bounded(record["pi_lower"].number()) +
            ", " + apa::bounded(record["pi_upper"].number()) + "]";
  }
  return text;
}

std::string powerClause(const Record& record) {
  std::string text = "to detect \u03c1 = " + apa::bounded(record["r"].number()) + " at \u03b1 = " +
                     apa::shortest(record["alpha"].number()) + " (";
  text += record["alternative"].word() == "two-sided" ? "two-sided" : "one-sided";
  text += record["method"].word() == "exact" ? ", exact)" : ", Fisher z approximation)";
  return text;
}

std::string powerApaSentence(const Record& record) {
  return "N = " + apa::integer(record["n"].count()) + " gives a power of " + apa::bounded(record["power"].number()) +
         " " + powerClause(record);
}

std::string sampleSizeApaSentence(const Record& record) { return powerApaSentence(record); }

// The sentences, appended.
template <std::string (*Sentence)(const Record&)>
void appended(std::string& line, const Record& record) {
  line += Sentence(record);
}

// ---- The table ----

std::vector<Command> makeCommands() {
  std::vector<Command> list;
  const auto add = [&](Command command, Command::ComputeFunction compute, Command::WriteFunction text,
                       Command::WriteFunction apaSentence) {
    command.m_compute = compute;
    command.m_text = text;
    command.m_apa = apaSentence;
    list.push_back(std::move(command));
    return &list.back();
  };
  const auto addConversion = [&](Command command, Command::ConvertFunction convert,
                                 Command::ConvertTextFunction convertText, Command::WriteFunction apaSentence) {
    command.m_convert = convert;
    command.m_convertText = convertText;
    command.m_text = convertedText;
    command.m_apa = apaSentence;
    list.push_back(std::move(command));
  };
  const Input level{"--level", InputKind::level, "Confidence level, between 0 and 1", "0.95", "L"};
  const Input alternative{"--alternative", InputKind::alternative, "The alternative: two-sided, less or greater",
                          "two-sided", "H1"};
  const Input alpha{"--alpha", InputKind::alpha, "Level of the test of rho = 0, between 0 and 1", "0.05", "A"};
  const Input powerMethod{"--method", InputKind::powerMethod,
                          "exact (the distribution of r) or approx (Fisher's z, as in the power tables)", "exact",
                          "M"};

  Command r2z;
  r2z.name = "r2z";
  r2z.summary = "Convert correlations r to Fisher's z, as the window does";
  r2z.details =
      "Writes each z like +0.549306. Without values, converts each line of standard input and writes one line "
      "for each line read, an empty one where there is no result. As in the window, |r| below .000001 (0 "
      "included) is not converted, and above .999999 the z comes with a message.";
  r2z.shape = Shape::values;
  r2z.inputs = {{"R", InputKind::decimal, "Correlations, decimal numbers like 0.5 or -.3"}};
  r2z.columns = R2zColumns;
  r2z.lineInputs = {"R"};
  addConversion(r2z, convertR, conversion::AppendCalculatedZ, appended<r2zApaSentence>);

  Command z2r;
  z2r.name = "z2r";
  z2r.summary = "Convert Fisher's z to correlations r, as the window does";
  z2r.details =
      "Writes each r like +.500000. Without values, converts each line of standard input and writes one line "
      "for each line read, an empty one where there is no result. As in the window, |z| above 6.10303 is not "
      "converted.";
  z2r.shape = Shape::values;
  z2r.inputs = {{"Z", InputKind::decimal, "Fisher's z values, decimal numbers like 0.549306"}};
  z2r.columns = Z2rColumns;
  z2r.lineInputs = {"Z"};
  addConversion(z2r, convertZ, conversion::AppendCalculatedR, appended<z2rApaSentence>);

  Command ciCommand;
  ciCommand.name = "ci";
  ciCommand.summary = "Confidence interval for a correlation";
  ciCommand.details =
      "tanh(atanh(R) -/+ q / sqrt(N - 3)), q the two-sided normal quantile for the level. Prints the lower and "
      "the upper r.";
  ciCommand.shape = Shape::single;
  ciCommand.inputs = {{"R", InputKind::correlation, "The sample correlation, between -1 and 1"},
                      {"N", InputKind::sampleSize, "Its number of pairs, above 3"},
                      level};
  ciCommand.columns = CiColumns;
  add(ciCommand, interval, ciText, appended<ciApaSentence>);

  Command compare;
  compare.name = "compare";
  compare.summary = "Test of two independent correlations";
  compare.details =
      "z = (atanh(R1) - atanh(R2)) / sqrt(1/(N1 - 3) + 1/(N2 - 3)). Prints z and its two-sided p with six "
      "decimals, or <.000001 for a smaller p. The difference R1 - R2 comes with Zou's (2007) confidence "
      "interval.";
  compare.shape = Shape::single;
  compare.inputs = {{"R1", InputKind::correlation, "The first correlation"},
                    {"N1", InputKind::sampleSize, "Its number of pairs, above 3"},
                    {"R2", InputKind::correlation, "The second correlation"},
                    {"N2", InputKind::sampleSize, "Its number of pairs, above 3"},
                    level};
  compare.columns = CompareColumns;
  add(compare, compareTwo, compareText, appended<compareApaSentence>);

  Command average;
  average.name = "average";
  average.summary = "Fixed-effect or random-effects average of correlations";
  average.details =
      "The fixed-effect average: the mean of the z of each correlation weighted by N - 3, with the confidence "
      "interval from the standard error 1 / sqrt(sum of (N - 3)). Prints the mean r, the lower and the upper r, "
      "and the total N. With --random (or --method DL), the random-effects average by the DerSimonian-Laird "
      "estimator on z; --method REML estimates tau^2 by restricted maximum likelihood instead. A random-effects "
      "average prints the heterogeneity after the total N: Q, its df, its p (chi-square), I^2 in percent and "
      "tau^2; its other forms add the prediction interval of a new sample's r. Without R:N arguments, reads "
      "one \"R N\" pair per line of standard input; empty lines are skipped.";
  average.shape = Shape::aggregate;
  average.inputs = {{"R:N", InputKind::pair, "A correlation and its number of pairs, like 0.5:50"},
                    {"--random", InputKind::flag, "The random-effects average (DerSimonian-Laird)"},
                    {"--method", InputKind::averageMethod, "fixed, DL or REML (fixed, or DL with --random)", "", "M"},
                    level};
  average.columns = AverageColumns;
  average.lineInputs = {"R", "N"};
  add(average, nullptr, averageText, appended<averageApaSentence>)->m_start = startAverage;

  Command test;
  test.name = "test";
  test.summary = "Test of one correlation";
  test.details =
      "With rho0 = 0, the t test: t = R sqrt(N - 2) / sqrt(1 - R^2) with N - 2 degrees of freedom; prints t, df "
      "and p. With another rho0, Fisher's z test: z = (atanh(R) - atanh(rho0)) sqrt(N - 3); prints z and p. "
      "A p below .000001 is written <.000001. The other forms add the confidence interval of R at --level. "
      "Without R and N, tests the \"R N\" pair of each line of standard input and writes one line for each "
      "line read, an empty one where there is no result.";
  test.shape = Shape::lines;
  test.inputs = {{"R", InputKind::correlation, "The sample correlation, between -1 and 1"},
                 {"N", InputKind::smallSample, "Its number of pairs, above 2"},
                 {"--rho0", InputKind::correlation, "The correlation of the null hypothesis", "0", "R0"},
                 alternative,
                 level};
  test.columns = TestColumns;
  test.lineInputs = {"R", "N"};
  add(test, testOne, testText, appended<testApaSentence>);

  Command dependent;
  dependent.name = "dependent";
  dependent.summary = "Test of two correlations measured on the same people";
  dependent.details =
      "Sharing variable 1 (--r12 --r13 --r23): r12 against r13 by Williams' t as recommended by Steiger (1980), "
      "N - 3 degrees of freedom; prints t, df and p. No variable shared (--r12 --r34 --r13 --r14 --r23 --r24): "
      "r12 against r34 by Steiger's (1980) z with the pooled correlation; prints z and p. Each rXY is the "
      "correlation of variables X and Y. The other forms add the difference with Zou's (2007) confidence "
      "interval.";
  dependent.shape = Shape::single;
  dependent.inputs = {{"N", InputKind::sampleSize, "The number of people, above 3"},
                      {"--r12", InputKind::correlation, "Correlation of variables 1 and 2, the first one compared", "", "R"},
                      {"--r13", InputKind::correlation, "Of 1 and 3: the second one compared when variable 1 is shared",
                       "", "R"},
                      {"--r23", InputKind::correlation, "Of 2 and 3", "", "R"},
                      {"--r34", InputKind::correlation, "Of 3 and 4: the second one compared when no variable is shared",
                       "", "R"},
                      {"--r14", InputKind::correlation, "Of 1 and 4 (no variable shared)", "", "R"},
                      {"--r24", InputKind::correlation, "Of 2 and 4 (no variable shared)", "", "R"},
                      alternative,
                      level};
  dependent.columns = DependentColumns;
  add(dependent, dependentTwo, testText, appended<dependentApaSentence>);

  Command powerCommand;
  powerCommand.name = "power";
  powerCommand.summary = "Power of the test of a correlation";
  powerCommand.details =
      "The power of the test of rho = 0 at level alpha (two-sided, or one-sided with --alternative) when the "
      "true correlation is R, with N pairs: by default exact, from the distribution of the sample r under "
      "bivariate normality; --method approx gives the standard power tables' approximation by Fisher's z. "
      "Without R and N, answers the \"R N\" pair of each line of standard input, one line for each line read.";
  powerCommand.shape = Shape::lines;
  powerCommand.inputs = {{"R", InputKind::correlation, "The true correlation, between -1 and 1"},
                         {"N", InputKind::sampleSize, "The number of pairs, above 3"},
                         alpha,
                         alternative,
                         powerMethod};
  powerCommand.columns = PowerColumns;
  powerCommand.lineInputs = {"R", "N"};
  add(powerCommand, powerOf, powerText, appended<powerApaSentence>);

  Command n;
  n.name = "n";
  n.summary = "Smallest number of pairs that reaches a power";
  n.details =
      "The smallest N whose power (as the power command computes it) reaches the target, and that power. "
      "Without R, answers the correlation on each line of standard input, one line for each line read.";
  n.shape = Shape::lines;
  n.inputs = {{"R", InputKind::correlation, "The true correlation, between -1 and 1"},
              {"--power", InputKind::power, "The power to reach, between 0 and 1", "0.80", "P"},
              alpha,
              alternative,
              powerMethod};
  n.columns = SampleSizeColumns;
  n.lineInputs = {"R"};
  add(n, sampleSizeOf, sampleSizeText, appended<sampleSizeApaSentence>);
  return list;
}

}  // namespace

// ---- Arguments ----

bool Arguments::given(std::string_view input) const {
  const std::optional<std::size_t> index = m_command.inputIndex(input);
  return index && m_texts[*index].has_value();
}

std::string_view Arguments::text(std::size_t input) const {
  if (m_texts[input]) return *m_texts[input];
  return m_command.inputs[input].defaultText;
}

std::string_view Arguments::text(std::string_view input) const {
  const std::optional<std::size_t> index = m_command.inputIndex(input);
  if (!index) throw std::logic_error("no input named " + std::string(input));
  if (m_texts[*index]) return *m_texts[*index];
  return m_command.inputs[*index].defaultText;
}

double Arguments::number(std::string_view input) const {
  const std::optional<std::size_t> index = m_command.inputIndex(input);
  if (!index) throw std::logic_error("no input named " + std::string(input));
  return m_numbers[*index];
}

std::int64_t Arguments::count(std::string_view input) const {
  const std::optional<std::size_t> index = m_command.inputIndex(input);
  if (!index) throw std::logic_error("no input named " + std::string(input));
  return m_counts[*index];
}

// ---- Command ----

std::optional<std::size_t> Command::inputIndex(std::string_view inputName) const {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name == inputName) return i;
  }
  return std::nullopt;
}

bool Command::read(Arguments& arguments, std::vector<Problem>& problems) const {
  const std::size_t before = problems.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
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
        const Reading<std::int64_t> reading = readSampleSize(text, input.kind == InputKind::smallSample ? 2 : 3);
        problem = reading.problem;
        arguments.m_counts[i] = reading.value.value_or(0);
        break;
      }
      case InputKind::level:
      case InputKind::alpha:
      case InputKind::power: {
        const Reading<double> reading = readFraction(text, input.kind == InputKind::level   ? "a level"
                                                           : input.kind == InputKind::alpha ? "an alpha"
                                                                                            : "a power");
        problem = reading.problem;
        arguments.m_numbers[i] = reading.value.value_or(0);
        break;
      }
      case InputKind::alternative:
      case InputKind::averageMethod:
      case InputKind::powerMethod:
        if (const std::optional<std::string_view> word = wordIn(text, wordsOf(input.kind))) {
          arguments.m_texts[i] = *word;
        } else {
          problem = "not one of " + wordChoice(wordsOf(input.kind));
        }
        break;
      case InputKind::pair:
      case InputKind::flag:
        break;
    }
    if (!problem.empty()) {
      Problem reported = problemOf(std::string(input.name), std::move(problem));
      reported.reading = true;
      problems.push_back(std::move(reported));
    }
  }
  return problems.size() == before;
}

bool Command::appendConvertedText(std::string& out, std::string_view value) const {
  if (m_convertText == nullptr) return false;
  const std::optional<Decimal> decimal = decimalValueIn(value);
  return decimal && m_convertText(out, decimal->value);
}

Outcome Command::convert(std::string_view value) const {
  if (const std::optional<Decimal> decimal = decimalValueIn(value)) return m_convert(*this, *decimal);
  Outcome outcome;
  outcome.problems.push_back(Problem{std::string(inputs.front().name), "not a decimal number", true, true, false});
  return outcome;
}

std::vector<Problem> Command::check(const Texts& texts) const {
  Arguments arguments(*this, texts);
  std::vector<Problem> problems;
  read(arguments, problems);
  return problems;
}

Outcome Command::compute(const Texts& texts) const {
  if (m_convert != nullptr) return convert(texts[0].value_or(""));
  Arguments arguments(*this, texts);
  Outcome outcome;
  if (!read(arguments, outcome.problems)) return outcome;
  return m_compute(*this, arguments);
}

std::unique_ptr<Accumulator> Command::start(const Texts& texts, std::vector<Problem>& problems) const {
  Arguments arguments(*this, texts);
  if (!read(arguments, problems)) return nullptr;
  if (arguments.given("--random") && arguments.given("--method") && arguments.text("--method") == "fixed") {
    Problem problem = problemOf("", "--random asks for a random-effects average, and --method fixed for none", false);
    problem.usage = true;
    problems.push_back(problem);
    return nullptr;
  }
  return m_start(*this, arguments);
}

const std::vector<Command>& commands() {
  static const std::vector<Command> table = makeCommands();
  return table;
}

const Command* commandNamed(std::string_view name) {
  for (const Command& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string_view wordsOf(InputKind kind) {
  switch (kind) {
    case InputKind::alternative:
      return AlternativeWords;
    case InputKind::averageMethod:
      return AverageMethodWords;
    case InputKind::powerMethod:
      return PowerMethodWords;
    default:
      return {};
  }
}

}  // namespace statistics
