/*
 * Turns the text of a table into a StudyTable. readTable splits the text into cells, and a Chooser
 * settles which columns hold r, N, labels, subgroups and moderators. Each row is then checked and
 * copied in the table's order. The Chooser's record of used columns serves both kinds of choice,
 * so every column named by an option is taken before any default. The first missing or wrong cell
 * ends the reading with a problem naming its row and column, and no partial table is returned.
 */
#include "statistics/study_table.h"

#include <cstdint>

#include "statistics/apa.h"
#include "statistics/readers.h"
#include "statistics/table_reader.h"

namespace statistics {

namespace {

// A reading with no table. Every call here passes an empty input, so the problem blames no option.
StudyTableReading failure(std::string_view input, std::string message) {
  StudyTableReading reading;
  reading.problem = problemOf(std::string(input), std::move(message), false);
  return reading;
}

// Appended piece by piece: GCC 12 at -O3 warns, wrongly, of an overlap in "\"" + text.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

// The columns of a table a command reads, chosen by the options given
// first, then by the header's usual names, then by what the columns hold.
class Chooser {
 public:
  // m_used holds one flag per column, all false at first, so that no column is taken twice,
  // whether it is given or chosen by default.
  Chooser(const Table& table, char decimal) : m_table(table), m_decimal(decimal), m_used(table.columns, false) {}

  // The column given, marked as used; a problem where there is none such.
  std::optional<std::size_t> given(std::string_view text, std::string_view input, Problem& problem) {
    std::string said;
    const std::optional<std::size_t> column = columnIn(m_table, text, said);
    // columnIn writes into `said` why the text names no column, and that becomes the problem,
    // tagged with the option's input.
    if (!column) {
      problem = problemOf(std::string(input), said, false);
    } else if (m_used[*column]) {
      problem = problemOf(std::string(input), "column " + columnName(m_table, *column) + " is used twice", false);
      return std::nullopt;
    } else {
      m_used[*column] = true;
    }
    return column;
  }

  // The column of the header named `name` (in any case) not used yet, else
  // the first not used that holds numbers (or words).
  std::optional<std::size_t> byDefault(std::string_view name, bool words) {
    std::string unnamed;
    // Without a header there are no names to match, so only the content test below applies.
    if (!m_table.names.empty()) {
      const std::optional<std::size_t> column = columnIn(m_table, name, unnamed);
      if (column && !m_used[*column]) return use(*column);
    }
    // Scans left to right. holdsWords judges a column by its first cell that is not missing, so a
    // column of missing cells only counts as numbers and can be taken for r or N.
    for (std::size_t column = 0; column < m_table.columns; ++column) {
      if (!m_used[column] && holdsWords(m_table, column, m_decimal) == words) return use(column);
    }
    return std::nullopt;
  }

 private:
  std::size_t use(std::size_t column) {
    m_used[column] = true;
    return column;
  }

  const Table& m_table;
  char m_decimal;
  std::vector<bool> m_used;
};

// "row 4, column r: " for a cell's problem.
std::string cellWhere(const Table& table, std::size_t row, std::size_t column) {
  // rowLines holds the line of the text each row began on, so the place named is that line, not
  // the study's index.
  return "row " + apa::integer(static_cast<std::int64_t>(table.rowLines[row])) + ", column " +
         columnName(table, column) + ": ";
}

}  // namespace

StudyTableReading readStudyTable(std::string_view text, const StudyColumns& asked) {
  const TableReading reading = readTable(text, asked.decimal);
  if (!reading.table) return failure("", reading.problem);
  const Table& table = *reading.table;
  if (table.rows() == 0) return failure("", "the table has no studies");

  // The columns named by the options first, so that a default never takes one of them.
  Chooser chooser(table, asked.decimal);
  Problem problem;
  // An option not given yields nullopt without touching the Chooser. `problem` is shared, so when
  // several options are wrong, the last one's message is the one kept.
  const auto given = [&](const std::optional<std::string_view>& named, std::string_view input) {
    return named ? chooser.given(*named, input, problem) : std::nullopt;
  };
  std::optional<std::size_t> r = given(asked.r, asked.rInput);
  std::optional<std::size_t> n = given(asked.n, asked.nInput);
  std::optional<std::size_t> study = given(asked.study, asked.studyInput);
  const std::optional<std::size_t> by = given(asked.by, asked.byInput);
  std::vector<std::size_t> moderators;
  if (asked.moderators) {
    // columnListIn splits at every comma without trimming, and columnIn trims each name: "age,
    // year" gives "age" and " year". A moderator also named for r is "used twice".
    for (const std::string_view name : columnListIn(*asked.moderators)) {
      if (const std::optional<std::size_t> column = chooser.given(name, asked.moderatorsInput, problem)) {
        moderators.push_back(*column);
      }
    }
  }
  // Every option is checked before any default, so a bad option is reported even where the
  // defaults would fail too.
  if (!problem.message.empty()) return {std::nullopt, problem};
  // r is chosen before n: in a headerless table of three numeric columns, r takes column 1 and n
  // takes column 2.
  if (!r) r = chooser.byDefault("r", false);
  if (!n) n = chooser.byDefault("n", false);
  if (!r || !n) return failure("", "the table needs a column of r and a column of N");
  // No study column at all is allowed; each label is then empty.
  if (!study) study = chooser.byDefault("study", true);

  StudyTable studies;
  for (const std::size_t column : moderators) {
    studies.moderatorNames.push_back(column < table.names.size() ? table.names[column]
                                                                  : "column " + columnName(table, column));
  }
  // One vector per moderator, filled row by row below, so each ends with a value for every study.
  studies.moderators.resize(moderators.size());
  if (by) studies.byName = *by < table.names.size() ? table.names[*by] : "column " + columnName(table, *by);

  // A cell every study must have.
  const auto present = [&](std::size_t row, std::size_t column) -> std::optional<std::string_view> {
    const std::string_view cell = table.cell(row, column);
    if (!isMissing(cell)) return cell;
    problem = problemOf("", cellWhere(table, row, column) + "no value", false);
    return std::nullopt;
  };
  const auto number = [&](std::size_t row, std::size_t column) -> std::optional<double> {
    const std::optional<std::string_view> cell = present(row, column);
    if (!cell) return std::nullopt;
    const std::optional<double> value = numberIn(*cell, asked.decimal);
    if (!value) {
      problem = problemOf("", cellWhere(table, row, column) + "not a number: " + quoted(trimmed(*cell)), false);
    }
    return value;
  };
  for (std::size_t row = 0; row < table.rows(); ++row) {
    const std::optional<double> rValue = number(row, *r);
    if (!rValue) return {std::nullopt, problem};
    // Written as a negated test so that 1 and -1 themselves fail: "0.99" passes, "1" gives this
    // problem.
    if (!(*rValue > -1.0 && *rValue < 1.0)) {
      return failure("", cellWhere(table, row, *r) + "not a correlation between -1 and 1 (both excluded): " +
                             quoted(trimmed(table.cell(row, *r))));
    }
    const std::optional<std::string_view> nCell = present(row, *n);
    if (!nCell) return {std::nullopt, problem};
    // The sample size's own reader decides what N is valid, and its problem text is passed on with
    // the cell quoted.
    const Reading<std::int64_t> nValue = readSampleSize(*nCell);
    if (!nValue.value) {
      return failure("", cellWhere(table, row, *n) + nValue.problem + ": " + quoted(trimmed(*nCell)));
    }
    // The label as written, with its quotes undone, or empty when there is no study column.
    studies.studies.push_back({study ? cellText(table.cell(row, *study)) : std::string(), {*rValue, *nValue.value}});
    for (std::size_t i = 0; i < moderators.size(); ++i) {
      const std::optional<double> value = number(row, moderators[i]);
      if (!value) return {std::nullopt, problem};
      studies.moderators[i].push_back(*value);
    }
    if (by) {
      const std::optional<std::string_view> group = present(row, *by);
      if (!group) return {std::nullopt, problem};
      studies.groups.push_back(cellText(*group));
    }
  }
  return {std::move(studies), {}};
}

}  // namespace statistics
