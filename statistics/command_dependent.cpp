// dependent: the test of two correlations measured on the same people,
// sharing a variable or not.
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {
    {"N", InputKind::sampleSize, "The number of people, above 3"},
    {"--r12", InputKind::correlation, "Correlation of variables 1 and 2, the first one compared", "", "R"},
    {"--r13", InputKind::correlation, "Of 1 and 3: the second one compared when variable 1 is shared", "", "R"},
    {"--r23", InputKind::correlation, "Of 2 and 3", "", "R"},
    {"--r34", InputKind::correlation, "Of 3 and 4: the second one compared when no variable is shared", "", "R"},
    {"--r14", InputKind::correlation, "Of 1 and 4 (no variable shared)", "", "R"},
    {"--r24", InputKind::correlation, "Of 2 and 4 (no variable shared)", "", "R"},
    AlternativeInput,
    LevelInput};
constexpr InputIndex N = inputOf(Inputs, "N"), R12 = inputOf(Inputs, "--r12"), R13 = inputOf(Inputs, "--r13"),
                     R23 = inputOf(Inputs, "--r23"), R34 = inputOf(Inputs, "--r34"), R14 = inputOf(Inputs, "--r14"),
                     R24 = inputOf(Inputs, "--r24"), Side = inputOf(Inputs, "--alternative"),
                     Level = inputOf(Inputs, "--level");

constexpr InputIndex SharedInputs[] = {R12, R13, R23};
constexpr InputIndex SeparateInputs[] = {R12, R34, R13, R14, R23, R24};
// A line of standard input: N and the correlations of one design.
constexpr InputIndex SharedLine[] = {N, R12, R13, R23};
constexpr InputIndex SeparateLine[] = {N, R12, R34, R13, R14, R23, R24};
constexpr Design Designs[] = {{"shared", "Sharing variable 1: r12 against r13", SharedInputs, SharedLine},
                              {"separate", "No variable shared: r12 against r34", SeparateInputs, SeparateLine}};

constexpr Column Columns[] = {
    {"n", Style::count},          {"r12", Style::rMask}, {"r13", Style::rMask},   {"r23", Style::rMask},
    {"r34", Style::rMask},        {"r14", Style::rMask}, {"r24", Style::rMask},   {"alternative", Style::word},
    {"t", Style::zMask},          {"df", Style::count},  {"z", Style::zMask},     {"p", Style::p},
    {"difference", Style::rMask}, {"level", Style::p},   {"lower", Style::rMask}, {"upper", Style::rMask}};
constexpr ColumnIndex NColumn = columnOf(Columns, "n"), SideColumn = columnOf(Columns, "alternative"),
                      T = columnOf(Columns, "t"), Df = columnOf(Columns, "df"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), Difference = columnOf(Columns, "difference"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), R12Column = columnOf(Columns, "r12"),
                      R13Column = columnOf(Columns, "r13"), R34Column = columnOf(Columns, "r34");
// Each correlation's column, by the input it comes from.
constexpr std::pair<InputIndex, ColumnIndex> CorrelationColumns[] = {{R12, R12Column},
                                                                     {R13, R13Column},
                                                                     {R23, columnOf(Columns, "r23")},
                                                                     {R34, R34Column},
                                                                     {R14, columnOf(Columns, "r14")},
                                                                     {R24, columnOf(Columns, "r24")}};

constexpr char NotOneSample[] = "the correlations cannot come from one sample: their matrix is not positive definite";

// The inputs of the design, as a problem names them: "--r12 --r13 --r23".
std::string namesOf(const Design& design, bool onlyMissing, const Arguments& arguments) {
  std::string names;
  for (const InputIndex input : design.inputs) {
    if (onlyMissing && arguments.given(input)) continue;
    if (!names.empty()) names += ' ';
    names += Inputs[input.at].name;
  }
  return names;
}

Outcome compute(const Arguments& arguments) {
  Texts given;
  for (std::size_t i = 0; i < std::size(Inputs); ++i) {
    if (arguments.given(InputIndex{i})) given[i] = arguments.text(InputIndex{i});
  }
  const Design& design = arguments.command().designOf(given);
  const bool shared = &design == &Designs[0];
  if (const std::string missing = namesOf(design, true, arguments); !missing.empty()) {
    Problem problem = problemOf(
        "",
        "missing " + missing +
            (shared ? " for r12 against r13 (sharing variable 1)" : " for r12 against r34 (no variable shared)"),
        false);
    problem.usage = true;
    return {std::nullopt, {problem}};
  }
  const std::int64_t n = arguments.count(N);
  const double level = arguments.number(Level);
  const Alternative alternative = arguments.alternative(Side);
  const auto r = [&](InputIndex input) { return arguments.number(input); };
  Record record(Columns);
  record.set(NColumn, Value::count(n));
  record.set(SideColumn, Value::word(arguments.word(Side)));
  for (const InputIndex input : design.inputs) {
    for (const auto& [from, column] : CorrelationColumns) {
      if (from.at == input.at) record.set(column, Value::number(r(input)));
    }
  }
  const double first = r(R12);
  const double second = shared ? r(R13) : r(R34);
  double correlation = 0;
  if (shared) {
    const std::optional<TTest> test = williamsT(first, second, r(R23), n, alternative);
    if (!test) return {std::nullopt, {problemOf(namesOf(design, false, arguments), NotOneSample, false)}};
    record.set(T, Value::number(test->t));
    record.set(Df, Value::count(test->df));
    record.set(P, Value::number(test->p));
    correlation = overlappingCorrelation(first, second, r(R23));
  } else {
    const FourVariables four{first, second, r(R13), r(R14), r(R23), r(R24)};
    const std::optional<ZTest> test = steigerZ(four, n, alternative);
    if (!test) return {std::nullopt, {problemOf(namesOf(design, false, arguments), NotOneSample, false)}};
    record.set(Z, Value::number(test->z));
    record.set(P, Value::number(test->p));
    correlation = nonOverlappingCorrelation(four);
  }
  const Interval interval = differenceInterval({first, n}, {second, n}, correlation, level, alternative);
  record.set(Difference, Value::number(first - second));
  record.set(LevelColumn, Value::number(level));
  record.set(Lower, Value::number(interval.lower));
  record.set(Upper, Value::number(interval.upper));
  return {record, {}};
}

void text(std::string& line, const Record& record) {
  if (record[T].missing()) {
    appendColumns(line, record, {Z, P});
  } else {
    appendColumns(line, record, {T, Df, P});
  }
}

std::string sentence(const Record& record) {
  const bool shared = record[R34Column].missing();
  const bool oneSided = record[SideColumn].word() != "two-sided";
  std::string text = "r12 = " + apa::bounded(record[R12Column].number()) + ", " + (shared ? "r13" : "r34") + " = " +
                     apa::bounded(record[shared ? R13Column : R34Column].number()) +
                     ", difference = " + apa::statistic(record[Difference].number()) +
                     apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(),
                                   apa::statistic, oneSided) +
                     ", ";
  if (shared) {
    text += "t(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[T].number());
  } else {
    text += "z = " + apa::statistic(record[Z].number());
  }
  return text + ", " + apa::p(record[P].number(), oneSided);
}

}  // namespace

Command dependentCommand() {
  Command command;
  command.name = "dependent";
  command.summary = "Test of two correlations measured on the same people";
  command.details =
      "Two correlations measured on the same N people. Sharing variable 1 (--r12 --r13 --r23): r12 against "
      "r13, given r23, by Williams' t as recommended by Steiger (1980), with N - 3 degrees of freedom; "
      "prints t, df and p. No variable shared (--r12 --r34 --r13 --r14 --r23 --r24): r12 against r34, given "
      "the other four, by Steiger's (1980) z with the pooled correlation (r12 + r34)/2 in the covariance of "
      "the two z; prints z and p. Each rXY is the correlation of variables X and Y. Which test is meant "
      "follows from the options given; a set that is neither is a usage error naming what is missing. "
      "Correlations that no sample can have together (their matrix is not positive definite) are refused. "
      "The other forms add the difference of the two correlations with Zou's (2007) confidence interval, "
      "which takes the correlation of the two estimates into account; one-sided for a one-sided "
      "alternative. Without N, answers each line of standard input: \"N r12 r13 r23\", or \"N r12 r34 r13 r14 "
      "r23 r24\".";
  command.formSummary =
      "Do two correlations measured on the same people differ? Williams' t when they share a "
      "variable, Steiger's z when not, with Zou's interval for the difference.";
  command.inputs = Inputs;
  command.columns = Columns;
  command.lineInputs = SharedLine;
  command.designs = Designs;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
