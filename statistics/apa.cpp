/*
 * Formats numbers in APA style. fixed() rounds the magnitude with conversion::writeFixed and adds
 * the U+2212 minus only when a non-zero digit survives the rounding. It can also drop the zero
 * before the full stop. bounded, small, statistic and p all build on fixed(). percent and shortest
 * instead start from the shortest round-trip decimal text, so binary noise never shows in their
 * output.
 */
#include "statistics/apa.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>

#include "conversion/number_text.h"

namespace statistics::apa {

namespace {

// The UTF-8 encoding of U+2212. Its byte length, Minus.size(), is used to strip it.
constexpr std::string_view Minus = "\u2212";

// |value| rounded to `decimals`, with the minus sign unless it rounds to zero.
std::string fixed(double value, int decimals, bool leadingZero) {
  // 400 bytes hold the 309 integer digits of the largest double, plus the point and 17 decimals.
  char digits[400];
  const char* const end = conversion::writeFixed(digits, std::end(digits), std::fabs(value), decimals).ptr;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  std::string result;
  // -0.004 at two decimals gives "0.00" with no minus, because no non-zero digit is left.
  if (value < 0 && text.find_first_of("123456789") != std::string_view::npos) result += Minus;
  // "0.50" becomes ".50", while "1.00" and "12.30" stay as they are.
  if (!leadingZero && text.substr(0, 2) == "0.") text.remove_prefix(1);
  result += text;
  return result;
}

// Whether `text` (fixed's) reads as 1 or -1.
bool roundsToOne(std::string_view text) {
  if (text.substr(0, Minus.size()) == Minus) text.remove_prefix(Minus.size());
  // "1.000" and "−1.00" count as one, while "1.01" and ".999" do not.
  return text.substr(0, 2) == "1." && text.find_first_not_of('0', 2) == std::string_view::npos;
}

// The digits of `text` from its first one that is not 0.
std::size_t significantDigits(std::string_view text) {
  // Counts the digit characters from the first non-zero one, skipping the point: "0.0043" gives 2
  // and "0.00" gives 0.
  const std::size_t first = text.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  std::size_t count = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') ++count;
  }
  return count;
}

}  // namespace

std::string bounded(double value) {
  std::string text = fixed(value, 2, false);
  // Inside (-1, 1), as many decimals as it takes not to read as 1.
  for (int decimals = 3; std::fabs(value) < 1 && roundsToOne(text) && decimals <= 17; ++decimals) {
    text = fixed(value, decimals, false);
  }
  return text;
}

std::string small(double value) {
  std::string text = fixed(value, 2, true);
  // Two decimals are kept when they show a non-zero digit, or when the value is exactly zero
  // ("0.00").
  if (significantDigits(text) > 0 || value == 0) return text;
  // Two significant digits: as many decimals as the size of the value asks
  // (not as its rounded text would, whose carry makes 0.000953 0.0010).
  constexpr double Powers[] = {1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
                               1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16};
  // Values of 1e-3 or more get 4 decimals, and each smaller power of ten adds one. For 0.000953,
  // the check fails at 1e-3 and passes at 1e-4, giving 5 decimals and "0.00095".
  int decimals = 4;
  for (const double power : Powers) {
    if (std::fabs(value) >= power) break;
    ++decimals;
  }
  return fixed(value, std::min(decimals, 17), true);
}

std::string statistic(double value) { return fixed(value, 2, true); }

std::string p(double value, bool oneSided) {
  // Values of .9995 or more would round to "1.000", so they print as "p > .999". Any value below
  // .001, negative ones included, prints "p < .001". For example, 0.0812 gives "p = .081".
  std::string text = value < 0.001     ? "p < .001"
                     : value >= 0.9995 ? "p > .999"
                                       : "p = " + fixed(value, 3, false);
  if (oneSided) text += ", one-tailed";
  return text;
}

// The level goes through percent(), and both limits are formatted with the same function.
std::string interval(double level, double lower, double upper, std::string (*number)(double), bool oneSided) {
  return std::string(oneSided ? ", one-sided " : ", ") + percent(level) + "% CI [" + number(lower) + ", " +
         number(upper) + "]";
}

std::string percent(double fraction) {
  // The shortest decimal of the fraction, its full stop moved two places:
  // exact, where fraction * 100 in doubles would give 95.00000000000001.
  char text[32];
  const char* const end = conversion::writeShortest(text, std::end(text), fraction).ptr;
  std::string_view shortest(text, static_cast<std::size_t>(end - text));
  std::string digits;
  int exponent = 0;  // the value is 0.digits * 10^exponent
  const std::size_t e = shortest.find('e');
  const std::string_view mantissa = shortest.substr(0, e);
  int pointAt = -1;
  for (const char c : mantissa) {
    if (c == '.') {
      pointAt = static_cast<int>(digits.size());
    } else if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  // exponent counts the digits in front of the point. For "0.95", the digits are "095" with the
  // point after the first, so exponent is 1. Adding 2 and removing the one leading zero gives
  // digits "95" with exponent 2, which prints "95". For 0.999, the same steps give "999" with
  // exponent 2, which prints "99.9".
  exponent = pointAt < 0 ? static_cast<int>(digits.size()) : pointAt;
  if (e != std::string_view::npos) {
    const std::string_view power = shortest.substr(e + 1);
    int shift = 0;
    // Skips a leading '+', which from_chars does not accept. A '-' is read as part of the number.
    std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(), shift);
    exponent += shift;
  }
  exponent += 2;
  const std::size_t firstDigit = digits.find_first_not_of('0');
  // A fraction whose digits are all zeros prints as "0".
  if (firstDigit == std::string::npos) return "0";
  exponent -= static_cast<int>(firstDigit);
  digits.erase(0, firstDigit);
  while (digits.size() > 1 && digits.back() == '0' && static_cast<int>(digits.size()) > exponent) digits.pop_back();
  std::string result;
  if (exponent <= 0) {
    // A result below 1: 0.0005 gives exponent -1, which prints "0.05".
    result = "0." + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
  } else if (static_cast<std::size_t>(exponent) >= digits.size()) {
    result = digits + std::string(static_cast<std::size_t>(exponent) - digits.size(), '0');
  } else {
    result = digits.substr(0, static_cast<std::size_t>(exponent)) + "." +
             digits.substr(static_cast<std::size_t>(exponent));
  }
  return result;
}

std::string shortest(double value) {
  char text[32];
  std::string result(text, conversion::writeShortest(text, std::end(text), value).ptr);
  // "0.05" becomes ".05". Text that does not start with "0." is kept as it is.
  if (result.size() > 1 && result.front() == '0' && result[1] == '.') result.erase(0, 1);
  return result;
}

std::string integer(std::int64_t value) {
  char digits[24];
  // 24 bytes are enough for any int64 in decimal: up to 19 digits and a sign.
  return {digits, std::to_chars(digits, std::end(digits), value).ptr};
}

}  // namespace statistics::apa
