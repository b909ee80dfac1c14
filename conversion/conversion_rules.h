#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The numeric rules of the converter. Pure functions, no state, no locale:
// the full stop is the decimal separator in everything read and written.
namespace conversion {

// The range message shown when a result lies outside the working range.
inline constexpr std::string_view RangeMessage = "r values must range from -1.00 to +1.00";

// Output masks: ZMask writes "+0.549306", RMask writes "+.500000".
inline constexpr std::string_view ZMask = "+0.000000";
inline constexpr std::string_view RMask = "+.000000";

// Where the decimal number at the start of `text` lies, by the one grammar
// of decimal numbers that Val reads and that stricter readers build on:
// optional leading spaces and tabs, an optional "+" or "-", then digits with
// an optional fraction (".5" and "5." both count, "." alone does not), no
// exponent. Offsets are into `text`.
struct DecimalSpan {
  bool found = false;          // at least one digit was read
  bool negative = false;       // the sign was "-"
  std::size_t start = 0;       // the sign, or the first digit or full stop
  std::size_t digits = 0;      // the first digit or full stop, after the sign
  std::size_t integerEnd = 0;  // one past the integer digits
  std::size_t end = 0;         // one past the number's last character
};

// Scans the decimal number at the start of `text`; nothing is read past the
// first character that does not continue it. When no digit is found, `found`
// is false and the offsets mean nothing.
DecimalSpan ScanDecimal(std::string_view text);

// Reads the decimal number at the start of `text`: optional leading spaces and
// tabs, an optional sign, then digits with an optional fraction (".5" and "5."
// both count). Reading stops at the first character that does not continue the
// number; no exponent is read. Returns 0 when no digit was read, otherwise the
// double nearest to the decimal read (correctly rounded), negated for "-"
// ("-0" gives -0.0). Reads back every text Format writes ("+.500000" is 0.5).
// A number beyond the largest double reads as infinity.
double Val(std::string_view text);

// Val of `text` whose number ScanDecimal(text) has already found.
double Val(std::string_view text, const DecimalSpan& number);

// Fisher's z of r: 0.5 * ln((1 + r) / (1 - r)). Only for RConvertible(r).
double ZFromR(double r);

// The r of a Fisher z: (e^(2z) - 1) / (e^(2z) + 1). Only for ZConvertible(z).
double RFromZ(double z);

// 0.000001 <= |r| < 1.0 (lower bound inclusive, upper exclusive).
bool RConvertible(double r);

// -6.10303 <= z <= 6.10303 (both bounds inclusive, on the signed value).
bool ZConvertible(double z);

// |r| < 0.000001 or |r| > 0.999999 (both bounds exclusive). Not the
// complement of RConvertible: 0.9999995 is both convertible and out of range.
bool ROutOfRange(double r);

// Writes `value` with ZMask or RMask: sign, integer part (with RMask a zero
// integer part is omitted), full stop, exactly six decimals. The rounding is of
// the double's exact value; an exact tie at the seventh decimal rounds away
// from zero. A result that reads as zero is written with "+", never "-".
// Any other mask is a programming error and throws std::invalid_argument.
// Infinities and NaN (never passed by the form) give "+inf", "-inf", "nan".
std::string Format(double value, std::string_view mask);

// Format's text, appended to `out` (no string of its own: a long column of
// conversions allocates nothing a line).
void AppendFormat(std::string& out, double value, std::string_view mask);

// Val of a text Format wrote ("+0.549306", "-.500000": a sign, integer
// digits, a full stop and six decimals) for a value below 9,007,199,254 (as
// every z and r of the conversions is), without the search for where the
// number begins and ends. Its digits then make an integer below 2^53 and
// 10^6 is exact, so the one division gives the double nearest to the
// decimal, as Val does.
double ValOfFormatted(std::string_view written);

}  // namespace conversion
