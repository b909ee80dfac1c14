#include "conversion/conversion_rules.h"

#include "conversion/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace conversion {

namespace {

// Each bound is the double nearest to the decimal written here; none is
// derived from another.
constexpr double MinConvertibleMagnitude = 0.000001;  // RConvertible, inclusive
constexpr double ConvertibleMagnitudeLimit = 1.0;     // RConvertible, exclusive
constexpr double ZLimit = 6.10303;                    // ZConvertible, inclusive, both signs
constexpr double MaxInRangeMagnitude = 0.999999;      // ROutOfRange, exclusive

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Format's fast path works on the rounded product magnitude * 1e6. Below
// 2^32 the product stays below 2^52, where every half-integer is a double;
// rounding to nearest is monotonic and keeps doubles fixed, so the rounded
// product lies on the same side of each half-integer as the exact product,
// or on it. Only a rounded product that is exactly a half-integer leaves the
// exact side undecided.
constexpr double FastPathLimit = 4294967296.0;  // 2^32

// The magnitude lies exactly halfway between two multiples of 0.000001. Such
// a double is k * 0.000001 + 0.0000005 = (2k + 1) / (2^7 * 5^6), which a
// binary fraction can only be when magnitude * 128 is an odd integer.
bool isSixDecimalTie(double magnitude) {
  const double scaled = magnitude * 128.0;  // exact: a power of two
  return scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0;
}

// Adds one unit in the last digit of the decimal text [first, last), skipping
// the full stop. The caller leaves room before `first` for a new leading 1.
char* incrementDecimal(char* first, char* last) {
  for (char* p = last; p != first;) {
    --p;
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      return first;
    }
    *p = '0';
  }
  *--first = '1';
  return first;
}

// Writes the magnitude rounded to six decimals ("12.345678") at `first` and
// returns the end, or returns nullptr when the fast path cannot decide.
char* writeSixDecimalsFast(double magnitude, char* first, char* limit) {
  if (!(magnitude < FastPathLimit)) return nullptr;
  const double scaled = magnitude * 1e6;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (fraction == 0.5) return nullptr;

  const std::uint64_t units = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  const std::uint64_t integer = units / 1000000;
  char* integerEnd = first;
  if (integer < 10) {
    // The usual case, a one-digit integer part, without a general conversion.
    if (limit - first < 1) return nullptr;
    *integerEnd++ = static_cast<char>('0' + integer);
  } else {
    const auto [end, error] = std::to_chars(first, limit, integer);
    if (error != std::errc{}) return nullptr;
    integerEnd = end;
  }
  // The full stop and six decimals must still fit after the integer digits.
  if (limit - integerEnd < 7) return nullptr;
  char* last = integerEnd;
  *last++ = '.';
  // The six decimals with their leading zeros, last digit first.
  auto decimals = static_cast<std::uint32_t>(units % 1000000);
  for (int digit = 5; digit >= 0; --digit) {
    last[digit] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return last + 6;
}

}  // namespace

DecimalSpan ScanDecimal(std::string_view text) {
  DecimalSpan span;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  span.start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    span.negative = text[i] == '-';
    ++i;
  }
  span.digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  span.integerEnd = i;
  span.found = i != span.digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t q = i + 1;
    while (q < text.size() && isDigit(text[q])) ++q;
    // A full stop belongs to the number only beside a digit.
    if (span.found || q != i + 1) {
      span.found = true;
      i = q;
    }
  }
  span.end = i;
  return span;
}

double Val(std::string_view text) { return Val(text, ScanDecimal(text)); }

double Val(std::string_view text, const DecimalSpan& number) {
  if (!number.found) return 0.0;

  // After the sign the number is already the clean text "ddd", "ddd.",
  // "ddd.ddd" or ".ddd", which readDecimal reads correctly rounded and
  // without regard to the locale; beyond the largest double it gives
  // infinity.
  double value = 0.0;
  readDecimal(text.data() + number.digits, text.data() + number.end, value);
  return number.negative ? -value : value;
}

double ZFromR(double r) {
  // Quotient first, then one logarithm (not a difference of two logarithms).
  const double q = (1.0 + r) / (1.0 - r);
  const double L = std::log(q);
  return 0.5 * L;
}

double RFromZ(double z) {
  const double e = std::exp(2.0 * z);
  return (e - 1.0) / (e + 1.0);
}

bool RConvertible(double r) {
  const double magnitude = std::fabs(r);
  return magnitude >= MinConvertibleMagnitude && magnitude < ConvertibleMagnitudeLimit;
}

bool ZConvertible(double z) { return z >= -ZLimit && z <= ZLimit; }

bool ROutOfRange(double r) {
  const double magnitude = std::fabs(r);
  return magnitude < MinConvertibleMagnitude || magnitude > MaxInRangeMagnitude;
}

void AppendFormat(std::string& out, double value, std::string_view mask) {
  bool omitZeroInteger = false;
  if (mask == RMask) {
    omitZeroInteger = true;
  } else if (mask != ZMask) {
    throw std::invalid_argument("Format: unknown number mask");
  }
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+inf" : "-inf";
    return;
  }

  const double magnitude = std::fabs(value);
  // Room for the sign, a carry digit, the 309 integer digits of the largest
  // double, the full stop and seven decimals.
  char digits[321];
  char* first = digits + 2;
  char* last = writeSixDecimalsFast(magnitude, first, std::end(digits));
  if (last == nullptr) {
    if (isSixDecimalTie(magnitude)) {
      // writeFixed rounds ties to even; write the seven exact decimals and
      // round the tie away from zero by hand.
      last = writeFixed(first, std::end(digits), magnitude, 7).ptr;
      --last;
      first = incrementDecimal(first, last);
    } else {
      // Not a tie, so writeFixed's correctly rounded result is the only answer.
      last = writeFixed(first, std::end(digits), magnitude, 6).ptr;
    }
  }

  char* const point = last - 7;
  const bool zeroInteger = point - first == 1 && *first == '0';
  bool zeroResult = zeroInteger;
  for (const char* d = point + 1; zeroResult && d != last; ++d) zeroResult = *d == '0';

  // The sign goes just before the digits kept, and the text is appended once.
  char* const from = omitZeroInteger && zeroInteger ? point : first;
  from[-1] = value < 0 && !zeroResult ? '-' : '+';
  out.append(from - 1, last);
}

double ValOfFormatted(std::string_view written) {
  std::uint64_t units = 0;
  for (std::size_t i = 1; i < written.size(); ++i) {
    if (written[i] != '.') units = units * 10 + static_cast<std::uint64_t>(written[i] - '0');
  }
  const double value = static_cast<double>(units) / 1e6;
  return written.front() == '-' ? -value : value;
}

std::string Format(double value, std::string_view mask) {
  std::string text;
  AppendFormat(text, value, mask);
  return text;
}

}  // namespace conversion
