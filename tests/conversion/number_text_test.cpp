// readDecimal and writeFixed against the standard library's floating-point
// from_chars and to_chars, which they replace: same bits, same texts.
#include <gtest/gtest.h>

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

std::string standardFixed(double value, int decimals) {
  char text[400];
  const auto result = std::to_chars(text, std::end(text), value, std::chars_format::fixed, decimals);
  return {text, result.ptr};
}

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

TEST(WriteFixed, WritesTheLargestDoubleLikeTheStandardLibrary) {
  expectSameFixed(std::numeric_limits<double>::max(), 6);
  expectSameFixed(std::numeric_limits<double>::max(), 7);
}

TEST(WriteFixed, SaysWhenThereIsNoRoom) {
  char text[8];
  EXPECT_EQ(writeFixed(text, std::end(text), 0.5, 6).ec, std::errc{});  // "0.500000" fills all eight
  EXPECT_EQ(writeFixed(text, std::end(text), 10.5, 6).ec, std::errc::value_too_large);
  EXPECT_EQ(writeFixed(text, std::end(text), 0x1p100, 0).ec, std::errc::value_too_large);
}

// Random bit patterns reach every exponent, subnormals and huge integers
// included; six and seven decimals are what Format asks for, the others
// check the rounding at every scale.
TEST(WriteFixed, AgreesWithTheStandardLibraryOnRandomDoubles) {
  std::mt19937_64 rng(15);
  for (int i = 0; i < 200000; ++i) {
    const double value = std::fabs(std::bit_cast<double>(rng()));
    if (!std::isfinite(value)) continue;
    expectSameFixed(value, 6 + i % 2);
    if (i % 16 == 0) expectSameFixed(value, static_cast<int>(rng() % 18));
  }
}

TEST(WriteFixed, AgreesWithTheStandardLibraryNextToSixDecimalMidpoints) {
  std::mt19937_64 rng(16);
  std::uniform_int_distribution<std::uint64_t> units(0, 100000000000);
  for (int i = 0; i < 100000; ++i) {
    const double midpoint = (static_cast<double>(units(rng)) + 0.5) / 1e6;
    for (double value : {std::nextafter(midpoint, 0.0), midpoint, std::nextafter(midpoint, 1e300)}) {
      expectSameFixed(value, 6);
      expectSameFixed(value, 7);
    }
  }
}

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

std::string randomDigits(std::mt19937_64& rng, std::size_t maxLength) {
  std::string digits(std::uniform_int_distribution<std::size_t>(1, maxLength)(rng), '0');
  for (char& digit : digits) digit = static_cast<char>('0' + rng() % 10);
  return digits;
}

TEST(ReadDecimal, AgreesWithTheStandardLibraryOnDecimalTexts) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200000; ++i) {
    std::string text = randomDigits(rng, i % 4 == 0 ? 40 : 12);
    const std::size_t point = rng() % (text.size() + 2);
    if (point <= text.size()) text.insert(point, ".");
    if (text == ".") continue;
    // Stops at what does not continue the number.
    if (i % 8 == 0) text += "/5";
    expectSameReading(text);
  }
}

TEST(ReadDecimal, AgreesWithTheStandardLibraryAtTheEdgesOfTheDoubles) {
  for (const char* text : {"0", "0.", ".0", "000.000", "9007199254740993", "9007199254740993.0000000000000001",
                           "0.1", "0.999999", "6.10303", "0.000001",
                           "179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000.5"}) {
    expectSameReading(text);
  }
  for (int zeros : {300, 306, 307, 320, 322, 323, 324, 340}) {
    expectSameReading("0." + std::string(static_cast<std::size_t>(zeros), '0') + "49");
    expectSameReading("1" + std::string(static_cast<std::size_t>(zeros), '0'));
  }
}

}  // namespace
}  // namespace conversion
