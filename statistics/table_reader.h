#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A table of data as a file holds it: CSV (RFC 4180 quotes), TSV, fields
// separated by semicolons, or by blanks; CRLF or LF line ends, a UTF-8 byte
// order mark, a first row of names or none. Read from the file's whole text,
// without streams, so that the page can read the same tables.
namespace statistics {

struct Table {
  // The cells, row after row, each a view into the text it was read from:
  // a quoted cell without its quotes (its doubled quotes still doubled).
  std::vector<std::string_view> cells;
  // The line of the file each row begins on (the header, where there is
  // one, is on line 1): messages name a row by it.
  std::vector<std::size_t> rowLines;
  // The header's names, or none; and its cells as the text has them.
  std::vector<std::string> names;
  std::vector<std::string_view> nameCells;
  std::size_t columns = 0;

  std::size_t rows() const { return rowLines.size(); }
  std::string_view cell(std::size_t row, std::size_t column) const { return cells[row * columns + column]; }
};

struct TableReading {
  std::optional<Table> table;
  std::string problem;  // empty when there is a table
};

// Reads the table of `text`. The separator is found on the first row: a tab,
// else a semicolon, else a comma (not when `decimal` is the comma), else
// runs of blanks. The first row is a header when none of its cells reads as
// a number and not all are missing. Empty lines are skipped; every other row
// must have as many cells as the first.
TableReading readTable(std::string_view text, char decimal = '.');

// Where the rows of a table go as they are read: first the head (its names,
// or none, and the number of columns; no cells), then each row of cells
// after the header, with the line it begins on. The cells are views into
// text that lasts only until the call returns.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void head(const Table& head) = 0;
  virtual void row(std::span<const std::string_view> cells, std::size_t line) = 0;
};

// Reads a table's text as it comes, in pieces of any size (a file read in
// blocks): the same rows, header and problems as readTable of the whole
// text, which reads it this way as one piece. Only the row not yet complete
// is kept between pieces (the first row whole, until the separator is known).
class TableRows {
 public:
  explicit TableRows(char decimal = '.');
  // The next piece; `last`: the text ends with it. Rows stop at the first problem.
  void add(std::string_view piece, bool last, RowSink& sink);
  // Why the table cannot be read; empty while it can.
  const std::string& problem() const { return m_problem; }

 private:
  std::size_t rowsOf(std::string_view text, bool last, RowSink& sink);
  bool takeRow(std::size_t line, RowSink& sink);

  char m_decimal;
  bool m_marked = false;  // the byte order mark looked for
  std::optional<char> m_separator;
  bool m_headed = false;
  bool m_done = false;
  std::size_t m_columns = 0;
  std::size_t m_line = 1;
  std::string m_held;  // the text of the rows not yet complete
  std::vector<std::string_view> m_cells;
  std::string m_problem;
};

// Whether a cell stands for a missing value: empty, "NA" or ".".
bool isMissing(std::string_view cell);

// The number of a cell: a decimal with `decimal` ('.' or ',') as its
// separator, an optional sign, blanks around it; no exponent.
std::optional<double> numberIn(std::string_view cell, char decimal = '.');

// The column `given` names: a name of the header (as written, else in any
// case if only one matches), else its number from 1; `problem` says why not.
std::optional<std::size_t> columnIn(const Table& table, std::string_view given, std::string& problem);

// The names of a list of columns, separated by commas ("age,sex").
std::vector<std::string_view> columnListIn(std::string_view list);

// A cell's text as written, without blanks around it and its doubled quotes
// made single: a label, a group.
std::string cellText(std::string_view cell);

// How a message names a column: its header's name, else its number.
std::string columnName(const Table& table, std::size_t column);

// Two columns as numbers, the rows where either is missing dropped.
struct PairedColumns {
  std::vector<double> x;
  std::vector<double> y;
  std::int64_t dropped = 0;
  std::string problem;  // "row 3, column y: not a number: \"abc\""; empty when read
};

// The two numbers of one row: missing when either cell is, or (with
// `problem` said) when a cell is no number.
struct RowPair {
  double x = 0;
  double y = 0;
  bool missing = false;
};

RowPair pairIn(const Table& table, std::span<const std::string_view> cells, std::size_t line, std::size_t x,
               std::size_t y, char decimal, std::string& problem);

PairedColumns pairedColumns(const Table& table, std::size_t x, std::size_t y, char decimal = '.');

// Several columns as numbers, a row dropped where any of them is missing.
struct CompleteColumns {
  std::vector<std::vector<double>> values;  // one for each column asked for
  std::int64_t dropped = 0;
  std::string problem;
};

CompleteColumns completeColumns(const Table& table, const std::vector<std::size_t>& columns, char decimal = '.');

// Whether a column holds words (names, groups) rather than numbers: its
// first cell that is not missing does not read as a number.
bool holdsWords(const Table& table, std::size_t column, char decimal = '.');

}  // namespace statistics
