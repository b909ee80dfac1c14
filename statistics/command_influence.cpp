// influence: how much the average of a table's studies rests on each study.
#include <cmath>

#include "statistics/apa.h"
#include "statistics/command_list.h"
#include "statistics/command_studies.h"
#include "statistics/meta_bias.h"

namespace statistics {

namespace {

// Reports, for each study in a table of correlations, how far the pooled average depends on it.
// compute reads the studies and hands their effects and the chosen averaging method to
// influenceOf. It turns each returned Influence into one record: the first becomes the outcome's
// record and the rest go to its more list. text, textRows and sentence then render those records
// as a single line, as an aligned table or as an APA-style sentence. influenceCommand wires the
// input table, the column table and these functions into one Command.
constexpr Input Inputs[] = {StudiesInput, RColumnInput, NColumnInput, StudyColumnInput, studies::MethodInput,
                            StudiesDecimalInput};
// Each index is found by its name in Inputs, so the order of Inputs can change without touching
// these lines as long as the names stay the same.
constexpr InputIndex File = inputOf(Inputs, "FILE"), RInput = inputOf(Inputs, "--r"), NInput = inputOf(Inputs, "--n"),
                     StudyInput = inputOf(Inputs, "--study"), Method = inputOf(Inputs, "--method"),
                     Separator = inputOf(Inputs, "--decimal");

// The order here is the order of each record's columns. hat uses the p style because it is a share
// of the summed weights and lies between 0 and 1; the other measures use the z-style mask.
constexpr Column Columns[] = {{"study", Style::word},      {"rstudent", Style::zMask}, {"dffits", Style::zMask},
                              {"cook_d", Style::zMask},    {"cov_r", Style::zMask},    {"tau2_del", Style::zMask},
                              {"qe_del", Style::zMask},    {"hat", Style::p},          {"weight", Style::zMask},
                              {"dfbetas", Style::zMask},   {"influential", Style::word}, {"method", Style::word}};
constexpr ColumnIndex StudyColumn = columnOf(Columns, "study"), RStudent = columnOf(Columns, "rstudent"),
                      Dffits = columnOf(Columns, "dffits"), Cook = columnOf(Columns, "cook_d"),
                      CovR = columnOf(Columns, "cov_r"), Tau2Del = columnOf(Columns, "tau2_del"),
                      QeDel = columnOf(Columns, "qe_del"), Hat = columnOf(Columns, "hat"),
                      Weight = columnOf(Columns, "weight"), Dfbetas = columnOf(Columns, "dfbetas"),
                      Influential = columnOf(Columns, "influential"), MethodColumn = columnOf(Columns, "method");

// These are the only words written to the influential column. textRows and sentence compare
// against Yes, so any other word reads as not influential.
constexpr std::string_view Yes = "yes", No = "no";

Outcome compute(const Arguments& arguments) {
  Outcome outcome;
  const std::optional<studies::Read> read =
      studies::readStudies(arguments, File, RInput, NInput, StudyInput, Separator, 3, outcome);
  // When reading fails, the outcome that readStudies was handed is returned as it stands, with
  // whatever it recorded there.
  if (!read) return outcome;
  const AverageMethod method = studies::methodOf(arguments.word(Method));
  // The loop pairs entry i with read->labels[i], so the influence entries must follow the order of
  // read->samples.
  const std::vector<Influence> influence = influenceOf(effectsOf(read->samples), method);
  for (std::size_t i = 0; i < influence.size(); ++i) {
    const Influence& each = influence[i];
    Record record(Columns);
    record.set(StudyColumn, Value::word(read->labels[i]));
    record.set(RStudent, Value::number(each.rstudent));
    record.set(Dffits, Value::number(each.dffits));
    record.set(Cook, Value::number(each.cooksDistance));
    record.set(CovR, Value::number(each.covarianceRatio));
    record.set(Tau2Del, Value::number(each.tauSquaredDeleted));
    record.set(QeDel, Value::number(each.qeDeleted));
    record.set(Hat, Value::number(each.hat));
    record.set(Weight, Value::number(each.weight));
    record.set(Dfbetas, Value::number(each.dfbetas));
    record.set(Influential, Value::word(each.influential ? Yes : No));
    // Every row repeats the method word, so each record names its model without needing the
    // others.
    record.set(MethodColumn, Value::word(studies::methodWord(method)));
    // The first study fills the outcome's main record and every later one is appended to more, so
    // k studies give one record plus k - 1 extras.
    if (i == 0) {
      outcome.record = record;
    } else {
      outcome.more.push_back(record);
    }
  }
  return outcome;
}

void text(std::string& line, const Record& record) {
  // The line carries only the nine measures and the yes/no flag; the label and method columns are
  // left out.
  appendColumns(line, record, {RStudent, Dffits, Cook, CovR, Tau2Del, QeDel, Hat, Weight, Dfbetas, Influential});
}

// A row for each study under a header, an influential one marked with *.
void textRows(std::string& out, std::span<const Record> rows) {
  // The last header cell is blank because that column holds only the * marker or nothing.
  std::vector<std::vector<std::string>> table = {
      {"Study", "rstudent", "dffits", "cook_d", "cov_r", "tau2_del", "qe_del", "hat", "weight", "dfbetas", ""}};
  for (const Record& row : rows) {
    std::vector<std::string> cells = {std::string(row[StudyColumn].word())};
    for (const ColumnIndex column : {RStudent, Dffits, Cook, CovR, Tau2Del, QeDel, Hat, Weight, Dfbetas}) {
      // Each cell takes the style declared for its column in Columns, so hat prints in the p style
      // and the rest in the z style.
      cells.push_back(textOf(row[column], Columns[column.at].style));
    }
    cells.emplace_back(row[Influential].word() == Yes ? "*" : "");
    table.push_back(std::move(cells));
  }
  studies::appendTable(out, table);
}

std::string sentence(const Record& record) {
  // Weight is followed by % because it is the percent weight. tau^2 and Q without the study, and
  // DFBETAS, stay in the record but are not part of this sentence.
  std::string text = std::string(record[StudyColumn].word()) +
                     ": studentized deleted residual = " + apa::statistic(record[RStudent].number()) +
                     ", DFFITS = " + apa::statistic(record[Dffits].number()) +
                     ", Cook\u2019s D = " + apa::statistic(record[Cook].number()) +
                     ", covariance ratio = " + apa::statistic(record[CovR].number()) +
                     ", hat = " + apa::statistic(record[Hat].number()) +
                     ", weight = " + apa::statistic(record[Weight].number()) + "%";
  text += record[Influential].word() == Yes ? ", influential" : ", not influential";
  return text;
}

}  // namespace

Command influenceCommand() {
  Command command;
  command.name = "influence";
  command.summary = "How much the average of a table of studies rests on each study";
  command.details =
      "Reads a table of studies, a row each with its correlation r and its number of pairs N (and a label), "
      "fits the average on Fisher's z (y = atanh(r), v = 1/(N - 3)) by the model of --method (REML unless "
      "told), and again without each study. A row for each study: the studentized deleted residual, (y - "
      "mean without it) / sqrt(v + tau^2 without it + the squared standard error of the mean without it); "
      "DFFITS, (mean - mean without it) / sqrt(hat (tau^2 without it + v)); Cook's distance, (mean - mean "
      "without it)^2 / se^2; the covariance ratio, the squared standard error without it over that with it; "
      "tau^2 and the heterogeneity Q when it is left out; the hat value, its weight 1/(v + tau^2) over the sum "
      "of the weights, and the weight in percent; DFBETAS, (mean - mean without it) over the standard error "
      "of a mean of all the studies weighted with tau^2 without it; and whether it is influential: "
      "|DFFITS| > 3 sqrt(1/(k - 1)), Cook's distance above the median of chi-square with 1 df, hat > 3/k, or "
      "|DFBETAS| > 1. The text form is a table of the rows, an influential study marked *. Needs at least "
      "three studies.";
  command.formSummary =
      "How much the average of the studies rests on each one: residuals, DFFITS, Cook's distance and the "
      "weights, and which studies are influential.";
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
