/*
 * Table tests for the range predicates and the range message. The rows expect RConvertible to be
 * true for magnitudes from 0.000001 to below 1, and false for 0, 0.0000009 and ±1 or more.
 * ROutOfRange is expected true below 0.000001, above 0.999999 and at ±1 or more, so both hold just
 * under 1. ZConvertible is expected to hold up to ±6.10303 and not beyond.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "conversion/conversion_rules.h"
#include "tests/conversion/row_name.h"

namespace conversion {
namespace {

// convertible and outOfRange are checked independently; just_above_six_nines has both true.
struct RRow {
  const char* name;
  double r;
  bool convertible;
  bool outOfRange;
  friend void PrintTo(const RRow& row, std::ostream* os) { *os << row.name; }
};

class RTests : public ::testing::TestWithParam<RRow> {};

TEST_P(RTests, ConvertibleAndOutOfRange) {
  const RRow& row = GetParam();
  EXPECT_EQ(RConvertible(row.r), row.convertible);
  EXPECT_EQ(ROutOfRange(row.r), row.outOfRange);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RTests,
    ::testing::Values(RRow{"zero", 0.0, false, true}, RRow{"below_lower_bound", 0.0000009, false, true},
                      RRow{"lower_bound", 0.000001, true, false}, RRow{"negative_lower_bound", -0.000001, true, false},
                      RRow{"minus_half", -0.5, true, false}, RRow{"five_nines", 0.99999, true, false},
                      RRow{"six_nines", 0.999999, true, false}, RRow{"just_above_six_nines", 0.9999991, true, true},
                      RRow{"negative_above_six_nines", -0.9999991, true, true}, RRow{"one", 1.0, false, true},
                      RRow{"minus_one", -1.0, false, true}, RRow{"one_and_a_half", 1.5, false, true}),
    testing::RowName());

// Z rows carry only convertibility; no out-of-range predicate is checked for z.
struct ZRow {
  const char* name;
  double z;
  bool convertible;
  friend void PrintTo(const ZRow& row, std::ostream* os) { *os << row.name; }
};

class ZTests : public ::testing::TestWithParam<ZRow> {};

TEST_P(ZTests, Convertible) { EXPECT_EQ(ZConvertible(GetParam().z), GetParam().convertible); }

// 6.103034, named z_of_five_nines, lies just past the 6.10303 limit and must not convert.
INSTANTIATE_TEST_SUITE_P(
    Values, ZTests,
    ::testing::Values(ZRow{"zero", 0.0, true}, ZRow{"limit", 6.10303, true}, ZRow{"negative_limit", -6.10303, true},
                      ZRow{"just_above_limit", 6.103031, false}, ZRow{"z_of_five_nines", 6.103034, false},
                      ZRow{"just_below_negative_limit", -6.103031, false}, ZRow{"minus_seven", -7.0, false}),
    testing::RowName());

// The one message, character for character.
TEST(RangeMessage, IsTheExactText) { EXPECT_EQ(RangeMessage, "r values must range from -1.00 to +1.00"); }

}  // namespace
}  // namespace conversion
