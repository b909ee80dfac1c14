#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <string_view>

#include "conversion/conversion_rules.h"
#include "tests/conversion/reference_decimal.h"
#include "tests/conversion/row_name.h"

namespace conversion {
namespace {

using testing::CLocaleStrtod;
using testing::Describe;

struct ValRow {
  const char* name;
  std::string text;
  double expected;
  friend void PrintTo(const ValRow& row, std::ostream* os) { *os << row.name; }
};

class ValTable : public ::testing::TestWithParam<ValRow> {};

TEST_P(ValTable, ReadsTheNumberAtTheStart) {
  const ValRow& row = GetParam();
  const double actual = Val(row.text);
  // Bits, not ==: the sign of a zero result matters.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(row.expected))
      << "Val(\"" << row.text << "\") = " << Describe(actual) << ", expected " << Describe(row.expected);
}

const double Infinity = std::numeric_limits<double>::infinity();

// head, then `count` zeros, then tail (built by appending only, which keeps
// GCC 12's -Wrestrict false positive on string insertion quiet at -O3).
std::string withZeros(std::string_view head, std::size_t count, std::string_view tail) {
  std::string text(head);
  text.append(count, '0');
  text.append(tail);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValTable,
    ::testing::Values(ValRow{"empty", "", 0.0}, ValRow{"plain", "0.5", 0.5}, ValRow{"point_first", ".5", 0.5},
                      ValRow{"minus_point_first", "-.5", -0.5}, ValRow{"z_mask_text", "+0.549306", 0.549306},
                      ValRow{"r_mask_text", "+.500000", 0.5}, ValRow{"slash_ends_it", "1/2", 1.0},
                      ValRow{"second_point_ends_it", "1.2.3", 1.2}, ValRow{"sign_after_digits_ends_it", "5-", 5.0},
                      ValRow{"two_signs", "--1", 0.0}, ValRow{"plus_minus", "+-1", 0.0}, ValRow{"lone_minus", "-", 0.0},
                      ValRow{"minus_zero", "-0", -0.0}, ValRow{"minus_point_zero", "-.0", -0.0},
                      ValRow{"lone_point", ".", 0.0}, ValRow{"sign_and_point", "-.", 0.0},
                      ValRow{"slash_first", "/5", 0.0}, ValRow{"message_bound", "0.999999", 0.999999},
                      ValRow{"point_last", "5.", 5.0}, ValRow{"leading_zeros", "007.50", 7.5},
                      ValRow{"leading_spaces_and_tabs", " \t 0.25", 0.25}, ValRow{"space_after_sign", "- 5", 0.0},
                      ValRow{"no_exponent", "1e5", 1.0}, ValRow{"no_hex", "0x1A", 0.0},
                      ValRow{"no_infinity", "inf", 0.0}, ValRow{"no_nan", "nan", 0.0},
                      ValRow{"comma_is_no_point", "1,5", 1.0}, ValRow{"newline_is_not_skipped", "\n5", 0.0},
                      // Correct rounding of long texts: 2^53 + 1 is a tie (to even), a
                      // little more is not.
                      ValRow{"tie_to_even", "9007199254740993", 9007199254740992.0},
                      ValRow{"above_tie", "9007199254740993.0000000000000001", 9007199254740994.0},
                      ValRow{"beyond_largest_double", withZeros("1", 400, ""), Infinity},
                      ValRow{"below_smallest_double", withZeros("-0.", 400, "1"), -0.0},
                      ValRow{"smallest_subnormal", withZeros("0.", 323, "5"), 0x0.0000000000001p-1022}),
    testing::RowName());

// The number pattern Val documents, written independently as a regular
// expression: leading spaces and tabs, optional sign, digits with an optional
// fraction or a point followed by at least one digit.
const std::regex NumberPrefix(R"(^[ \t]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+))");

std::string randomText(std::mt19937_64& rng, std::string_view alphabet, std::size_t maxLength) {
  std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng), ' ');
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (char& c : text) c = alphabet[pick(rng)];
  return text;
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Over signs, points, slashes and digits the C library's grammar is the same
// pattern (no whitespace, exponent, hex or infinity can occur), so strtod must
// stop where the pattern ends and give the same bits, sign of zero included.
TEST(ValAgainstStrtod, AgreesOnFieldAlphabetTexts) {
  std::mt19937_64 rng(20240611);
  int matched = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string text = randomText(rng, "+-./0123456789", 12);
    std::smatch match;
    const bool hasNumber = std::regex_search(text, match, NumberPrefix);
    std::size_t consumed = 0;
    const double reference = CLocaleStrtod(text, &consumed);
    ASSERT_EQ(consumed, hasNumber ? match.length(0) : 0) << "text \"" << text << "\"";
    const double actual = Val(text);
    ASSERT_TRUE(sameBits(actual, reference))
        << "Val(\"" << text << "\") = " << Describe(actual) << ", strtod " << Describe(reference);
    matched += hasNumber;
  }
  EXPECT_GT(matched, 50000) << "the sample should mostly hold numbers";
}

// With letters and blanks the C library reads more (exponents, hex, inf, any
// whitespace); Val must equal strtod of the prefix its own pattern defines.
TEST(ValAgainstStrtod, AgreesOnTheNumberPrefixOfOtherTexts) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const std::string text = randomText(rng, " \t\n+-.,/0123456789eExXinfa", 12);
    std::smatch match;
    const std::string prefix = std::regex_search(text, match, NumberPrefix) ? match.str(0) : "";
    std::size_t consumed = 0;
    const double reference = prefix.empty() ? 0.0 : CLocaleStrtod(prefix, &consumed);
    ASSERT_EQ(consumed, prefix.size()) << "prefix \"" << prefix << "\"";
    const double actual = Val(text);
    ASSERT_TRUE(sameBits(actual, reference))
        << "Val(\"" << text << "\") = " << Describe(actual) << ", strtod(\"" << prefix << "\") " << Describe(reference);
  }
}

// Long digit strings, where a careless conversion loses the last bit.
TEST(ValAgainstStrtod, RoundsLongDecimalsCorrectly) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 50000; ++i) {
    const std::string digits = randomText(rng, "0123456789", 40);
    const std::size_t point = std::uniform_int_distribution<std::size_t>(0, digits.size())(rng);
    const std::string text = digits.substr(0, point).append(".").append(digits, point);
    if (text == ".") continue;
    const double actual = Val(text);
    const double reference = CLocaleStrtod(text);
    ASSERT_TRUE(sameBits(actual, reference))
        << "Val(\"" << text << "\") = " << Describe(actual) << ", strtod " << Describe(reference);
  }
}

}  // namespace
}  // namespace conversion

namespace conversion {
namespace {

// ---- The scanner Val and the command line share ----

struct ScanRow {
  const char* name;
  std::string text;
  bool found;
  std::size_t start;  // where the number begins (sign or digit)
  std::size_t end;    // one past its end
  bool negative;
  friend void PrintTo(const ScanRow& row, std::ostream* os) { *os << row.name; }
};

class ScanDecimalTable : public ::testing::TestWithParam<ScanRow> {};

TEST_P(ScanDecimalTable, SaysWhereTheNumberLies) {
  const ScanRow& row = GetParam();
  const DecimalSpan span = ScanDecimal(row.text);
  ASSERT_EQ(span.found, row.found);
  if (!row.found) return;
  EXPECT_EQ(span.start, row.start);
  EXPECT_EQ(span.end, row.end);
  EXPECT_EQ(span.negative, row.negative);
  // Val reads exactly the scanned characters: the number alone gives the
  // same value as the whole text.
  EXPECT_EQ(Val(row.text.substr(span.start, span.end - span.start)), Val(row.text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanDecimalTable,
    ::testing::Values(
        ScanRow{"plain", "0.5", true, 0, 3, false}, ScanRow{"point_first", "-.5", true, 0, 3, true},
        ScanRow{"point_last", "5.", true, 0, 2, false}, ScanRow{"blanks_first", " \t+7x", true, 2, 4, false},
        ScanRow{"second_point_ends_it", "1.2.3", true, 0, 3, false}, ScanRow{"comma_ends_it", "0,5", true, 0, 1, false},
        ScanRow{"exponent_ends_it", "1e3", true, 0, 1, false},
        ScanRow{"trailing_blank_not_read", "4 ", true, 0, 1, false}, ScanRow{"empty", "", false, 0, 0, false},
        ScanRow{"lone_point", ".", false, 0, 0, false}, ScanRow{"sign_and_point", "+.", false, 0, 0, false},
        ScanRow{"word", "abc", false, 0, 0, false}, ScanRow{"two_signs", "--1", false, 0, 0, false}),
    testing::RowName{});

}  // namespace
}  // namespace conversion
