// The digit sweep on the build machine: every text read is read as the C
// library reads it, and every text written is the exact decimal of its
// double. Its digest is the one the Windows and WebAssembly builds of the
// sweep must print.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "conversion/conversion_rules.h"
#include "tests/conversion/reference_decimal.h"
#include "tests/digits/sweep.h"

namespace {

using conversion::testing::CLocaleStrtod;
using conversion::testing::Describe;
using conversion::testing::ReferenceFormat;

struct Checker : digits::Digest {
  int failures = 0;

  void read(const std::string& text, double value) {
    const double expected = CLocaleStrtod(text);
    if (std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected) && failures++ < 10) {
      ADD_FAILURE() << "Val(\"" << text << "\") = " << Describe(value) << ", strtod " << Describe(expected);
    }
  }

  void written(double value, std::string_view mask, const std::string& text) {
    const std::string expected = ReferenceFormat(value, mask == conversion::RMask);
    if (text != expected && failures++ < 10) {
      ADD_FAILURE() << "Format(" << Describe(value) << ") = " << text << ", exactly " << expected;
    }
    Digest::written(value, mask, text);
  }
};

TEST(DigitSweep, ReadsAndWritesEveryTextExactly) {
  Checker checker;
  digits::sweep(checker);
  EXPECT_EQ(checker.failures, 0);
  // Each nonzero r writes its z, and the r back unless that z lies beyond
  // 6.10303, as it does for the ten magnitudes from 0.99999 up; each z
  // writes its r.
  EXPECT_EQ(checker.texts(), 2 * digits::MaxRUnits + 2 * (digits::MaxRUnits - 10) + (2 * digits::MaxZUnits + 1));
  std::cout << digits::digestLine(checker) << "\n";
}

TEST(DigitSweep, TypesSignedSixDecimalTexts) {
  EXPECT_EQ(digits::typedText(0), "0.000000");
  EXPECT_EQ(digits::typedText(-123), "-0.000123");
  EXPECT_EQ(digits::typedText(digits::MaxZUnits), "6.103030");
  EXPECT_EQ(digits::typedText(-digits::MaxRUnits), "-0.999999");
}

}  // namespace
