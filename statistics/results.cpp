/*
 * Writes a command's result values in each output form. The Value factories build a small tagged
 * value: a number, a count, a word held by pointer, or missing. appendText gives the text form: a
 * window's own text first, else the style's mask, else the data form. appendData gives the data
 * form, which the TSV, CSV and JSON rows write for each cell of a Record, in the order of its
 * Columns. appendHeader and appendRow pick the same separator from the form, so a header and its
 * rows line up.
 */
#include "statistics/results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "conversion/conversion_rules.h"
#include "conversion/number_text.h"
#include "statistics/json.h"

namespace statistics {

namespace {

constexpr std::string_view Missing = "NA";

void appendInteger(std::string& out, std::int64_t value) {
  char digits[24];
  // A signed 64-bit integer needs at most 20 characters (a sign and 19 digits), so 24 is enough;
  // only the characters up to the end that to_chars returns are appended.
  out.append(digits, std::to_chars(digits, std::end(digits), value).ptr);
}

void appendShortest(std::string& out, double value) {
  char text[32];
  out.append(text, conversion::writeShortest(text, std::end(text), value).ptr);
}

// A CSV field, quoted as RFC 4180 asks when it holds a comma, a quote or a
// line end.
void appendCsvField(std::string& out, std::string_view field) {
  // A field is quoted whole and each quote is doubled: `say "hi"` becomes `"say ""hi"""`, and
  // `a,b` becomes `"a,b"`.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

Value Value::number(double value) {
  Value result{};
  // What no double can show has no value to give.
  if (!std::isfinite(value)) return result;
  result.m_kind = Kind::number;
  result.m_number = value;
  return result;
}

Value Value::count(std::int64_t value) {
  Value result{};
  result.m_kind = Kind::count;
  result.m_count = value;
  return result;
}

Value Value::word(std::string_view word) {
  Value result{};
  result.m_kind = Kind::word;
  // Only the pointer and size are kept; nothing is copied.
  result.m_word = word.data();
  result.m_wordSize = static_cast<std::uint32_t>(word.size());
  return result;
}

Value Value::windowNumber(double value, std::string_view text) {
  Value result = number(value);
  // A text longer than 13 characters is cut to 13. A value that is not finite stays missing, and
  // appendText writes NA for it before it looks at the window's text.
  const std::size_t size = std::min(text.size(), result.m_text.size());
  std::copy_n(text.begin(), size, result.m_text.begin());
  result.m_textSize = static_cast<std::uint8_t>(size);
  return result;
}

std::optional<Form> formNamed(std::string_view name) {
  for (const Form form : {Form::text, Form::tsv, Form::csv, Form::json, Form::apa}) {
    // Each form's name is looked up through nameOf, so the names are written in one place only.
    if (nameOf(form) == name) return form;
  }
  return std::nullopt;
}

std::string_view nameOf(Form form) {
  switch (form) {
    case Form::text:
      return "text";
    case Form::tsv:
      return "tsv";
    case Form::csv:
      return "csv";
    case Form::json:
      return "json";
    case Form::apa:
      break;
  }
  return "apa";
}

void appendText(std::string& out, const Value& value, Style style) {
  if (value.missing()) {
    out += Missing;
    return;
  }
  // The window's text wins over the style's mask.
  if (!value.windowText().empty()) {
    out += value.windowText();
    return;
  }
  switch (style) {
    case Style::rMask:
      out += conversion::Format(value.number(), conversion::RMask);
      return;
    case Style::zMask:
      out += conversion::Format(value.number(), conversion::ZMask);
      return;
    case Style::p:
      // p is never above 1: six decimals without the integer zero; a p that
      // would round to zero says that it is below the last digit instead.
      if (value.number() < 0.000001) {
        out += "<.000001";
      } else {
        out += std::string_view(conversion::Format(value.number(), conversion::RMask)).substr(1);
      }
      return;
    case Style::count:
    case Style::word:
      break;
  }
  // Only the count and word styles reach this line; they are written as the data forms write them.
  appendData(out, value);
}

std::string textOf(const Value& value, Style style) {
  std::string text;
  appendText(text, value, style);
  return text;
}

void appendData(std::string& out, const Value& value) {
  if (value.missing()) {
    out += Missing;
  } else if (value.isWord()) {
    out += value.word();
  } else if (value.isCount()) {
    appendInteger(out, value.count());
  } else {
    appendShortest(out, value.number());
  }
}

std::string dataOf(const Value& value) {
  std::string text;
  appendData(text, value);
  return text;
}

void appendHeader(std::string& out, Form form, std::span<const Column> columns) {
  const char separator = form == Form::csv ? ',' : '\t';
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += separator;
    if (form == Form::csv) {
      appendCsvField(out, columns[i].name);
    } else {
      out += columns[i].name;
    }
  }
  out += '\n';
}

void appendRow(std::string& out, Form form, std::span<const Column> columns, const Record* record) {
  // With no record, every column reads this default Value, which is missing.
  const Value missing{};
  if (form == Form::json) {
    out += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += ',';
      json::appendString(out, columns[i].name);
      out += ':';
      const Value& value = record != nullptr ? record->at(i) : missing;
      // In JSON a missing value becomes null and a word becomes a JSON string; numbers and counts
      // are written bare, in the data form.
      if (value.missing()) {
        out += "null";
      } else if (value.isWord()) {
        json::appendString(out, value.word());
      } else {
        appendData(out, value);
      }
    }
    out += "}\n";
    return;
  }
  const char separator = form == Form::csv ? ',' : '\t';
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += separator;
    const Value& value = record != nullptr ? record->at(i) : missing;
    // Only words get CSV quoting; TSV writes every value as it is.
    if (form == Form::csv && value.isWord()) {
      appendCsvField(out, value.word());
    } else {
      appendData(out, value);
    }
  }
  out += '\n';
}

}  // namespace statistics
