/*
 * Provides references built without the conversion library. ReferenceFormat splits a double into
 * an integer mantissa and a binary exponent, scales by 10^7 in 128-bit arithmetic and rounds on
 * the seventh decimal. CLocaleStrtod reads text with strtod_l in a "C" locale made once, and
 * Describe shows hex bits beside a decimal.
 */
#include "tests/conversion/reference_decimal.h"

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace conversion::testing {

namespace {
__extension__ typedef unsigned __int128 Uint128;
}  // namespace

std::string ReferenceFormat(double value, bool rMask) {
  // The negated comparison also throws for NaN, which compares false.
  if (!(std::fabs(value) < ReferenceFormatLimit)) throw std::out_of_range("ReferenceFormat");

  // |value| = mantissa * 2^exponent exactly.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(value));
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  // A biased exponent of 0 is subnormal: there is no hidden bit, and the scale is 2^-1074.
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    // For example, 0.5 has biased exponent 1022 and mantissa 2^52, so exponent is -53, giving 2^52
    // * 2^-53.
    exponent = biased - 1075;
  }

  // tenMillionths = floor(|value| * 10^7); below 2^53 * 2^24, so 128 bits hold it.
  Uint128 tenMillionths = Uint128{mantissa} * 10000000u;
  if (exponent >= 0) {
    tenMillionths <<= exponent;
  } else {
    // Shifts of 128 or more are undefined for the type, so they give 0 directly.
    tenMillionths = -exponent >= 128 ? 0 : tenMillionths >> -exponent;
  }
  // The seventh decimal of the exact value decides: 5 or more rounds up.
  const auto units = static_cast<std::uint64_t>(tenMillionths / 10 + (tenMillionths % 10 >= 5 ? 1 : 0));

  // A value that rounds to zero gets "+"; for example, -0.00000001 gives units 0.
  std::string text = value < 0 && units != 0 ? "-" : "+";
  const std::uint64_t integer = units / 1000000;
  if (integer != 0 || !rMask) text += std::to_string(integer);
  const std::string decimals = std::to_string(units % 1000000);
  text += '.';
  // Pads the fraction to six digits: 7813 becomes .007813.
  text.append(6 - decimals.size(), '0');
  text += decimals;
  return text;
}

double CLocaleStrtod(const std::string& text, std::size_t* consumed) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, cLocale);
  if (consumed != nullptr) *consumed = static_cast<std::size_t>(end - text.c_str());
  return value;
}

std::string Describe(double value) {
  char hex[64];
  char* end = std::to_chars(hex, hex + sizeof hex, std::fabs(value), std::chars_format::hex).ptr;
  char dec[64];
  char* decEnd = std::to_chars(dec, dec + sizeof dec, value).ptr;
  return (std::signbit(value) ? "-0x" : "0x") + std::string(hex, end) + " (" + std::string(dec, decEnd) + ")";
}

}  // namespace conversion::testing
