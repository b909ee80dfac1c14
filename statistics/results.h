#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The results of a command as named values, and the forms they are written
// in. Every form is drawn from the same record: the text form (the digits
// of the window's masks, as quenmar-cli first printed them), TSV and CSV
// with a header of the names, JSON, and the sentence a paper prints.
namespace statistics {

// How a value is written in the text form.
enum class Style {
  rMask,  // "+.500000": correlations, their limits and differences
  zMask,  // "+0.549306": z, t and the other unbounded statistics
  p,      // ".000218", or "<.000001" below the last digit: probabilities
  count,  // "48": sample sizes, degrees of freedom
  word,   // "two-sided"
};

struct Column {
  std::string_view name;  // lower-case ASCII, part of the interface
  Style style;
};

// The place of a column in its command's list.
struct ColumnIndex {
  std::size_t at;
};

// The index of the column `name` of a list, found when the program is
// compiled: a name not in the list is not a constant, and does not build.
consteval ColumnIndex columnOf(std::span<const Column> columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == name) return {i};
  }
  throw "no column of that name";
}

// One named value: a number, an integer, a word, or missing (a value that
// does not apply to this result, or a row that failed). Small and trivial
// to make and copy: a result is made for every line of a long column.
// Value() is missing (all zero); a Value declared without () holds nothing
// yet and must be assigned before it is read.
class Value {
 public:
  Value() = default;
  // A value that is not finite is missing.
  static Value number(double value);
  static Value count(std::int64_t value);
  // `word` must outlive the value (the commands' own words do).
  static Value word(std::string_view word);
  // A number as the window wrote it (`text`, at most 13 characters): the
  // text form keeps the window's text, sign of zero included.
  static Value windowNumber(double value, std::string_view text);
  static Value optional(const std::optional<double>& value) { return value ? number(*value) : Value(); }

  bool missing() const { return m_kind == Kind::missing; }
  bool isWord() const { return m_kind == Kind::word; }
  bool isCount() const { return m_kind == Kind::count; }
  double number() const { return m_kind == Kind::count ? static_cast<double>(m_count) : m_number; }
  std::int64_t count() const { return m_count; }
  std::string_view word() const { return {m_word, m_wordSize}; }
  // The window's text of a windowNumber, else empty.
  std::string_view windowText() const { return {m_text.data(), m_textSize}; }

 private:
  enum class Kind : std::uint8_t { missing = 0, number, count, word };
  union {
    double m_number;
    std::int64_t m_count;
  };
  const char* m_word;
  std::uint32_t m_wordSize;
  Kind m_kind;
  std::uint8_t m_textSize;
  std::array<char, 13> m_text;
};

inline constexpr std::size_t MaxColumns = 36;

// The values of one result, one for each column of its command, in order;
// all missing at first.
class Record {
 public:
  explicit Record(std::span<const Column> columns) : m_columns(columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) m_values[i] = Value();
  }

  std::span<const Column> columns() const { return m_columns; }
  const Value& operator[](ColumnIndex column) const { return m_values[column.at]; }
  void set(ColumnIndex column, Value value) { m_values[column.at] = value; }
  void setAt(std::size_t column, Value value) { m_values[column] = value; }
  const Value& at(std::size_t column) const { return m_values[column]; }

 private:
  std::span<const Column> m_columns;
  // Only the first columns().size() are made: most commands have few.
  std::array<Value, MaxColumns> m_values;
};

enum class Form { text, tsv, csv, json, apa };

std::optional<Form> formNamed(std::string_view name);
std::string_view nameOf(Form form);

// Appends the value as the text form writes it in its style; "NA" when
// missing.
void appendText(std::string& out, const Value& value, Style style);
std::string textOf(const Value& value, Style style);

// Appends the value as the data forms write it: a number as the shortest
// decimal that reads back to the same double ("0.5", "2.1835959e-04"), an
// integer in digits, a word as it is; "NA" when missing.
void appendData(std::string& out, const Value& value);
std::string dataOf(const Value& value);

// The header line of TSV and CSV: the names, separated by tabs or commas.
void appendHeader(std::string& out, Form form, std::span<const Column> columns);

// One row of TSV or CSV (RFC 4180 quoting where a field needs it), or one
// JSON object on one line (missing values are null); `record` absent: the
// row of a result that failed, missing in every column.
void appendRow(std::string& out, Form form, std::span<const Column> columns, const Record* record);

}  // namespace statistics
