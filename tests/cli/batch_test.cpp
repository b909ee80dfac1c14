/*
 * Checks the command-line converter against the conversion window it mirrors. decimalIn is checked
 * on its own for taking only a whole plain decimal. Each value is then given both to the window's
 * EntryForm, through a RecordingPort, and to the command line through runWith: stdout must hold
 * what Calculate writes into the other field, and a failure status and a stderr message must come
 * exactly where the window shows its range message, while a fixed table pins both sides. Batch
 * runs over standard input check that each input line gives one output line in order, with
 * messages naming their line, and the quote tests fix how a bad line is shown inside a message.
 */
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "statistics/readers.h"
#include "tests/cli/run_cli.h"
#include "tests/conversion/recording_port.h"
#include "tests/conversion/row_name.h"

namespace cli {
namespace {

using conversion::testing::RecordingPort;
using conversion::testing::RowName;
using testing::Outcome;
using testing::runWith;

// The window's range message, and the command line's messages for the cases where its result or
// its refusal goes beyond that message; they are joined into expected stderr below.
const std::string Range = "r values must range from -1.00 to +1.00";
const std::string BelowR = "not converted: |r| is below .000001, the smallest the window converts";
// These two messages come with a printed result: the value is converted, yet the window would show
// the range message, so the status is still a failure.
const std::string AboveR =
    "converted, but |r| is above .999999, where the window shows \"r values must range from -1.00 to +1.00\"";
const std::string AboveZ = "not converted: |z| is above 6.10303, the largest the window converts";
const std::string BelowRFromZ =
    "converted, but |r| is below .000001 before rounding, where the window shows \"r values must range from -1.00 to +1.00\"";

// ---- Strict reading ----

struct ReadRow {
  const char* name;
  std::string line;
  std::optional<std::string> decimal;  // nothing: not a decimal number
  // gtest prints a parameter with PrintTo, so a failure names the row rather than dumping its
  // bytes, some of which are control characters.
  friend void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }
};

class CliStrictReading : public ::testing::TestWithParam<ReadRow> {};

// Presence is asserted first, so *decimal is read only when decimalIn returned a number.
TEST_P(CliStrictReading, TakesOnlyAWholeDecimalNumber) {
  const ReadRow& row = GetParam();
  const std::optional<std::string_view> decimal = statistics::decimalIn(row.line);
  ASSERT_EQ(decimal.has_value(), row.decimal.has_value());
  if (decimal) {
    EXPECT_EQ(*decimal, *row.decimal);
  }
}

// Accepted: a missing integer or fraction part, a sign, leading zeros, blanks and tabs around the
// number and one trailing CR, which the returned view leaves out (" \t0.25\t " gives "0.25").
// Refused: a decimal comma, an exponent, a hex float, inf, a second CR or one inside the number, a
// NUL, a vertical tab and a non-ASCII digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliStrictReading,
    ::testing::Values(ReadRow{"plain", "0.5", "0.5"}, ReadRow{"no_integer_digit", ".5", ".5"},
                      ReadRow{"no_fraction_digit", "5.", "5."}, ReadRow{"integer", "-3", "-3"},
                      ReadRow{"as_the_r_mask_writes", "+.500000", "+.500000"},
                      ReadRow{"as_the_z_mask_writes", "-0.549306", "-0.549306"}, ReadRow{"leading_zeros", "007", "007"},
                      ReadRow{"blanks_around", " \t0.25\t ", "0.25"}, ReadRow{"crlf_line_end", "0.25\r", "0.25"},
                      ReadRow{"blank_then_cr", "0.25 \r", "0.25"}, ReadRow{"empty", "", std::nullopt},
                      ReadRow{"blanks_only", " \t ", std::nullopt}, ReadRow{"lone_cr", "\r", std::nullopt},
                      ReadRow{"lone_sign", "-", std::nullopt}, ReadRow{"lone_full_stop", ".", std::nullopt},
                      ReadRow{"sign_and_stop", "+.", std::nullopt}, ReadRow{"decimal_comma", "0,5", std::nullopt},
                      ReadRow{"word", "abc", std::nullopt}, ReadRow{"slash", "1/2", std::nullopt},
                      ReadRow{"exponent", "1e3", std::nullopt}, ReadRow{"hex_float", "0x1p3", std::nullopt},
                      ReadRow{"two_stops", "5..", std::nullopt}, ReadRow{"two_signs", "+-5", std::nullopt},
                      ReadRow{"stray_letter", "0.5x", std::nullopt}, ReadRow{"two_numbers", "0.5 0.6", std::nullopt},
                      ReadRow{"two_crs", "0.5\r\r", std::nullopt}, ReadRow{"cr_inside", "0.\r5", std::nullopt},
                      ReadRow{"nul_byte", std::string("0.5\0", 4), std::nullopt},
                      ReadRow{"non_ascii_digit", "\xd9\xa1", std::nullopt},
                      ReadRow{"vertical_tab", "0.5\v", std::nullopt}, ReadRow{"infinity", "inf", std::nullopt}),
    RowName{});

// ---- Agreement with the window's Calculate ----

enum class Direction { rToZ, zToR };

// The two subcommands of the command line, one for each direction.
const char* commandOf(Direction direction) { return direction == Direction::rToZ ? "r2z" : "z2r"; }

struct ValueRow {
  const char* name;
  Direction direction;
  const char* value;
  const char* printed;  // what the window writes into the other field
  bool message;         // whether the window shows the range message
  friend void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }
};

// The window with `value` typed into the field of the direction, the other
// field empty, after Calculate: the other field and whether the message came.
std::pair<std::string, bool> windowAfterCalculate(Direction direction, const std::string& value) {
  // The value goes into the field of its direction and the other field stays empty, as a user
  // would leave it before pressing Calculate.
  RecordingPort port;
  (direction == Direction::rToZ ? port.rText : port.zText) = value;
  conversion::EntryForm form(port);
  form.CalcBtn_Action();
  bool shown = false;
  // Only the exact range message counts; any other logged entry leaves shown false.
  for (const std::string& entry : port.log) shown = shown || entry == "message:" + Range;
  return {direction == Direction::rToZ ? port.zText : port.rText, shown};
}

// Worked row: r = 0.5 gives z = ln(3)/2 = 0.5493061, written with its sign and six decimals as
// "+0.549306"; z = 0.549306 gives r written without its leading zero as "+.500000". The z limit
// 6.10303 matches r_five_nines (+6.103034) and z_at_limit (+.999990).
const std::vector<ValueRow> Values = {
    {"r_half", Direction::rToZ, "0.5", "+0.549306", false},
    {"r_point_half", Direction::rToZ, ".5", "+0.549306", false},
    {"r_as_the_r_mask_writes", Direction::rToZ, "+.500000", "+0.549306", false},
    {"r_minus_0_3", Direction::rToZ, "-0.3", "-0.309520", false},
    {"r_0_99", Direction::rToZ, "0.99", "+2.646652", false},
    {"r_five_nines", Direction::rToZ, "0.99999", "+6.103034", false},
    {"r_six_nines", Direction::rToZ, "0.999999", "+7.254329", false},
    // z is written, and the r left in the field is beyond the message's bound.
    {"r_above_six_nines", Direction::rToZ, "0.9999991", "+7.307009", true},
    {"r_lower_bound", Direction::rToZ, "0.000001", "+0.000001", false},
    // ZFromR(0.0000015) is 1.49999999996e-6.
    {"r_rounded_down_to_lower_bound", Direction::rToZ, "0.0000015", "+0.000001", false},
    {"r_below_lower_bound", Direction::rToZ, "0.0000005", "", true},
    {"r_zero", Direction::rToZ, "0", "", true},
    {"r_minus_zero", Direction::rToZ, "-0", "", true},
    {"r_one", Direction::rToZ, "1", "", true},
    {"r_minus_one", Direction::rToZ, "-1", "", true},
    {"r_one_and_a_half", Direction::rToZ, "1.5", "", true},
    {"r_long", Direction::rToZ, "0.123456789012345678901234567890", "+0.124090", false},
    {"z_half", Direction::zToR, "0.549306", "+.500000", false},
    {"z_as_the_z_mask_writes", Direction::zToR, "+0.549306", "+.500000", false},
    {"z_minus_one", Direction::zToR, "-1", "-.761594", false},
    {"z_at_limit", Direction::zToR, "6.10303", "+.999990", false},
    {"z_at_negative_limit", Direction::zToR, "-6.10303", "-.999990", false},
    {"z_beyond_limit", Direction::zToR, "6.10304", "", true},
    {"z_seven", Direction::zToR, "7", "", true},
    // The window writes the zero r and shows the message.
    {"z_zero", Direction::zToR, "0", "+.000000", true},
    {"z_minus_zero", Direction::zToR, "-0", "+.000000", true},
    {"z_tiny", Direction::zToR, "0.0000001", "+.000000", true},
    {"z_tiny_negative", Direction::zToR, "-0.0000004", "+.000000", true},
    {"z_lower_bound", Direction::zToR, "0.000001", "+.000001", false},
    {"z_above_lower_bound", Direction::zToR, "0.000002", "+.000002", false},
};

class CliAgreement : public ::testing::TestWithParam<ValueRow> {};

// Output must equal the window's text plus a line end, which is a bare line end where the window
// writes nothing; the status is non-zero and stderr non-empty exactly when the window shows its
// message.
TEST_P(CliAgreement, PrintsWhatCalculateWritesIntoTheOtherField) {
  const ValueRow& row = GetParam();
  const auto [text, message] = windowAfterCalculate(row.direction, row.value);
  const Outcome printed = runWith({commandOf(row.direction), row.value});
  EXPECT_EQ(printed.out, text + "\n");
  EXPECT_EQ(printed.status != 0, message) << printed.err;
  EXPECT_EQ(printed.err.empty(), !message) << printed.err;
  // Against the table too, so that a change to both shows.
  EXPECT_EQ(text, row.printed);
  EXPECT_EQ(message, row.message);
}

INSTANTIATE_TEST_SUITE_P(Values, CliAgreement, ::testing::ValuesIn(Values), RowName{});

// The whole table as one batch per direction: line for line what the window
// writes, and a message exactly for the lines where the window shows one.
TEST(CliBatch, TheTableAsABatchAgreesLineForLine) {
  // Line numbers count only the rows of the direction in hand, from 1, since each direction is fed
  // as its own batch.
  for (Direction direction : {Direction::rToZ, Direction::zToR}) {
    std::string input;
    std::string expectedOut;
    std::vector<std::string> expectedLines;
    int line = 0;
    for (const ValueRow& row : Values) {
      if (row.direction != direction) continue;
      ++line;
      input += std::string(row.value) + "\n";
      const auto [text, message] = windowAfterCalculate(direction, row.value);
      expectedOut += text + "\n";
      // Only the prefix naming the line is expected; the rest of the message is left to the other
      // tests.
      if (message) expectedLines.push_back("quenmar-cli: line " + std::to_string(line) + ": ");
    }
    const Outcome outcome = runWith({commandOf(direction)}, input);
    EXPECT_EQ(outcome.status, expectedLines.empty() ? 0 : 1);
    EXPECT_EQ(outcome.out, expectedOut);
    std::istringstream messages(outcome.err);
    std::string message;
    std::size_t count = 0;
    while (std::getline(messages, message)) {
      // Asserting first stops an extra message from reading past expectedLines; the count check
      // after the loop catches a missing one.
      ASSERT_LT(count, expectedLines.size()) << message;
      // rfind from position 0 returns 0 only when the message starts with the expected prefix.
      EXPECT_EQ(message.rfind(expectedLines[count], 0), 0u) << message;
      ++count;
    }
    EXPECT_EQ(count, expectedLines.size());
  }
}

// ---- Batches ----

struct BatchRow {
  const char* name;
  Direction direction;
  std::string input;
  std::string out;
  std::string err;
  int status;
  friend void PrintTo(const BatchRow& row, std::ostream* os) { *os << row.name; }
};

class CliBatches : public ::testing::TestWithParam<BatchRow> {};

TEST_P(CliBatches, GiveOneLineForEachLineInOrder) {
  const BatchRow& row = GetParam();
  const Outcome outcome = runWith({commandOf(row.direction)}, row.input);
  EXPECT_EQ(outcome.status, row.status);
  EXPECT_EQ(outcome.out, row.out);
  EXPECT_EQ(outcome.err, row.err);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliBatches,
    ::testing::Values(
        BatchRow{"clean_column", Direction::rToZ, "0.5\n-.3\n0.99\n", "+0.549306\n-0.309520\n+2.646652\n", "", 0},
        BatchRow{"bad_lines_between_good_ones", Direction::rToZ, "0.5\n0,5\nabc\n\n-.3\n1\n0.25\n0\n0.9999991\n",
                 "+0.549306\n\n\n\n-0.309520\n\n+0.255413\n\n+7.307009\n",
                 "quenmar-cli: line 2: not a decimal number: \"0,5\"\n"
                 "quenmar-cli: line 3: not a decimal number: \"abc\"\n"
                 "quenmar-cli: line 4: not a decimal number: \"\"\n"
                 "quenmar-cli: line 6: " +
                     Range + "\nquenmar-cli: line 8: " + BelowR + "\nquenmar-cli: line 9: " + AboveR + "\n",
                 1},
        BatchRow{"result_with_message_between_good_ones", Direction::zToR, "1\n0\n-1\n7\n",
                 "+.761594\n+.000000\n-.761594\n\n",
                 "quenmar-cli: line 2: " + BelowRFromZ + "\nquenmar-cli: line 4: " + AboveZ + "\n", 1},
        BatchRow{"last_line_without_line_end", Direction::zToR, "1\n-1", "+.761594\n-.761594\n", "", 0},
        BatchRow{"crlf_line_ends", Direction::zToR, "1\r\n-1\r\n", "+.761594\n-.761594\n", "", 0},
        BatchRow{"byte_order_mark", Direction::zToR, "\xef\xbb\xbf" "1\n-1\n", "+.761594\n-.761594\n", "", 0},
        BatchRow{"byte_order_mark_alone", Direction::zToR, "\xef\xbb\xbf", "", "", 0},
        BatchRow{"empty_input", Direction::rToZ, "", "", "", 0},
        BatchRow{"one_empty_line", Direction::rToZ, "\n", "\n", "quenmar-cli: line 1: not a decimal number: \"\"\n", 1},
        BatchRow{"control_bytes_quoted", Direction::rToZ, "0.5\x1b[2J\n", "\n",
                 "quenmar-cli: line 1: not a decimal number: \"0.5\\x1b[2J\"\n", 1},
        // A no-break space after the number, as a web page copies it: quoted
        // raw it would look like the trailing space that is allowed.
        BatchRow{"no_break_space_named", Direction::rToZ, "0.5\u00a0\n", "\n",
                 "quenmar-cli: line 1: not a decimal number: \"0.5<U+00A0>\"\n", 1}),
    RowName{});

// A line longer than one block of reading, and lines that cross from one
// block to the next, come through whole.
TEST(CliBatch, LinesCrossingBlocksComeThroughWhole) {
  // 40000 lines alternating LF and CRLF ends, then one line of over 200000 characters; the extra
  // zeros after 0.5 leave its value, and so its +0.549306, unchanged.
  std::string input;
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    input += i % 2 == 0 ? "0.5\n" : "-.3\r\n";
    expected += i % 2 == 0 ? "+0.549306\n" : "-0.309520\n";
  }
  input += "0.5" + std::string(200000, '0') + "\n";
  expected += "+0.549306\n";
  const Outcome outcome = runWith({"r2z"}, input);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, expected);
}

// Values given as arguments are named by their position among the values, not counting the
// subcommand: with z2r, 1, x, 0 the "x" is value 2; a refused value keeps its empty line, and 0
// prints +.000000 with the BelowRFromZ message.
TEST(CliValues, NameTheirPositionAndKeepTheirPlace) {
  const Outcome mixed = runWith({"z2r", "1", "x", "0"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "+.761594\n\n+.000000\n");
  EXPECT_EQ(mixed.err,
            "quenmar-cli: value 2: not a decimal number: \"x\"\nquenmar-cli: value 3: " + BelowRFromZ + "\n");

  const Outcome clean = runWith({"r2z", "0.5", "-.5"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "+0.549306\n-0.549306\n");
  EXPECT_EQ(clean.err, "");
}

struct QuoteRow {
  const char* name;
  std::string raw;
  std::string quoted;
  friend void PrintTo(const QuoteRow& row, std::ostream* os) { *os << row.name; }
};

class CliQuoting : public ::testing::TestWithParam<QuoteRow> {};

// quote wraps the text in double quotes and escapes as \xNN every C0 control, DEL, C1 control
// (encoded in UTF-8 or raw) and every byte outside valid UTF-8; valid printable UTF-8 is copied,
// and characters that would show as a space or as nothing are written as <U+hex> in capitals, five
// digits where needed, as U+E0041.
TEST_P(CliQuoting, CopiesOnlyPrintableCharacters) { EXPECT_EQ(quote(GetParam().raw), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Texts, CliQuoting,
    ::testing::Values(QuoteRow{"plain", "0,5", "\"0,5\""},
                      QuoteRow{"c0_and_del", std::string("a\0b\x7f\x1b", 5), "\"a\\x00b\\x7f\\x1b\""},
                      QuoteRow{"utf8_kept", "0,5 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                               "\"0,5 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
                      // U+0085 and U+009B (CSI), the C1 controls in UTF-8.
                      QuoteRow{"c1_in_utf8", "a\xc2\x85z\xc2\x9b", "\"a\\xc2\\x85z\\xc2\\x9b\""},
                      QuoteRow{"c1_raw_bytes", "a\x85\x9b", "\"a\\x85\\x9b\""},
                      QuoteRow{"lone_lead_byte", "\xc3z", "\"\\xc3z\""},
                      QuoteRow{"cut_sequence_at_end", "a\xe2\x82", "\"a\\xe2\\x82\""},
                      QuoteRow{"overlong_slash", "\xc0\xaf", "\"\\xc0\\xaf\""},
                      QuoteRow{"surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
                      QuoteRow{"beyond_unicode", "\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
                      QuoteRow{"latin1_byte", "caf\xe9", "\"caf\\xe9\""},
                      // Characters a terminal shows as a space or as nothing,
                      // by their numbers (the inputs are UTF-8: \u escapes).
                      QuoteRow{"no_break_space", "0.5\u00a0", "\"0.5<U+00A0>\""},
                      QuoteRow{"narrow_no_break_space", "0\u202f5", "\"0<U+202F>5\""},
                      QuoteRow{"ideographic_space", "\u30001", "\"<U+3000>1\""},
                      QuoteRow{"en_quad_and_hair_space", "\u2000\u200a", "\"<U+2000><U+200A>\""},
                      QuoteRow{"line_separator", "1\u2028", "\"1<U+2028>\""},
                      QuoteRow{"soft_hyphen", "0.\u00ad5", "\"0.<U+00AD>5\""},
                      QuoteRow{"zero_width_space_and_joiner", "0\u200b.\u200d5", "\"0<U+200B>.<U+200D>5\""},
                      QuoteRow{"right_to_left_mark", "\u200f5", "\"<U+200F>5\""},
                      QuoteRow{"word_joiner", "5\u2060", "\"5<U+2060>\""},
                      QuoteRow{"bidi_override_and_isolates", "\u202e5.0\u2066\u2069",
                               "\"<U+202E>5.0<U+2066><U+2069>\""},
                      QuoteRow{"byte_order_mark_inside", "0.5\ufeff", "\"0.5<U+FEFF>\""},
                      QuoteRow{"mongolian_vowel_separator", "\u180e", "\"<U+180E>\""},
                      QuoteRow{"tag_letter", "5\U000e0041", "\"5<U+E0041>\""},
                      // Their visible neighbours are copied.
                      QuoteRow{"visible_neighbours_kept", "\u00a1\u00ac\u00ae\u2010\u2030\u205e\u3001\ufefe",
                               "\"\u00a1\u00ac\u00ae\u2010\u2030\u205e\u3001\ufefe\""}),
    RowName{});

// Sixty characters are quoted whole; a sixty-first cuts the text at sixty and puts "..." after the
// closing quote.
TEST(CliMessages, QuoteALongLineCutAndItsControlBytesEscaped) {
  EXPECT_EQ(quote("0,5"), "\"0,5\"");
  EXPECT_EQ(quote(std::string("a\0b\x7f", 4)), "\"a\\x00b\\x7f\"");
  const std::string sixty(60, 'x');
  std::string quotedSixty = "\"";
  quotedSixty.append(sixty).append("\"");
  EXPECT_EQ(quote(sixty), quotedSixty);
  EXPECT_EQ(quote(sixty + "y"), quotedSixty + "...");
  // The cut does not split a character.
  const std::string euro = "\xe2\x82\xac";
  // The three-byte euro sign reaches past the sixtieth byte yet is kept whole, and only the y
  // after it is cut.
  EXPECT_EQ(quote(std::string(59, 'x') + euro + "y"), "\"" + std::string(59, 'x') + euro + "\"...");
}

}  // namespace
}  // namespace cli
