// readDecimal and writeFixed against the standard library's floating-point
// from_chars and to_chars, which they replace: same bits, same texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <system_error>

#include "conversion/number_text.h"
#include "tests/conversion/reference_decimal.h"
#include "tests/conversion/row_name.h"

namespace conversion {
namespace {

using testing::Describe;

// Reference text from std::to_chars in fixed format; 400 characters hold the largest double's 309
// integer digits, the point and the at most 17 decimals these tests request.
std::string standardFixed(double value, int decimals) {
  char text[400];
  const auto result = std::to_chars(text, std::end(text), value, std::chars_format::fixed, decimals);
  return {text, result.ptr};
}

// EXPECT rather than ASSERT, so a failed ec is reported and the returned text is still compared.
std::string ourFixed(double value, int decimals) {
  char text[400];
  const auto result = writeFixed(text, std::end(text), value, decimals);
  EXPECT_EQ(result.ec, std::errc{});
  return {text, result.ptr};
}

void expectSameFixed(double value, int decimals) {
  ASSERT_EQ(ourFixed(value, decimals), standardFixed(value, decimals))
      << "value " << Describe(value) << ", " << decimals << " decimals";
}

// A table row holds the decimals asked for and the exact text that both writeFixed and
// std::to_chars must give; name labels the test through RowName and PrintTo.
struct FixedRow {
  const char* name;
  double value;
  int decimals;
  const char* text;
  friend void PrintTo(const FixedRow& row, std::ostream* os) { *os << row.name; }
};

class WriteFixedTable : public ::testing::TestWithParam<FixedRow> {};

TEST_P(WriteFixedTable, WritesTheExactRoundedDecimals) {
  const FixedRow& row = GetParam();
  EXPECT_EQ(ourFixed(row.value, row.decimals), row.text) << "value " << Describe(row.value);
  // The row is checked against the standard library too, so a wrong expected text cannot pass
  // unnoticed.
  EXPECT_EQ(standardFixed(row.value, row.decimals), row.text) << "the standard library disagrees with the row";
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteFixedTable,
    ::testing::Values(FixedRow{"zero", 0.0, 6, "0.000000"}, FixedRow{"half", 0.5, 6, "0.500000"},
                      FixedRow{"no_point_without_decimals", 2.5, 0, "2"},
                      FixedRow{"tie_to_even_down", 0.0078125, 6, "0.007812"},
                      FixedRow{"tie_to_even_up", 0.0234375, 6, "0.023438"},
                      FixedRow{"exact_seven_decimals", 0.0078125, 7, "0.0078125"},
                      FixedRow{"carry_into_integer", 9.9999996, 6, "10.000000"},
                      FixedRow{"smallest_subnormal", 0x0.0000000000001p-1022, 7, "0.0000000"},
                      FixedRow{"two_to_the_seventy_four", 0x1p74, 6, "18889465931478580854784.000000"},
                      FixedRow{"two_to_the_eighty", 0x1p80, 6, "1208925819614629174706176.000000"},
                      FixedRow{"beyond_fast_range", 12345678.25, 6, "12345678.250000"}),
    testing::RowName());

// The largest double has 309 integer digits, the longest fixed text any finite value produces.
TEST(WriteFixed, WritesTheLargestDoubleLikeTheStandardLibrary) {
  expectSameFixed(std::numeric_limits<double>::max(), 6);
  expectSameFixed(std::numeric_limits<double>::max(), 7);
}

TEST(WriteFixed, SaysWhenThereIsNoRoom) {
  char text[8];
  EXPECT_EQ(writeFixed(text, std::end(text), 0.5, 6).ec, std::errc{});  // "0.500000" fills all eight
  // 10.500000 needs nine characters and 2^100 has 31 digits even without decimals, so both must
  // fail with value_too_large.
  EXPECT_EQ(writeFixed(text, std::end(text), 10.5, 6).ec, std::errc::value_too_large);
  EXPECT_EQ(writeFixed(text, std::end(text), 0x1p100, 0).ec, std::errc::value_too_large);
}

// Random bit patterns reach every exponent, subnormals and huge integers
// included; six and seven decimals are what Format asks for, the others
// check the rounding at every scale.
TEST(WriteFixed, AgreesWithTheStandardLibraryOnRandomDoubles) {
  // Fixed seed, so any failure repeats with the same values.
  std::mt19937_64 rng(15);
  for (int i = 0; i < 200000; ++i) {
    // fabs drops the sign, so only non-negative values are checked; all-ones exponents give
    // infinity or NaN and are skipped.
    const double value = std::fabs(std::bit_cast<double>(rng()));
    if (!std::isfinite(value)) continue;
    expectSameFixed(value, 6 + i % 2);
    // Every sixteenth value is also written with 0 to 17 decimals.
    if (i % 16 == 0) expectSameFixed(value, static_cast<int>(rng() % 18));
  }
}

TEST(WriteFixed, AgreesWithTheStandardLibraryNextToSixDecimalMidpoints) {
  std::mt19937_64 rng(16);
  // units picks a count of millionths up to 1e11, so midpoint lies halfway between two six-decimal
  // values below 100000; e.g. 1234 gives 0.0012345.
  std::uniform_int_distribution<std::uint64_t> units(0, 100000000000);
  for (int i = 0; i < 100000; ++i) {
    const double midpoint = (static_cast<double>(units(rng)) + 0.5) / 1e6;
    // The double nearest a midpoint is seldom the exact midpoint, so the one below, it and the one
    // above land on either side of the tie and show whether rounding follows the exact binary
    // value.
    for (double value : {std::nextafter(midpoint, 0.0), midpoint, std::nextafter(midpoint, 1e300)}) {
      expectSameFixed(value, 6);
      expectSameFixed(value, 7);
    }
  }
}

// Both outputs start at -1.0 so a value left untouched shows up; the end pointer is compared first
// because it must match even when the value is out of range.
void expectSameReading(const std::string& text) {
  double expected = -1.0;
  const auto standard = std::from_chars(text.data(), text.data() + text.size(), expected, std::chars_format::fixed);
  double actual = -1.0;
  const auto ours = readDecimal(text.data(), text.data() + text.size(), actual);
  ASSERT_EQ(ours.ptr, standard.ptr) << "text \"" << text << "\"";
  if (standard.ec == std::errc::result_out_of_range) {
    // The standard library leaves the value alone there; the rules read such
    // a text as infinity or zero, as readDecimal gives it.
    ASSERT_TRUE(actual == 0.0 || std::isinf(actual)) << "text \"" << text << "\": " << Describe(actual);
    return;
  }
  ASSERT_EQ(ours.ec, standard.ec) << "text \"" << text << "\"";
  ASSERT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
      << "text \"" << text << "\": " << Describe(actual) << ", expected " << Describe(expected);
}

// A string of 1 to maxLength random digits, never empty.
std::string randomDigits(std::mt19937_64& rng, std::size_t maxLength) {
  std::string digits(std::uniform_int_distribution<std::size_t>(1, maxLength)(rng), '0');
  for (char& digit : digits) digit = static_cast<char>('0' + rng() % 10);
  return digits;
}

TEST(ReadDecimal, AgreesWithTheStandardLibraryOnDecimalTexts) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200000; ++i) {
    std::string text = randomDigits(rng, i % 4 == 0 ? 40 : 12);
    // point ranges over 0 to size + 1. size + 1 inserts nothing, so some texts have no point, and
    // size puts the point last, as in "123.".
    const std::size_t point = rng() % (text.size() + 2);
    if (point <= text.size()) text.insert(point, ".");
    if (text == ".") continue;
    // Stops at what does not continue the number.
    if (i % 8 == 0) text += "/5";
    expectSameReading(text);
  }
}

TEST(ReadDecimal, AgreesWithTheStandardLibraryAtTheEdgesOfTheDoubles) {
  // 9007199254740993 is 2^53 + 1, a tie between two doubles. The long text is a number near the
  // largest double written out in full, with a trailing .5.
  for (const char* text : {"0", "0.", ".0", "000.000", "9007199254740993", "9007199254740993.0000000000000001",
                           "0.1", "0.999999", "6.10303", "0.000001",
                           "179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000.5"}) {
    expectSameReading(text);
  }
  // Runs of zeros push the digits through the subnormal and underflow range, and, for the 1
  // followed by zeros, past the largest double into overflow.
  for (int zeros : {300, 306, 307, 320, 322, 323, 324, 340}) {
    expectSameReading("0." + std::string(static_cast<std::size_t>(zeros), '0') + "49");
    expectSameReading("1" + std::string(static_cast<std::size_t>(zeros), '0'));
  }
}

// ---- The shortest text that reads back ----

std::string ourShortest(double value) {
  // 32 characters hold the longest shortest text, such as the 24 of "-1.7976931348623157e+308".
  char text[32];
  const auto result = writeShortest(text, std::end(text), value);
  EXPECT_EQ(result.ec, std::errc{});
  return {text, result.ptr};
}

struct ShortestRow {
  const char* name;
  double value;
  const char* text;
  friend void PrintTo(const ShortestRow& row, std::ostream* os) { *os << row.name; }
};

class WriteShortestTable : public ::testing::TestWithParam<ShortestRow> {};

TEST_P(WriteShortestTable, WritesPlainlyFromAThousandthAndInPowersOfTenElsewhere) {
  EXPECT_EQ(ourShortest(GetParam().value), GetParam().text);
}

// Plain notation holds from 0.001 up to below 1e16. Outside that range the text uses an exponent
// with a sign and at least two digits, as in 2.18012471361578e-04, 1e+16 and 5e-324; -0.0 keeps
// its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, WriteShortestTable,
    ::testing::Values(ShortestRow{"zero", 0.0, "0"}, ShortestRow{"negative_zero", -0.0, "-0"},
                      ShortestRow{"half", 0.5, "0.5"}, ShortestRow{"tenth", 0.1, "0.1"},
                      ShortestRow{"not_a_tenth_sum", 0.1 + 0.2, "0.30000000000000004"},
                      ShortestRow{"integer", 48.0, "48"}, ShortestRow{"negative", -1.75, "-1.75"},
                      ShortestRow{"a_thousandth", 0.001, "0.001"}, ShortestRow{"below", 0.00021801247136157800, "2.18012471361578e-04"},
                      ShortestRow{"long_integer_part", 4128487750.855011, "4128487750.855011"},
                      ShortestRow{"below_1e16", 9999999999999998.0, "9999999999999998"},
                      ShortestRow{"from_1e16", 1e16, "1e+16"}, ShortestRow{"tiny", 5e-324, "5e-324"},
                      ShortestRow{"largest", std::numeric_limits<double>::max(), "1.7976931348623157e+308"}),
    testing::RowName());

// The digits are the standard library's shortest ones, and the text reads
// back to the very double.
TEST(WriteShortest, AgreesWithTheStandardLibraryAndReadsBack) {
  std::mt19937_64 rng(18);
  for (int i = 0; i < 200000; ++i) {
    // Unlike the fixed-format tests, negative values are kept here.
    const double value = std::bit_cast<double>(rng());
    if (!std::isfinite(value)) continue;
    const std::string ours = ourShortest(value);
    double back = 0;
    // Reading must consume the whole text and restore every bit.
    const auto read = std::from_chars(ours.data(), ours.data() + ours.size(), back);
    ASSERT_EQ(read.ptr, ours.data() + ours.size()) << ours;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << ours;
    char buffer[64];
    // Scientific to_chars without a precision gives the shortest digits that round-trip.
    const std::string standard(buffer,
                               std::to_chars(buffer, std::end(buffer), value, std::chars_format::scientific).ptr);
    // Only the digit strings are compared: point, sign and exponent are stripped from both.
    std::string digits = standard.substr(0, standard.find('e'));
    std::erase(digits, '.');
    std::erase(digits, '-');
    std::string ourDigits = ours.substr(0, ours.find('e'));
    std::erase(ourDigits, '.');
    std::erase(ourDigits, '-');
    // Leading zeros of "0.000218", trailing ones of "9459902230241760".
    ourDigits.erase(0, std::min(ourDigits.find_first_not_of('0'), ourDigits.size()));
    while (ourDigits.size() > digits.size() && ourDigits.back() == '0') ourDigits.pop_back();
    ASSERT_EQ(ourDigits, digits) << ours << " against " << standard;
  }
}

}  // namespace
}  // namespace conversion
