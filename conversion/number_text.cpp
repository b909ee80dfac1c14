#include "conversion/number_text.h"

#include <dragonbox/dragonbox.h>
#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

namespace conversion {

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr int MaxDecimals = 17;

constexpr std::uint64_t powerOfTen(int exponent) {
  std::uint64_t power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// Copies [from, to) to `first` when it fits before `last`.
std::to_chars_result put(char* first, char* last, const char* from, const char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  if (static_cast<std::size_t>(last - first) < size) return {last, std::errc::value_too_large};
  std::memcpy(first, from, size);
  return {first + size, std::errc{}};
}

// The decimal digits of an integer below 2^128: its high part (below 2^64)
// and its low 19 digits, each written from 64 bits, so that 128-bit division
// happens once and not once a digit.
std::to_chars_result putInteger(char* first, char* last, Uint128 n) {
  constexpr std::uint64_t LowUnit = powerOfTen(19);
  const auto high = static_cast<std::uint64_t>(n / LowUnit);
  const auto low = static_cast<std::uint64_t>(n % LowUnit);
  char digits[40];
  char* p = digits;
  if (high != 0) {
    p = std::to_chars(p, std::end(digits), high).ptr;
    // 10^19 + low does not fit 64 bits: pad by hand.
    char lowDigits[19];
    char* const lowEnd = std::to_chars(lowDigits, std::end(lowDigits), low).ptr;
    const auto lowLength = static_cast<std::size_t>(lowEnd - lowDigits);
    std::memset(p, '0', 19 - lowLength);
    std::memcpy(p + (19 - lowLength), lowDigits, lowLength);
    p += 19;
  } else {
    p = std::to_chars(p, std::end(digits), low).ptr;
  }
  return put(first, last, digits, p);
}

// The digits of mantissa * 2^exponent for exponents too large for 128 bits:
// base-10^9 limbs, least significant first. The largest double has 309
// digits, 35 limbs.
std::to_chars_result putLargeInteger(char* first, char* last, std::uint64_t mantissa, int exponent) {
  constexpr std::uint64_t Base = 1000000000;
  std::array<std::uint64_t, 36> limbs{};
  std::size_t used = 0;
  for (; mantissa != 0; mantissa /= Base) limbs[used++] = mantissa % Base;
  while (exponent > 0) {
    // A limb below 2^30 times 2^32, plus a carry below 2^33, stays below 2^63.
    const int shift = std::min(exponent, 32);
    exponent -= shift;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used; ++i) {
      const std::uint64_t product = (limbs[i] << shift) + carry;
      limbs[i] = product % Base;
      carry = product / Base;
    }
    for (; carry != 0; carry /= Base) limbs[used++] = carry % Base;
  }
  char digits[36 * 9];
  char* p = digits;
  p = std::to_chars(p, std::end(digits), limbs[used - 1]).ptr;
  for (std::size_t i = used - 1; i-- > 0;) {
    // 10^9 + the limb has ten digits; the last nine are the limb, zero-padded.
    char padded[10];
    std::to_chars(padded, std::end(padded), limbs[i] + Base);
    std::memcpy(p, padded + 1, 9);
    p += 9;
  }
  return put(first, last, digits, p);
}

// A full stop and `decimals` digits of `fraction`, zero-padded.
std::to_chars_result putDecimals(char* first, char* last, std::uint64_t fraction, int decimals) {
  if (decimals == 0) return {first, std::errc{}};
  char digits[MaxDecimals + 2];
  std::to_chars(digits, std::end(digits), fraction + powerOfTen(decimals));  // "1" then the padded decimals
  digits[0] = '.';
  return put(first, last, digits, digits + 1 + decimals);
}

}  // namespace

std::from_chars_result readDecimal(const char* first, const char* last, double& value) {
  const fast_float::from_chars_result result = fast_float::from_chars(first, last, value, fast_float::chars_format::fixed);
  return {result.ptr, result.ec};
}

std::to_chars_result writeFixed(char* first, char* last, double value, int decimals) {
  decimals = std::clamp(decimals, 0, MaxDecimals);
  // value = mantissa * 2^exponent exactly.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);  // the web toolchain's library has no std::bit_cast
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }

  if (exponent >= 0) {
    // An integer: all decimals are zero. Below 2^127 it fits 128 bits.
    std::to_chars_result result = exponent <= 74 ? putInteger(first, last, Uint128{mantissa} << exponent)
                                                 : putLargeInteger(first, last, mantissa, exponent);
    if (result.ec != std::errc{}) return result;
    return putDecimals(result.ptr, last, 0, decimals);
  }

  // units = value * 10^decimals rounded to an integer, ties to even. The
  // product of the mantissa and the power of ten stays below 2^53 * 2^57.
  const Uint128 scaled = Uint128{mantissa} * powerOfTen(decimals);
  const int shift = -exponent;
  Uint128 units = 0;
  if (shift < 128) {
    units = scaled >> shift;
    const Uint128 remainder = scaled - (units << shift);
    const Uint128 half = Uint128{1} << (shift - 1);
    if (remainder > half || (remainder == half && (units & 1) != 0)) ++units;
  }  // else the value is below 2^-75 and rounds to zero at any precision here

  // The value is below 2^53 here, so its integer part fits 64 bits.
  const std::uint64_t unit = powerOfTen(decimals);
  const auto integerPart = static_cast<std::uint64_t>(units / unit);
  const auto fraction = static_cast<std::uint64_t>(units - Uint128{integerPart} * unit);
  char digits[20];
  const char* const integerEnd = std::to_chars(digits, std::end(digits), integerPart).ptr;
  const std::to_chars_result integer = put(first, last, digits, integerEnd);
  if (integer.ec != std::errc{}) return integer;
  return putDecimals(integer.ptr, last, fraction, decimals);
}

std::to_chars_result writeShortest(char* first, char* last, double value) {
  char text[32];
  char* p = text;
  if (std::signbit(value)) *p++ = '-';
  if (value == 0) {
    *p++ = '0';
    return put(first, last, text, p);
  }
  // value = significand * 10^exponent, with the fewest digits that read back.
  // The compact table of powers of ten: a twentieth of the full one's size,
  // for the web page's download, at a few multiplications more.
  const auto decimal =
      jkj::dragonbox::to_decimal(value, jkj::dragonbox::policy::sign::ignore, jkj::dragonbox::policy::trailing_zero::remove,
                                 jkj::dragonbox::policy::cache::compact);
  char digits[20];
  char* const digitsEnd = std::to_chars(digits, std::end(digits), decimal.significand).ptr;
  const auto count = static_cast<int>(digitsEnd - digits);
  // The power of ten of the first digit.
  const int leading = count - 1 + decimal.exponent;
  if (leading >= -3 && leading < 16) {
    if (leading < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = leading + 1; i < 0; ++i) *p++ = '0';
      p = std::copy(digits, digitsEnd, p);
    } else if (leading + 1 >= count) {
      p = std::copy(digits, digitsEnd, p);
      for (int i = count; i <= leading; ++i) *p++ = '0';
    } else {
      p = std::copy(digits, digits + leading + 1, p);
      *p++ = '.';
      p = std::copy(digits + leading + 1, digitsEnd, p);
    }
    return put(first, last, text, p);
  }
  *p++ = digits[0];
  if (count > 1) {
    *p++ = '.';
    p = std::copy(digits + 1, digitsEnd, p);
  }
  *p++ = 'e';
  *p++ = leading < 0 ? '-' : '+';
  const int magnitude = leading < 0 ? -leading : leading;
  if (magnitude < 10) *p++ = '0';
  p = std::to_chars(p, std::end(text), magnitude).ptr;
  return put(first, last, text, p);
}

}  // namespace conversion
