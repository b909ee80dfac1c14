// test: the test of one correlation, against 0 or another rho0.
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {{"R", InputKind::correlation, "The sample correlation, between -1 and 1"},
                            {"N", InputKind::smallSample, "Its number of pairs, above 2"},
                            {"--rho0", InputKind::correlation, "The correlation of the null hypothesis", "0", "R0"},
                            AlternativeInput,
                            LevelInput};
constexpr InputIndex R = inputOf(Inputs, "R"), N = inputOf(Inputs, "N"), Rho0 = inputOf(Inputs, "--rho0"),
                     Side = inputOf(Inputs, "--alternative"), Level = inputOf(Inputs, "--level");
constexpr InputIndex Line[] = {R, N};

constexpr Column Columns[] = {{"r", Style::rMask},          {"n", Style::count},    {"rho0", Style::rMask},
                              {"alternative", Style::word}, {"df", Style::count},   {"t", Style::zMask},
                              {"z", Style::zMask},          {"p", Style::p},        {"level", Style::p},
                              {"lower", Style::rMask},      {"upper", Style::rMask}};
constexpr ColumnIndex RColumn = columnOf(Columns, "r"), NColumn = columnOf(Columns, "n"),
                      Rho0Column = columnOf(Columns, "rho0"), SideColumn = columnOf(Columns, "alternative"),
                      Df = columnOf(Columns, "df"), T = columnOf(Columns, "t"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), LevelColumn = columnOf(Columns, "level"),
                      Lower = columnOf(Columns, "lower"), Upper = columnOf(Columns, "upper");

Outcome compute(const Arguments& arguments) {
  const Sample sample{arguments.number(R), arguments.count(N)};
  const double rho0 = arguments.number(Rho0);
  const Alternative alternative = arguments.alternative(Side);
  if (rho0 != 0 && sample.n <= 3) {
    Problem problem = problemOf("N", "not an integer above 3 (the test of rho0 other than 0 needs N - 3 > 0)");
    problem.reading = true;
    return {std::nullopt, {problem}};
  }
  Record record(Columns);
  record.set(RColumn, Value::number(sample.r));
  record.set(NColumn, Value::count(sample.n));
  record.set(Rho0Column, Value::number(rho0));
  record.set(SideColumn, Value::word(arguments.word(Side)));
  if (rho0 == 0) {
    const TTest test = testZeroCorrelation(sample, alternative);
    record.set(Df, Value::count(test.df));
    record.set(T, Value::number(test.t));
    record.set(P, Value::number(test.p));
  } else {
    const ZTest test = testCorrelation(sample, rho0, alternative);
    record.set(Z, Value::number(test.z));
    record.set(P, Value::number(test.p));
  }
  // The interval needs N - 3 > 0; the t test alone is defined from 3 pairs.
  if (sample.n > 3) {
    const double level = arguments.number(Level);
    const Interval interval = correlationInterval(sample, level, alternative);
    record.set(LevelColumn, Value::number(level));
    record.set(Lower, Value::number(interval.lower));
    record.set(Upper, Value::number(interval.upper));
  }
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
  const bool oneSided = record[SideColumn].word() != "two-sided";
  std::string text = "r(" + apa::integer(record[NColumn].count() - 2) + ") = " + apa::bounded(record[RColumn].number());
  if (!record[Lower].missing()) {
    text += apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded,
                          oneSided);
  }
  text += ", ";
  if (record[T].missing()) {
    text += "test of \u03c1 = " + apa::bounded(record[Rho0Column].number()) +
            ": z = " + apa::statistic(record[Z].number()) + ", ";
  }
  return text + apa::p(record[P].number(), oneSided);
}

}  // namespace

Command testCommand() {
  Command command;
  command.name = "test";
  command.summary = "Test of one correlation";
  command.details =
      "With rho0 = 0, the t test: t = R sqrt(N - 2) / sqrt(1 - R^2) with N - 2 degrees of freedom; prints t, df "
      "and p. With another rho0, Fisher's z test: z = (atanh(R) - atanh(rho0)) sqrt(N - 3); prints z and p. "
      "A p below .000001 is written <.000001. The other forms add the confidence interval of R at --level, "
      "one-sided for a one-sided alternative (greater: [lower, 1]; less: [-1, upper]). Without R and N, tests "
      "the \"R N\" pair of each line of standard input and writes one line for each line read, an empty one "
      "where there is no result.";
  command.formSummary =
      "Is the correlation different from 0 (the t test), or from another value (Fisher's z test)? With its "
      "confidence interval.";
  command.inputs = Inputs;
  command.columns = Columns;
  command.lineInputs = Line;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
