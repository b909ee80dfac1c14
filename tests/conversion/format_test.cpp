/*
 * Checks ZFromR, RFromZ, Format and Val. Table rows pin the two transforms, whose values match
 * atanh and tanh, and Format's text for chosen values under ZMask and RMask. That text is signed
 * with six decimals, halves round away from zero, zero is written with a plus, and inf and nan are
 * spelled out. Sampled tests compare Format with ReferenceFormat's exact decimal rounding on
 * uniform values, random bit patterns, neighbours of midpoints and exact ties, each from a fixed
 * seed. The last test requires Val to read each written text back within half a unit of the sixth
 * decimal, and to format it back to the same text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "tests/conversion/reference_decimal.h"
#include "tests/conversion/row_name.h"

namespace conversion {
namespace {

using testing::Describe;
using testing::ReferenceFormat;

// ---- The two transformations, formatted ----

enum class Transform { ZFromR, RFromZ };

struct TransformRow {
  const char* name;
  Transform transform;
  double input;
  // Expected to ten decimals, hence the 1e-9 tolerance below; the text is the exact check.
  double value;      // to 10 decimals
  const char* text;  // z mask for ZFromR, r mask for RFromZ
  friend void PrintTo(const TransformRow& row, std::ostream* os) { *os << row.name; }
};

class TransformTable : public ::testing::TestWithParam<TransformRow> {};

TEST_P(TransformTable, ComputesAndFormats) {
  const TransformRow& row = GetParam();
  const bool toZ = row.transform == Transform::ZFromR;
  const double value = toZ ? ZFromR(row.input) : RFromZ(row.input);
  EXPECT_NEAR(value, row.value, 1e-9);
  EXPECT_EQ(Format(value, toZ ? ZMask : RMask), row.text) << "value " << Describe(value);
}

// r_of_rounded_z feeds 0.549306, the z text written for r = 0.5, and gets 0.4999998917, which
// still formats as +.500000.
INSTANTIATE_TEST_SUITE_P(
    Values, TransformTable,
    ::testing::Values(TransformRow{"z_of_half", Transform::ZFromR, 0.5, 0.5493061443, "+0.549306"},
                      TransformRow{"z_of_minus_0_3", Transform::ZFromR, -0.3, -0.3095196042, "-0.309520"},
                      TransformRow{"z_of_0_99", Transform::ZFromR, 0.99, 2.6466524124, "+2.646652"},
                      TransformRow{"z_of_minus_0_8", Transform::ZFromR, -0.8, -1.0986122887, "-1.098612"},
                      TransformRow{"z_of_eight_nines", Transform::ZFromR, 0.99999999, 9.5569139572, "+9.556914"},
                      TransformRow{"r_of_half", Transform::RFromZ, 0.5, 0.4621171573, "+.462117"},
                      TransformRow{"r_of_one", Transform::RFromZ, 1.0, 0.7615941560, "+.761594"},
                      TransformRow{"r_of_rounded_z", Transform::RFromZ, 0.549306, 0.4999998917, "+.500000"},
                      TransformRow{"r_of_z_limit", Transform::RFromZ, 6.10303, 0.9999899999, "+.999990"},
                      TransformRow{"r_of_minus_z_limit", Transform::RFromZ, -6.10303, -0.9999899999, "-.999990"}),
    testing::RowName());

// ---- Format on chosen values ----

struct FormatRow {
  const char* name;
  double value;
  std::string_view mask;
  const char* text;
  friend void PrintTo(const FormatRow& row, std::ostream* os) { *os << row.name; }
};

class FormatTable : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatTable, WritesTheMask) {
  const FormatRow& row = GetParam();
  EXPECT_EQ(Format(row.value, row.mask), row.text) << "value " << Describe(row.value);
}

const double Infinity = std::numeric_limits<double>::infinity();

// 0.0078125 = 1/128 lies exactly halfway between 0.007812 and 0.007813.
const double Tie = 0.0078125;

// The r mask omits a zero integer part but writes a nonzero one (1.5 gives +1.500000); negative
// zero and negatives rounding to zero get a plus; a carry adds a digit, as -9.9999996 gives
// -10.000000.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatTable,
    ::testing::Values(FormatRow{"zero_r", 0.0, RMask, "+.000000"}, FormatRow{"zero_z", 0.0, ZMask, "+0.000000"},
                      FormatRow{"negative_zero_r", -0.0, RMask, "+.000000"},
                      FormatRow{"negative_zero_z", -0.0, ZMask, "+0.000000"},
                      FormatRow{"tiny_negative_r", -1e-9, RMask, "+.000000"},
                      FormatRow{"small_negative_rounding_to_zero", -4.9e-7, ZMask, "+0.000000"},
                      FormatRow{"small_negative_rounding_away", -5.1e-7, ZMask, "-0.000001"},
                      FormatRow{"tie_rounds_away_from_zero", Tie, ZMask, "+0.007813"},
                      FormatRow{"negative_tie_rounds_away_from_zero", -Tie, ZMask, "-0.007813"},
                      FormatRow{"tie_with_r_mask", 0.5078125, RMask, "+.507813"},
                      FormatRow{"tie_with_integer_part", 3.0078125, ZMask, "+3.007813"},
                      FormatRow{"one_ulp_below_tie", std::nextafter(Tie, 0.0), ZMask, "+0.007812"},
                      FormatRow{"one_ulp_above_tie", std::nextafter(Tie, 1.0), ZMask, "+0.007813"},
                      FormatRow{"r_mask_writes_integer_part", 1.5, RMask, "+1.500000"},
                      FormatRow{"carry_into_integer_r", 0.9999996, RMask, "+1.000000"},
                      FormatRow{"carry_into_integer_z", -9.9999996, ZMask, "-10.000000"},
                      FormatRow{"below_carry", 9.9999994, ZMask, "+9.999999"},
                      FormatRow{"r_mask_rounded_from_below", 0.99999049, RMask, "+.999990"},
                      FormatRow{"large_exact", 123456.5, ZMask, "+123456.500000"},
                      FormatRow{"beyond_fast_range", 12345678.25, RMask, "+12345678.250000"},
                      FormatRow{"two_to_the_sixty", 1152921504606846976.0, ZMask, "+1152921504606846976.000000"},
                      FormatRow{"positive_infinity", Infinity, ZMask, "+inf"},
                      FormatRow{"negative_infinity", -Infinity, RMask, "-inf"},
                      FormatRow{"not_a_number", std::numeric_limits<double>::quiet_NaN(), ZMask, "nan"}),
    testing::RowName());

// Masks are matched whole: an empty one, an unsigned one, two decimals, a trailing space, or a
// comma or # in place each throw invalid_argument.
TEST(Format, RejectsUnknownMasks) {
  for (std::string_view mask : {"", "0.000000", "+0.00", "+0.000000 ", "+,000000", "+#.000000"}) {
    EXPECT_THROW(Format(0.5, mask), std::invalid_argument) << "mask \"" << mask << "\"";
  }
}

// The largest double, about 1.8e308, has 309 integer digits, so the text is a sign, those digits
// and .000000, with no exponent.
TEST(Format, WritesTheLargestDoubleInFull) {
  const std::string text = Format(std::numeric_limits<double>::max(), ZMask);
  EXPECT_EQ(text.substr(0, 6), "+17976");
  EXPECT_EQ(text.size(), 1 + 309 + 7);
  EXPECT_EQ(text.substr(text.size() - 7), ".000000");
}

// ---- Format against exact decimal rounding ----

void expectExactRounding(const std::vector<double>& values) {
  // Each value is tried under both masks; ASSERT stops at the first mismatch so a bad range
  // reports once.
  for (double value : values) {
    for (bool rMask : {false, true}) {
      const std::string expected = ReferenceFormat(value, rMask);
      const std::string actual = Format(value, rMask ? RMask : ZMask);
      ASSERT_EQ(actual, expected) << "value " << Describe(value);
    }
  }
}

std::vector<double> uniformSample(std::uint64_t seed, int count, double limit) {
  std::mt19937_64 rng(seed);
  // Uniform over [-limit, limit) from a fixed seed, so failures reproduce.
  std::uniform_real_distribution<double> uniform(-limit, limit);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& value : values) value = uniform(rng);
  return values;
}

// Random bit patterns cover every exponent, subnormals included.
std::vector<double> bitPatternSample(std::uint64_t seed, int count, double limit) {
  std::mt19937_64 rng(seed);
  std::vector<double> values;
  while (values.size() < static_cast<std::size_t>(count)) {
    // Any 64 bits become a double; NaN fails the comparison and infinities exceed the limit, so
    // only finite values below limit in magnitude are kept.
    const double value = std::bit_cast<double>(rng());
    if (std::fabs(value) < limit) values.push_back(value);
  }
  return values;
}

// The double nearest to each midpoint k * 0.000001 + 0.0000005 and the doubles
// one ulp below and above it, so that both sides of the midpoint are tried.
std::vector<double> midpointSample(std::uint64_t seed, int count, std::uint64_t maxUnits) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::uint64_t> units(0, maxUnits);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    const double sign = rng() % 2 == 0 ? 1.0 : -1.0;
    // The midpoint of unit k and k+1 in millionths, rounded to a double; k = 7812 gives 0.0078125,
    // an exact tie, while most land just above or below.
    const double midpoint = sign * (static_cast<double>(units(rng)) + 0.5) / 1e6;
    // The two neighbours bracket the midpoint whichever way the division rounded.
    values.push_back(std::nextafter(midpoint, -Infinity));
    values.push_back(midpoint);
    values.push_back(std::nextafter(midpoint, Infinity));
  }
  return values;
}

TEST(FormatRounding, MatchesExactDecimalsOnUniformValues) {
  expectExactRounding(uniformSample(1, 200000, 10.0));
  // Beyond 2^32 the fast path gives way to the general one.
  expectExactRounding(uniformSample(2, 50000, 1e11));
}

TEST(FormatRounding, MatchesExactDecimalsOnRandomBitPatterns) {
  expectExactRounding(bitPatternSample(3, 200000, 100.0));
  expectExactRounding(bitPatternSample(4, 20000, 1e11));
}

TEST(FormatRounding, MatchesExactDecimalsNextToMidpoints) {
  // maxUnits 10000000 keeps values within 10; 100000000000 reaches 100000.
  expectExactRounding(midpointSample(5, 100000, 10000000));
  expectExactRounding(midpointSample(6, 30000, 100000000000));
}

TEST(FormatRounding, RoundsEveryExactTieAwayFromZero) {
  // The only doubles exactly halfway are odd multiples of 1/128.
  std::vector<double> ties;
  // Odd j up to 12799 gives each tie below 100, taken with both signs.
  for (int j = 1; j < 128 * 100; j += 2) {
    ties.push_back(j / 128.0);
    ties.push_back(-j / 128.0);
  }
  std::mt19937_64 rng(10);
  // Up to 2^42, so (2k+1)/128 reaches about 6.9e10, past 2^32; 2k+1 stays below 2^53, so it and
  // the division by 128 are exact.
  std::uniform_int_distribution<std::int64_t> large(0, std::int64_t{1} << 42);
  for (int i = 0; i < 10000; ++i) ties.push_back(static_cast<double>(2 * large(rng) + 1) / 128.0);
  expectExactRounding(ties);
}

// ---- Val reads back what Format writes ----

TEST(FormatReadBack, ValReadsEveryWrittenTextBack) {
  std::vector<double> values = uniformSample(8, 100000, 10.0);
  const std::vector<double> midpoints = midpointSample(9, 30000, 100000000);
  values.insert(values.end(), midpoints.begin(), midpoints.end());
  for (double value : values) {
    for (std::string_view mask : {ZMask, RMask}) {
      const std::string text = Format(value, mask);
      const double readBack = Val(text);
      // 5e-7 is half a unit of the sixth decimal, the most rounding moves a value; 1e-13 is slack
      // for floating-point error.
      ASSERT_LE(std::fabs(readBack - value), 5e-7 + 1e-13) << text << " from " << Describe(value);
      // Formatting the read-back value must give the same text, so a written field reads and
      // rewrites unchanged.
      ASSERT_EQ(Format(readBack, mask), text) << "value " << Describe(value);
    }
  }
}

}  // namespace
}  // namespace conversion
