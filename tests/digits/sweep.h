#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/conversion_rules.h"

// The sweep behind the digit digest: every six-decimal r in (-1, 1) and every
// six-decimal z in [-6.10303, 6.10303], typed as a person would type it and
// taken through Val, the transformations and Format as Calculate takes it.
// About 16 million texts are written; every platform must write the same.
namespace digits {

inline constexpr std::int64_t MaxRUnits = 999999;   // r up to 0.999999 in magnitude
inline constexpr std::int64_t MaxZUnits = 6103030;  // z up to 6.103030 in magnitude

// "-0.000123" for -123 units of 0.000001: a minus sign when negative, the
// integer digits, a full stop and six decimals.
inline std::string typedText(std::int64_t units) {
  const std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  std::string decimals = std::to_string(magnitude % 1000000 + 1000000);  // "1" and six digits
  decimals[0] = '.';
  // Appending only: GCC 12 warns wrongly (-Wrestrict) on prepending at -O3.
  std::string text = units < 0 ? "-" : "";
  text += std::to_string(magnitude / 1000000);
  text += decimals;
  return text;
}

// Calls visitor.read(text, value) for every text read with Val and
// visitor.written(value, mask, text) for every text written with Format, in
// a fixed order. For each r: Val, then (when convertible) ZFromR and the z
// mask, Val of that text and RFromZ with the r mask, as Calculate does with
// an r typed into an empty form. For each z: Val, RFromZ and the r mask.
template <class Visitor>
void sweep(Visitor& visitor) {
  using namespace conversion;
  for (std::int64_t units = -MaxRUnits; units <= MaxRUnits; ++units) {
    const std::string typed = typedText(units);
    const double r = Val(typed);
    visitor.read(typed, r);
    if (!RConvertible(r)) continue;
    const double z = ZFromR(r);
    const std::string zText = Format(z, ZMask);
    visitor.written(z, ZMask, zText);
    const double zBack = Val(zText);
    visitor.read(zText, zBack);
    if (!ZConvertible(zBack)) continue;
    const double rBack = RFromZ(zBack);
    visitor.written(rBack, RMask, Format(rBack, RMask));
  }
  for (std::int64_t units = -MaxZUnits; units <= MaxZUnits; ++units) {
    const std::string typed = typedText(units);
    const double z = Val(typed);
    visitor.read(typed, z);
    if (!ZConvertible(z)) continue;
    const double r = RFromZ(z);
    visitor.written(r, RMask, Format(r, RMask));
  }
}

// FNV-1a, 64 bits, over every written text and a newline after each.
class Digest {
 public:
  void read(const std::string&, double) {}

  void written(double, std::string_view, const std::string& text) {
    for (const char c : text) add(static_cast<unsigned char>(c));
    add('\n');
    ++m_texts;
  }

  std::uint64_t value() const { return m_hash; }
  std::uint64_t texts() const { return m_texts; }

 private:
  void add(unsigned char byte) {
    m_hash ^= byte;
    m_hash *= 0x100000001B3;
  }

  std::uint64_t m_hash = 0xCBF29CE484222325;
  std::uint64_t m_texts = 0;
};

// "fnv1a64 0123456789abcdef texts 16206057": what the digest program prints.
inline std::string digestLine(const Digest& digest) {
  char hex[16];
  const char* const end = std::to_chars(std::begin(hex), std::end(hex), digest.value(), 16).ptr;
  std::string line = "fnv1a64 ";
  line.append(static_cast<std::size_t>(std::end(hex) - end), '0');
  line.append(static_cast<const char*>(hex), end);
  return line + " texts " + std::to_string(digest.texts());
}

}  // namespace digits
