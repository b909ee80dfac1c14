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

// One named value: a number, an integer, a word, or missing (a value that
// does not apply to this result, or a row that failed).
class Value {
 public:
  Value() = default;
  // A value that is not finite is missing.
  static Value number(double value);
  static Value count(std::int64_t value);
  // `word` must outlive the value (the commands' own words do).
  static Value word(std::string_view word);
  // A number as the window wrote it (`text`, at most 15 characters): the
  // text form keeps the window's text, sign of zero included.
  static Value windowNumber(double value, std::string_view text);
  static Value optional(const std::optional<double>& value) { return value ? number(*value) : Value(); }

  bool missing() const { return m_kind == Kind::missing; }
  bool isWord() const { return m_kind == Kind::word; }
  bool isCount() const { return m_kind == Kind::count; }
  double number() const { return m_kind == Kind::count ? static_cast<double>(m_count) : m_number; }
  std::int64_t count() const { return m_count; }
  std::string_view word() const { return m_word; }
  // The window's text of a windowNumber, else empty.
  std::string_view windowText() const { return {m_text.data(), m_textSize}; }

 private:
  enum class Kind { missing, number, count, word };
  Kind m_kind = Kind::missing;
  double m_number = 0;
  std::int64_t m_count = 0;
  std::string_view m_word;
  std::array<char, 15> m_text{};
  std::size_t m_textSize = 0;
};

inline constexpr std::size_t MaxColumns = 20;

// The values of one result, one for each column of its command, in order;
// all missing at first.
class Record {
 public:
  explicit Record(std::span<const Column> columns) : m_columns(columns) {}

  std::span<const Column> columns() const { return m_columns; }
  // The value of the column `name`; an unknown name is a programming error
  // (std::logic_error).
  const Value& operator[](std::string_view name) const { return m_values[indexOf(name)]; }
  void set(std::string_view name, Value value) { m_values[indexOf(name)] = value; }
  const Value& at(std::size_t column) const { return m_values[column]; }

 private:
  std::size_t indexOf(std::string_view name) const;

  std::span<const Column> m_columns;
  std::array<Value, MaxColumns> m_values{};
};

enum class Form { text, tsv, csv, json, apa };

inline constexpr std::string_view FormNames = "text tsv csv json apa";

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
