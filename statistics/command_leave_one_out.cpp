// leave-one-out: the average of a table's studies with each one left out in
// turn, with its picture.
#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/command_studies.h"
#include "statistics/plots_bias.h"

namespace statistics {

namespace {

// Recomputes the pooled correlation of a table of studies once for each study, each time with that
// study removed, to show which study moves the average. compute copies the samples, drops study i,
// averages the rest with averageOf under the chosen method and level, and writes one record per
// removed study. When a picture is wanted, it also keeps each partial average and adds the average
// of all studies as the reference line in a LeaveOneOutPicture. text, textRows and sentence render
// the records, and leaveOneOutCommand bundles them with the input and column tables.
constexpr Input Inputs[] = {StudiesInput,       RColumnInput, NColumnInput,       StudyColumnInput,
                            studies::MethodInput, LevelInput,   StudiesDecimalInput};
constexpr InputIndex File = inputOf(Inputs, "FILE"), RInput = inputOf(Inputs, "--r"), NInput = inputOf(Inputs, "--n"),
                     StudyInput = inputOf(Inputs, "--study"), Method = inputOf(Inputs, "--method"),
                     Level = inputOf(Inputs, "--level"), Separator = inputOf(Inputs, "--decimal");

// p_q, i2, h2 and tau2 are set with Value::optional, so they can be missing. textRows takes the
// presence of tau2 as the sign of a random-effects model.
constexpr Column Columns[] = {{"study", Style::word}, {"k", Style::count},       {"r", Style::rMask},
                              {"level", Style::p},    {"lower", Style::rMask},   {"upper", Style::rMask},
                              {"se", Style::zMask},   {"z", Style::zMask},       {"p", Style::p},
                              {"q", Style::zMask},    {"df", Style::count},      {"p_q", Style::p},
                              {"i2", Style::zMask},   {"h2", Style::zMask},      {"tau2", Style::zMask},
                              {"method", Style::word}};
constexpr ColumnIndex StudyColumn = columnOf(Columns, "study"), K = columnOf(Columns, "k"), R = columnOf(Columns, "r"),
                      LevelColumn = columnOf(Columns, "level"), Lower = columnOf(Columns, "lower"),
                      Upper = columnOf(Columns, "upper"), Se = columnOf(Columns, "se"), Z = columnOf(Columns, "z"),
                      P = columnOf(Columns, "p"), Q = columnOf(Columns, "q"), Df = columnOf(Columns, "df"),
                      PQ = columnOf(Columns, "p_q"), I2 = columnOf(Columns, "i2"), H2 = columnOf(Columns, "h2"),
                      Tau2 = columnOf(Columns, "tau2"), MethodColumn = columnOf(Columns, "method");

// A fixed-effect average is built from StudySums, filled one sample at a time. Every other method
// passes the whole sample list, with the same level, to randomEffectsAverage.
MetaAnalysis averageOf(const std::vector<Sample>& samples, AverageMethod method, double level) {
  if (method != AverageMethod::fixed) return randomEffectsAverage(samples, method, level);
  StudySums sums;
  for (const Sample& sample : samples) sums.add(sample);
  return fixedEffectAverage(sums, level);
}

// Holds the rows and the full average as its own members, so svg can draw the plot at any size
// after compute has returned.
class LeaveOneOutPicture : public Picture {
 public:
  LeaveOneOutPicture(std::vector<plots::LeftOut> rows, MetaAnalysis all, double level)
      : m_rows(std::move(rows)), m_all(std::move(all)), m_level(level) {}
  std::string svg(plots::Size size, const std::string& description) const override {
    // The caller's description is placed after a fixed prefix to form the plot title.
    return plots::leaveOneOutPlot(m_rows, m_all, m_level, "Leave-one-out plot of " + description, size);
  }
  std::string_view fileName() const override { return "leave-one-out-plot.svg"; }

 private:
  std::vector<plots::LeftOut> m_rows;
  MetaAnalysis m_all;
  double m_level;
};

Outcome compute(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<studies::Read> read =
      studies::readStudies(arguments, File, RInput, NInput, StudyInput, Separator, 3, outcome);
  if (!read) return outcome;
  const AverageMethod method = studies::methodOf(arguments.word(Method));
  const double level = arguments.number(Level);
  std::vector<plots::LeftOut> pictured;
  for (std::size_t i = 0; i < read->samples.size(); ++i) {
    // Each turn works on a fresh copy, so read->samples stays whole for the next turn and for the
    // all-studies average after the loop. With k studies this makes k copies of k - 1 samples
    // each.
    std::vector<Sample> others = read->samples;
    // Erasing position i keeps the other studies in their order. For i = 2 of samples A, B, C, D
    // it leaves A, B, D.
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    const MetaAnalysis average = averageOf(others, method, level);
    Record record(Columns);
    record.set(StudyColumn, Value::word(read->labels[i]));
    record.set(K, Value::count(average.k));
    record.set(R, Value::number(average.r));
    // The level is repeated in every row, so sentence can print the interval from the record
    // alone.
    record.set(LevelColumn, Value::number(level));
    record.set(Lower, Value::number(average.interval.lower));
    record.set(Upper, Value::number(average.interval.upper));
    record.set(Se, Value::number(average.se));
    record.set(Z, Value::number(average.z));
    record.set(P, Value::number(average.p));
    record.set(Q, Value::number(average.q));
    record.set(Df, Value::count(average.df));
    // pQ, I^2, H^2 and tau^2 may be absent from an average; Value::optional then leaves the
    // record's column missing instead of writing a number.
    record.set(PQ, Value::optional(average.pQ));
    record.set(I2, Value::optional(average.iSquared));
    record.set(H2, Value::optional(average.hSquared));
    record.set(Tau2, Value::optional(average.tauSquared));
    record.set(MethodColumn, Value::word(studies::methodWord(method)));
    // The first row becomes the main record and the rest go to more, one record for each study
    // left out.
    if (i == 0) {
      outcome.record = record;
    } else {
      outcome.more.push_back(record);
    }
    // Picture rows are collected only when a picture is asked for, and they carry the same label
    // as the table row.
    if (arguments.pictured()) pictured.push_back({std::string(read->labels[i]), average});
  }
  if (arguments.pictured()) {
    // The reference line is the average of all studies, computed once more from the untouched
    // samples with the same method and level.
    outcome.picture =
        std::make_shared<LeaveOneOutPicture>(std::move(pictured), averageOf(read->samples, method, level), level);
  }
  return outcome;
}

void text(std::string& line, const Record& record) {
  appendColumns(line, record, {R, Lower, Upper, P, Q, I2});
  // tau2 is written only when the record has it, with a space to separate it from the earlier
  // columns.
  if (!record[Tau2].missing()) appendColumns(line += ' ', record, {Tau2});
}

// A row for each study left out, under a header.
void textRows(std::string& out, std::span<const Record> rows) {
  // All rows share one method, so the first row decides whether the whole table gets a tau2
  // column. The header and every row grow together so the columns stay aligned.
  const bool random = !rows.front()[Tau2].missing();
  std::vector<std::vector<std::string>> table = {{"Left out", "k", "r", "lower", "upper", "p", "Q", "I2"}};
  if (random) table.front().push_back("tau2");
  for (const Record& row : rows) {
    std::vector<std::string> cells = {std::string(row[StudyColumn].word())};
    for (const ColumnIndex column : {K, R, Lower, Upper, P, Q, I2}) {
      cells.push_back(textOf(row[column], Columns[column.at].style));
    }
    if (random) cells.push_back(textOf(row[Tau2], Style::zMask));
    table.push_back(std::move(cells));
  }
  studies::appendTable(out, table);
}

std::string sentence(const Record& record) {
  std::string text = "Without " + std::string(record[StudyColumn].word()) + ": r = " +
                     apa::bounded(record[R].number()) +
                     apa::interval(record[LevelColumn].number(), record[Lower].number(), record[Upper].number(),
                                   apa::bounded) +
                     ", z = " + apa::statistic(record[Z].number()) + ", " + apa::p(record[P].number()) +
                     ", k = " + apa::integer(record[K].count());
  // The heterogeneity clause depends on p for Q. When pQ is missing, Q, df and I^2 are left out of
  // the sentence as well.
  if (!record[PQ].missing()) {
    text += ", Q(" + apa::integer(record[Df].count()) + ") = " + apa::statistic(record[Q].number()) + ", " +
            apa::p(record[PQ].number()) + ", I\u00b2 = " + apa::statistic(record[I2].number()) + "%";
  }
  // tau^2 is formatted with apa::small rather than apa::statistic, and it appears only when the
  // record has it.
  if (!record[Tau2].missing()) text += ", \u03c4\u00b2 = " + apa::small(record[Tau2].number());
  return text;
}

}  // namespace

Command leaveOneOutCommand() {
  Command command;
  command.name = "leave-one-out";
  command.summary = "The average of a table of studies with each study left out in turn";
  command.details =
      "Reads a table of studies, a row each with its correlation r and its number of pairs N (and a label), "
      "and averages the others with each study left out in turn, by the model of --method (REML unless "
      "told): fixed, the mean of z = atanh(r) weighted by N - 3; DL or REML, the random-effects average with "
      "tau^2 by DerSimonian-Laird or restricted maximum likelihood, as average computes them. A row for each "
      "study left out: its label (or \"Study 3\"), the number of studies averaged, the average r with its "
      "confidence interval at the level, its standard error and z on Fisher's z and p, Cochran's Q with its "
      "df and p, I^2 in percent, H^2 and tau^2. A study whose leaving out moves the average far, or shrinks "
      "Q, is one the average rests on. The text form is a table of the rows; the page draws each average "
      "with its interval, and the line of the average of all. Needs at least three studies.";
  command.formSummary =
      "How the average of the studies changes when each one is left out in turn: a row and a line of the "
      "picture for each study.";
  command.shape = Shape::table;
  command.inputs = Inputs;
  command.columns = Columns;
  command.m_compute = compute;
  command.m_text = text;
  command.m_apa = appended<sentence>;
  command.m_textRows = textRows;
  return command;
}

}  // namespace statistics
