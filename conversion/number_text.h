#pragma once

#include <charconv>

// The two number-text operations of the conversion rules, exact and free of
// any locale, with the same results on every platform. The standard library
// of the web toolchain has no floating-point std::from_chars or
// std::to_chars; these take their place everywhere, so that one code path
// writes every platform's texts.
namespace conversion {

// Reads the plain decimal text [first, last): digits with at most one full
// stop, at least one digit, no sign and no exponent ("ddd", "ddd.",
// "ddd.ddd", ".ddd"). `value` receives the double nearest to the decimal
// (ties to even); a decimal beyond the largest double gives infinity and one
// nearer to zero than half the smallest subnormal gives zero. The result's
// ptr is the end of what was read. The same as std::from_chars with
// std::chars_format::fixed on such texts.
std::from_chars_result readDecimal(const char* first, const char* last, double& value);

// Writes the exact value of the finite, non-negative `value` rounded to
// `decimals` decimal places (0 to 17; ties to even): the integer digits
// without leading zeros (a zero integer part as "0"), then, when `decimals`
// is not 0, a full stop and exactly `decimals` digits. The same text as
// std::to_chars(first, last, value, std::chars_format::fixed, decimals).
// Returns {last, std::errc::value_too_large} when [first, last) is too short.
std::to_chars_result writeFixed(char* first, char* last, double value, int decimals);

// Writes the finite `value` with the fewest significant digits that read
// back as the same double (ties between two such texts go to the nearer,
// then to the even last digit): a "-" for a negative value or -0, then the
// digits without trailing zeros, plainly from 0.001 up to below 1e16
// ("0.549306", "-12.5", "4128487750.855011", "0"), and otherwise as a digit,
// the rest after a full stop, "e" and a signed exponent of at least two
// digits ("2.1835959e-04", "1e+16"). JSON, R and spreadsheets read both
// forms. Returns {last, std::errc::value_too_large} when [first, last) is
// too short; 26 characters always suffice.
std::to_chars_result writeShortest(char* first, char* last, double value);

}  // namespace conversion
