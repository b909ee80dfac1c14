// ci: the confidence interval of one correlation.
#include "statistics/apa.h"
#include "statistics/command_list.h"

namespace statistics {

namespace {

constexpr Input Inputs[] = {{"R", InputKind::correlation, "The sample correlation, between -1 and 1"},
                            {"N", InputKind::sampleSize, "Its number of pairs, above 3"},
                            LevelInput};
constexpr InputIndex R = inputOf(Inputs, "R"), N = inputOf(Inputs, "N"), Level = inputOf(Inputs, "--level");
constexpr InputIndex Line[] = {R, N};

constexpr Column Columns[] = {
    {"r", Style::rMask}, {"n", Style::count}, {"level", Style::p}, {"lower", Style::rMask}, {"upper", Style::rMask}};
constexpr ColumnIndex RColumn = columnOf(Columns, "r"), NColumn = columnOf(Columns, "n"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper");

Outcome compute(const Arguments& arguments) {
  const Sample sample{arguments.number(R), arguments.count(N)};
  const Interval interval = correlationInterval(sample, arguments.number(Level));
  Record record(Columns);
  record.set(RColumn, Value::number(sample.r));
  record.set(NColumn, Value::count(sample.n));
  record.set(LevelColumn, Value::number(arguments.number(Level)));
  record.set(Lower, Value::number(interval.lower));
  record.set(Upper, Value::number(interval.upper));
  return {record, {}};
}

void text(std::string& line, const Record& record) { appendColumns(line, record, {Lower, Upper}); }

std::string sentence(const Record& record) {
  return "r(" + apa::integer(record[NColumn].count() - 2) + ") = " + apa::bounded(record[RColumn].number()) +
         apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(), apa::bounded);
}

}  // namespace

Command ciCommand() {
  Command command;
  command.name = "ci";
  command.summary = "Confidence interval for a correlation";
  command.details =
      "Confidence interval for the correlation R (between -1 and 1) from a sample of N pairs (an integer "
      "above 3): tanh(atanh(R) -/+ q / sqrt(N - 3)), with q the two-sided normal quantile for the level. "
      "Prints the lower and the upper r. Without R and N, answers the \"R N\" pair of each line of standard "
      "input, one line for each line read.";
  command.formSummary = "The confidence interval of a sample correlation, by Fisher's z.";
  command.inputs = Inputs;
  command.columns = Columns;
  command.lineInputs = Line;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  return command;
}

}  // namespace statistics
