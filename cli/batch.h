#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// What quenmar-cli needs to read standard input line by line, fast, and to
// name what it read in its messages.
namespace cli {

inline constexpr char Program[] = "quenmar-cli";

// Hands each line of `in` to `onLine`, without its line end ('\n'; a
// carriage return before it stays, for the readers to drop); a final line
// without a line end counts as a line, and nothing follows the last line
// end. A UTF-8 byte-order mark at the very start is not part of the first
// line. The input is taken in blocks of what is there: before waiting for
// more, `beforeWait` runs, so that someone typing sees each answer, and
// reading stops when it or `onLine` returns false. Returns false when `in`
// could not be read to its end.
bool forEachLine(std::istream& in, const std::function<bool(std::string_view line)>& onLine,
                 const std::function<bool()>& beforeWait);

// The text `raw` as a message quotes it: in double quotes, cut after 60 bytes
// (at a character's start) with "..." so a stray binary line cannot flood the
// terminal. Control bytes (C0 and DEL), the C1 controls and bytes that are not
// part of well-formed UTF-8 are written as \xHH, each byte; characters that
// a terminal shows as nothing or as a plain space (U+00A0, U+200B, U+202E,
// U+FEFF...) as <U+00A0>; other UTF-8 characters are copied.
std::string quote(std::string_view raw);

// `value` in decimal digits, without a locale.
std::string decimalString(std::uint64_t value);

}  // namespace cli
