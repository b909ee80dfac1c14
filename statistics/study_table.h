#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/command.h"
#include "statistics/plots.h"

// A table of studies, a row each, for the meta-analyses that need more of a
// study than its r and N: its label, the moderators it is regressed on, the
// subgroup it belongs to. Read from the same tables as correlate reads (a
// file or standard input; CSV, TSV, semicolons or blanks; a header or none).
namespace statistics {

// The inputs every command of a table of studies takes.
inline constexpr Input StudiesInput{
    "FILE", InputKind::table,
    "The table of studies, a row each: CSV, TSV, or fields separated by semicolons or blanks, a first row of "
    "names or none; - or none: standard input",
    {}, {},
    "Paste a table of studies from a spreadsheet, or open a CSV or TSV file: a row a study, with its r, its N "
    "and any other columns. Your data stay on this device: nothing is sent anywhere."};
inline constexpr Input RColumnInput{
    "--r", InputKind::column,
    "The studies' correlations: a column's name in the header, or its number from 1; by default the column "
    "named r, else the first column of numbers",
    {}, "COL"};
inline constexpr Input NColumnInput{
    "--n", InputKind::column,
    "The studies' numbers of pairs: a column's name or number; by default the column named n, else the next "
    "column of numbers",
    {}, "COL"};
inline constexpr Input StudyColumnInput{
    "--study", InputKind::column,
    "The studies' labels: a column's name or number; by default the column named study, else the first "
    "column of words, else none (Study 1, Study 2, ...)",
    {}, "COL"};
inline constexpr Input StudiesDecimalInput{"--decimal", InputKind::decimalSeparator,
                                           "The table's decimal separator: . or ,", ".", "SEP"};

// The columns asked for by name or number; none: the default.
struct StudyColumns {
  std::optional<std::string_view> r;
  std::optional<std::string_view> n;
  std::optional<std::string_view> study;
  // A column of subgroups: words or numbers, each different text a subgroup.
  std::optional<std::string_view> by;
  // Columns of numeric moderators, separated by commas.
  std::optional<std::string_view> moderators;
  char decimal = '.';
  // The input of each, for a problem to name: "--r", "--moderators".
  std::string_view rInput = "--r", nInput = "--n", studyInput = "--study", byInput = "--by",
                   moderatorsInput = "--moderators";
};

struct StudyTable {
  // Each study's label ("" where the table has none) and r and N, in the
  // table's order.
  std::vector<plots::Study> studies;
  // The moderators' names (the header's, else "column 3"), and their values:
  // one vector for each moderator, a value for each study.
  std::vector<std::string> moderatorNames;
  std::vector<std::vector<double>> moderators;
  // The subgroups' column's name, and each study's subgroup as written.
  std::string byName;
  std::vector<std::string> groups;
};

struct StudyTableReading {
  std::optional<StudyTable> table;
  Problem problem;  // where there is no table: the input at fault, or none, and why
};

// Reads the studies of `text`. Every column used must have a value in every
// row: a missing or wrong cell is a problem naming its row and column, as
// is an r outside (-1, 1) or an N that is not an integer above 3.
StudyTableReading readStudyTable(std::string_view text, const StudyColumns& asked);

}  // namespace statistics
