#include "statistics/table_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <system_error>

#include "conversion/number_text.h"
#include "statistics/apa.h"
#include "statistics/readers.h"

namespace statistics {

namespace {

// The separator a blank-separated table has: any run of spaces and tabs.
constexpr char Blanks = ' ';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// trimmed, called only where there is something to trim: a table has
// millions of cells, most without.
std::string_view trimmedCell(std::string_view cell) {
  if (cell.empty() || isBlank(cell.front()) || isBlank(cell.back()) || cell.back() == '\r') return trimmed(cell);
  return cell;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string lineName(std::size_t line) { return "row " + apa::integer(static_cast<std::int64_t>(line)); }

// The separator of the first row: looked for outside quotes, up to its end;
// nothing while that end has not come (`last`: no more text comes).
std::optional<char> separatorOf(std::string_view text, char decimal, bool last) {
  bool tab = false, semicolon = false, comma = false, inQuotes = false, ended = false;
  for (const char c : text) {
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\n') {
      ended = true;
      break;
    }
    tab = tab || c == '\t';
    semicolon = semicolon || c == ';';
    comma = comma || c == ',';
  }
  if (!ended && !last) return std::nullopt;
  if (tab) return '\t';
  if (semicolon) return ';';
  if (comma && decimal != ',') return ',';
  return Blanks;
}

// Reads the rows of `text` one by one: each row's cells, the line it begins
// on. Unless the text is `last`, a row that runs to its end is not yet
// complete: the reading stops before it, and goes on with more text.
class Rows {
 public:
  enum class Next { row, more, end, problem };

  Rows(std::string_view text, char separator, bool last, std::size_t line)
      : m_text(text), m_separator(separator), m_last(last), m_line(line) {
    for (const char c : {'\n', '\r', separator}) m_mayEnd[static_cast<unsigned char>(c)] = true;
    if (separator == Blanks) m_mayEnd['\t'] = true;
  }

  // The next row's cells into `cells`.
  Next next(std::vector<std::string_view>& cells, std::size_t& line, std::string& problem) {
    cells.clear();
    while (m_at < m_text.size()) {
      const std::size_t start = m_at, startLine = m_line;
      line = m_line;
      if (!row(cells, problem)) {
        if (!m_short) return Next::problem;
        m_at = start;
        m_line = startLine;
        return Next::more;
      }
      // A line of nothing, or of blanks only, is no row.
      const bool empty = cells.size() == 1 && trimmed(cells[0]).empty() && !m_lastQuoted;
      if (!empty) return Next::row;
      cells.clear();
    }
    return m_last ? Next::end : Next::more;
  }

  // Where the rows not yet read begin, and on which line.
  std::size_t at() const { return m_at; }
  std::size_t line() const { return m_line; }

 private:
  // The end of the text: where more may come, the row is cut short there.
  bool atEnd(std::size_t at) {
    if (at < m_text.size()) return false;
    m_short = m_short || !m_last;
    return true;
  }

  bool atLineEnd() {
    if (atEnd(m_at)) return true;
    if (m_text[m_at] == '\n') return true;
    return m_text[m_at] == '\r' && (atEnd(m_at + 1) || m_text[m_at + 1] == '\n');
  }

  void skipLineEnd() {
    if (m_at < m_text.size() && m_text[m_at] == '\r') ++m_at;
    if (m_at < m_text.size() && m_text[m_at] == '\n') ++m_at;
    ++m_line;
  }

  // The blanks around a cell; a tab that separates is no blank.
  void skipBlanks() {
    while (m_at < m_text.size() && isBlank(m_text[m_at]) && (m_separator == Blanks || m_text[m_at] != m_separator)) {
      ++m_at;
    }
  }

  bool row(std::vector<std::string_view>& cells, std::string& problem) {
    m_lastQuoted = false;
    if (m_separator == Blanks) skipBlanks();
    while (true) {
      const std::size_t start = m_at;
      skipBlanks();
      if (m_at < m_text.size() && m_text[m_at] == '"') {
        if (!quotedCell(cells, problem)) return false;
      } else {
        m_at = start;
        // Most characters end nothing: passed over at once.
        while (m_at < m_text.size() && !m_mayEnd[static_cast<unsigned char>(m_text[m_at])]) ++m_at;
        while (!atLineEnd() && !isSeparator(m_text[m_at])) ++m_at;
        cells.push_back(trimmedCell(m_text.substr(start, m_at - start)));
      }
      // Blanks separate by themselves; another separator is passed over.
      if (m_separator == Blanks) skipBlanks();
      if (atLineEnd()) {
        if (m_short) return false;
        skipLineEnd();
        return true;
      }
      if (m_separator != Blanks) ++m_at;
    }
  }

  bool isSeparator(char c) const { return m_separator == Blanks ? isBlank(c) : c == m_separator; }

  // A cell in quotes, whose doubled quotes stand for one, and which may hold
  // separators and line ends.
  bool quotedCell(std::vector<std::string_view>& cells, std::string& problem) {
    const std::size_t opening = m_line;
    const std::size_t start = ++m_at;
    while (true) {
      if (atEnd(m_at)) {
        if (!m_short) problem = lineName(opening) + ": a quote that is not closed";
        return false;
      }
      const char c = m_text[m_at];
      if (c == '\n') ++m_line;
      if (c == '"') {
        if (!atEnd(m_at + 1) && m_text[m_at + 1] == '"') {
          m_at += 2;
          continue;
        }
        if (m_short) return false;
        break;
      }
      ++m_at;
    }
    cells.push_back(m_text.substr(start, m_at - start));
    m_lastQuoted = true;
    ++m_at;
    skipBlanks();
    if (!atLineEnd() && !isSeparator(m_text[m_at])) {
      problem = lineName(m_line) + ": text after a closing quote";
      return false;
    }
    return !m_short;
  }

  std::string_view m_text;
  char m_separator;
  bool m_last;
  std::size_t m_at = 0;
  std::size_t m_line;
  bool m_lastQuoted = false;
  bool m_short = false;  // the row ran to the end of a text that goes on
  std::array<bool, 256> m_mayEnd{};  // the characters that may end an unquoted cell
};

// A quoted cell's text with its doubled quotes made single.
std::string unquoted(std::string_view cell) {
  std::string text;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    text += cell[i];
    if (cell[i] == '"' && i + 1 < cell.size() && cell[i + 1] == '"') ++i;
  }
  return text;
}

bool sameInAnyCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool isMissing(std::string_view cell) {
  cell = trimmed(cell);
  return cell.empty() || cell == "NA" || cell == ".";
}

namespace {

// A cell's decimal with a full stop: an optional sign, then the plain
// decimal that readDecimal reads, and nothing after it (the syntax of
// decimalValueIn, read in one pass: a table has millions of cells).
std::optional<double> plainNumber(std::string_view cell) {
  cell = trimmedCell(cell);
  const bool negative = !cell.empty() && cell.front() == '-';
  if (negative || (!cell.empty() && cell.front() == '+')) cell.remove_prefix(1);
  // A digit or a full stop first: no sign again, no "inf" or "nan".
  if (cell.empty() || !(cell.front() == '.' || (cell.front() >= '0' && cell.front() <= '9'))) return std::nullopt;
  double value = 0;
  const std::from_chars_result read = conversion::readDecimal(cell.data(), cell.data() + cell.size(), value);
  if (read.ec == std::errc::invalid_argument || read.ptr != cell.data() + cell.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<double> numberIn(std::string_view cell, char decimal) {
  if (decimal == '.') return plainNumber(cell);
  // "1,5": the same number as "1.5"; a full stop is no separator here.
  if (cell.find('.') != std::string_view::npos) return std::nullopt;
  std::string text(cell);
  std::replace(text.begin(), text.end(), decimal, '.');
  return plainNumber(text);
}

TableRows::TableRows(char decimal) : m_decimal(decimal) {}

void TableRows::add(std::string_view piece, bool last, RowSink& sink) {
  if (m_done) return;
  if (m_held.empty()) {
    const std::size_t used = rowsOf(piece, last, sink);
    if (!m_done) m_held.assign(piece.substr(used));
    return;
  }
  // The row begun before goes on in this piece: the rows are read from a
  // copy of both (a block is copied once; a row that spans many blocks is
  // read again from its start with each).
  m_held.append(piece);
  const std::size_t used = rowsOf(m_held, last, sink);
  if (m_done) {
    m_held.clear();
  } else {
    m_held.erase(0, used);
  }
}

std::size_t TableRows::rowsOf(std::string_view text, bool last, RowSink& sink) {
  std::size_t at = 0;
  // A byte order mark says UTF-8; it is no part of the first name.
  constexpr std::string_view Mark = "\xEF\xBB\xBF";
  if (!m_marked) {
    if (text.size() < Mark.size() && !last && Mark.substr(0, text.size()) == text) return 0;
    m_marked = true;
    if (text.substr(0, Mark.size()) == Mark) at = Mark.size();
  }
  if (!m_separator) {
    m_separator = separatorOf(text.substr(at), m_decimal, last);
    if (!m_separator) return at;
  }
  Rows rows(text.substr(at), *m_separator, last, m_line);
  std::size_t line = 0;
  while (true) {
    switch (rows.next(m_cells, line, m_problem)) {
      case Rows::Next::row:
        if (!takeRow(line, sink)) {
          m_done = true;
          return text.size();
        }
        break;
      case Rows::Next::more:
        m_line = rows.line();
        return at + rows.at();
      case Rows::Next::end:
        if (!m_headed) m_problem = "the table is empty";
        m_done = true;
        return text.size();
      case Rows::Next::problem:
        m_done = true;
        return text.size();
    }
  }
}

bool TableRows::takeRow(std::size_t line, RowSink& sink) {
  if (!m_headed) {
    m_headed = true;
    Table head;
    head.columns = m_cells.size();
    const bool numbers = std::any_of(m_cells.begin(), m_cells.end(), [&](auto cell) { return numberIn(cell, m_decimal); });
    const bool allMissing = std::all_of(m_cells.begin(), m_cells.end(), isMissing);
    m_columns = head.columns;
    if (!numbers && !allMissing) {
      for (const std::string_view cell : m_cells) {
        head.nameCells.push_back(trimmed(cell));
        head.names.push_back(unquoted(trimmed(cell)));
      }
      sink.head(head);
      return true;
    }
    sink.head(head);
  }
  if (m_cells.size() != m_columns) {
    m_problem = lineName(line) + ": " + apa::integer(static_cast<std::int64_t>(m_cells.size())) +
                (m_cells.size() == 1 ? " field" : " fields") + " where the first row has " +
                apa::integer(static_cast<std::int64_t>(m_columns));
    return false;
  }
  sink.row(m_cells, line);
  return true;
}

TableReading readTable(std::string_view text, char decimal) {
  // The whole text is one piece: every cell is a view into it.
  struct Whole : RowSink {
    Table table;
    void head(const Table& head) override { table = head; }
    void row(std::span<const std::string_view> cells, std::size_t line) override {
      table.cells.insert(table.cells.end(), cells.begin(), cells.end());
      table.rowLines.push_back(line);
    }
  } whole;
  TableRows rows(decimal);
  rows.add(text, true, whole);
  if (!rows.problem().empty()) return {std::nullopt, rows.problem()};
  return {std::move(whole.table), ""};
}

std::optional<std::size_t> columnIn(const Table& table, std::string_view given, std::string& problem) {
  given = trimmed(given);
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (table.names[i] == given) return i;
  }
  std::optional<std::size_t> found;
  std::size_t matches = 0;
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (sameInAnyCase(table.names[i], given)) {
      found = i;
      ++matches;
    }
  }
  if (matches == 1) return found;
  if (!given.empty() && std::all_of(given.begin(), given.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      given.size() < 10) {
    std::size_t number = 0;
    for (const char c : given) number = number * 10 + static_cast<std::size_t>(c - '0');
    if (number >= 1 && number <= table.columns) return number - 1;
  }
  problem = "the table has no column " + quoted(given);
  if (table.names.empty()) {
    problem += " (it has no header; its columns are numbered 1 to " +
               apa::integer(static_cast<std::int64_t>(table.columns)) + ")";
  } else {
    problem += " (its columns:";
    for (const std::string& name : table.names) problem += " " + quoted(name);
    problem += ")";
  }
  return std::nullopt;
}

std::vector<std::string_view> columnListIn(std::string_view list) {
  std::vector<std::string_view> names;
  while (true) {
    const std::size_t comma = list.find(',');
    names.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return names;
    list.remove_prefix(comma + 1);
  }
}

std::string cellText(std::string_view cell) { return unquoted(trimmed(cell)); }

std::string columnName(const Table& table, std::size_t column) {
  if (column < table.names.size()) return table.names[column];
  return apa::integer(static_cast<std::int64_t>(column + 1));
}

RowPair pairIn(const Table& table, std::span<const std::string_view> cells, std::size_t line, std::size_t x,
               std::size_t y, char decimal, std::string& problem) {
  RowPair pair;
  for (int i = 0; i < 2; ++i) {
    const std::size_t column = i == 0 ? x : y;
    const std::string_view cell = cells[column];
    // A number first: no missing cell reads as one.
    const std::optional<double> value = numberIn(cell, decimal);
    if (!value && isMissing(cell)) {
      pair.missing = true;
      continue;
    }
    if (!value) {
      problem = lineName(line) + ", column " + columnName(table, column) + ": not a number: " + quoted(trimmed(cell));
      pair.missing = true;
      return pair;
    }
    (i == 0 ? pair.x : pair.y) = *value;
  }
  return pair;
}

PairedColumns pairedColumns(const Table& table, std::size_t x, std::size_t y, char decimal) {
  PairedColumns paired;
  paired.x.reserve(table.rows());
  paired.y.reserve(table.rows());
  for (std::size_t row = 0; row < table.rows(); ++row) {
    const std::span<const std::string_view> cells(&table.cells[row * table.columns], table.columns);
    const RowPair pair = pairIn(table, cells, table.rowLines[row], x, y, decimal, paired.problem);
    if (!paired.problem.empty()) return paired;
    if (pair.missing) {
      ++paired.dropped;
      continue;
    }
    paired.x.push_back(pair.x);
    paired.y.push_back(pair.y);
  }
  return paired;
}

CompleteColumns completeColumns(const Table& table, const std::vector<std::size_t>& columns, char decimal) {
  CompleteColumns complete;
  complete.values.resize(columns.size());
  std::vector<double> row(columns.size());
  for (std::size_t r = 0; r < table.rows(); ++r) {
    bool missing = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view cell = table.cell(r, columns[i]);
      if (isMissing(cell)) {
        missing = true;
        continue;
      }
      const std::optional<double> value = numberIn(cell, decimal);
      if (!value) {
        complete.problem = lineName(table.rowLines[r]) + ", column " + columnName(table, columns[i]) +
                           ": not a number: " + quoted(trimmed(cell));
        return complete;
      }
      row[i] = *value;
    }
    if (missing) {
      ++complete.dropped;
      continue;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) complete.values[i].push_back(row[i]);
  }
  return complete;
}

bool holdsWords(const Table& table, std::size_t column, char decimal) {
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const std::string_view cell = table.cell(r, column);
    if (!isMissing(cell)) return !numberIn(cell, decimal).has_value();
  }
  return false;
}

}  // namespace statistics
