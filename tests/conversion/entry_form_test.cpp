/*
 * Drives EntryForm through RecordingPort, which holds the r and z field texts and whether the
 * description shows, and logs steps such as "set z:", "beep", "describe:hidden" and the range
 * message. Each test fills the port, builds the form on it, calls one handler (CalcBtn_Action, a
 * field's KeyDown, ClearBtn_Action, qBtn_Action or qBtn_MouseDown), then compares the texts and
 * the log. Calculate rows cover r alone, z alone, both and neither, including the inputs that draw
 * the range message. Key rows are split into keys passed on and keys refused. Two tests call
 * conversion::Calculate directly to check that the z it carries on with is the z text it wrote.
 */
#include "conversion/entry_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "tests/conversion/recording_port.h"
#include "tests/conversion/row_name.h"

namespace conversion {
namespace {

using testing::RecordingPort;
using Log = std::vector<std::string>;

// Log entry the port records when the form shows the range message; the Calculate rows count it to
// tell whether the warning appeared.
const std::string Message = "message:" + std::string(RangeMessage);
const char* const RZero = "+.000000";  // the r mask's text for a zero r

// ---- Calculate ----

struct CalcRow {
  const char* name;
  // Texts in the r and z fields before Calculate is pressed; an empty string means an empty field.
  const char* rBefore;
  const char* zBefore;
  // Texts expected afterwards; a field Calculate does not rewrite keeps its text as typed, as
  // r_five_nines keeps "0.99999".
  const char* rAfter;
  const char* zAfter;
  // Whether the range message must appear exactly once, as the last logged step.
  bool message;
  // Whether exactly one beep is expected; of these rows only both_empty sets it.
  bool beep;
  friend void PrintTo(const CalcRow& row, std::ostream* os) { *os << row.name; }
};

// This class hides the function conversion::Calculate inside this namespace, which is why the
// back-conversion test below qualifies its call.
class Calculate : public ::testing::TestWithParam<CalcRow> {};

TEST_P(Calculate, WritesTheFieldsAndWarns) {
  const CalcRow& row = GetParam();
  RecordingPort port;
  port.rText = row.rBefore;
  port.zText = row.zBefore;
  // Shown beforehand so each row can check that Calculate hides it, even on rows that only beep or
  // warn.
  port.descriptionVisible = true;
  EntryForm form(port);

  form.CalcBtn_Action();

  EXPECT_EQ(port.rText, row.rAfter);
  EXPECT_EQ(port.zText, row.zAfter);
  EXPECT_FALSE(port.descriptionVisible);
  // ASSERT rather than EXPECT, so front() is never called on an empty log.
  ASSERT_FALSE(port.log.empty());
  EXPECT_EQ(port.log.front(), "describe:hidden");
  EXPECT_EQ(std::count(port.log.begin(), port.log.end(), Message), row.message ? 1 : 0);
  if (row.message) {
    EXPECT_EQ(port.log.back(), Message) << "the message must be the last step";
  }
  EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "beep"), row.beep ? 1 : 0);
}

// With only r, z is written and r is rewritten in the r mask; with only z, r is written and z
// kept; with both, a convertible r decides and z is used only when r is not. Zero, 1, 1/2 and r at
// or below 0.0000005 set r to RZero with the message; z beyond 6.10303 leaves r empty; r above six
// nines writes z yet still warns.
INSTANTIATE_TEST_SUITE_P(
    Fields, Calculate,
    ::testing::Values(CalcRow{"r_half", "0.5", "", "+.500000", "+0.549306", false, false},
                      CalcRow{"r_point_half", ".5", "", "+.500000", "+0.549306", false, false},
                      CalcRow{"r_minus_point_half", "-.5", "", "-.500000", "-0.549306", false, false},
                      CalcRow{"r_minus_0_3", "-0.3", "", "-.300000", "-0.309520", false, false},
                      CalcRow{"r_0_99", "0.99", "", "+.990000", "+2.646652", false, false},
                      CalcRow{"z_half", "", "0.5", "+.462117", "0.5", false, false},
                      CalcRow{"z_minus_one", "", "-1", "-.761594", "-1", false, false},
                      CalcRow{"z_at_limit", "", "6.10303", "+.999990", "6.10303", false, false},
                      CalcRow{"z_beyond_limit", "", "6.10304", "", "6.10304", true, false},
                      CalcRow{"z_seven", "", "7", "", "7", true, false},
                      CalcRow{"z_zero", "", "0", RZero, "0", true, false},
                      CalcRow{"r_zero", "0", "", RZero, "", true, false},
                      CalcRow{"r_one", "1", "", RZero, "", true, false},
                      CalcRow{"r_one_and_a_half", "1.5", "", RZero, "", true, false},
                      CalcRow{"r_slash", "1/2", "", RZero, "", true, false},
                      CalcRow{"r_below_lower_bound", "0.0000005", "", RZero, "", true, false},
                      CalcRow{"r_five_nines", "0.99999", "", "0.99999", "+6.103034", false, false},
                      CalcRow{"r_six_nines", "0.999999", "", "0.999999", "+7.254329", false, false},
                      CalcRow{"r_above_six_nines", "0.9999991", "", "0.9999991", "+7.307009", true, false},
                      CalcRow{"r_eight_nines", ".99999999", "", ".99999999", "+9.556914", true, false},
                      CalcRow{"both_formatted", "+.500000", "+0.549306", "+.500000", "+0.549306", false, false},
                      CalcRow{"both_r_decides", "0.5", "3", "+.500000", "+0.549306", false, false},
                      CalcRow{"both_z_used_when_r_not_convertible", "1.5", "1", "+.761594", "1", false, false},
                      CalcRow{"both_empty", "", "", "", "", false, true}),
    testing::RowName());

// r = 0.3000008 has z = 0.3095204...; the r written back comes from the z
// text as rounded (+0.309520), which gives .300000, not .300001.
TEST(CalculateBackConversion, UsesTheZTextAsWritten) {
  RecordingPort port;
  port.rText = "0.3000008";
  EntryForm form(port);
  form.CalcBtn_Action();
  EXPECT_EQ(port.zText, "+0.309520");
  EXPECT_EQ(port.rText, "+.300000");
}

// The z read back is the z text's value as Val reads it, for every kind of
// r: near 0, near 1 (two integer digits of z), negative, and many digits.
TEST(CalculateBackConversion, ReadsTheZTextAsValDoes) {
  // Fixed seed, so every run tries the same random texts after the seven chosen ones.
  std::mt19937_64 rng(22);
  std::vector<std::string> texts = {"0.000001", "-0.000001", "0.5", "-.3", "0.99999999", "-0.9999999999999999",
                                    ".9999999999999999"};
  for (int i = 0; i < 100000; ++i) {
    // Random sign, then one to seventeen random digits after the point, so many texts carry more
    // digits than the six the written z text keeps.
    std::string text = rng() % 2 == 0 ? "-0." : "0.";
    const std::size_t digits = 1 + rng() % 17;
    for (std::size_t d = 0; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // Qualified, because unqualified Calculate here names the test class above.
    const Calculation calculation = conversion::Calculate(text, "");
    // Inputs for which Calculate makes no z write first, such as out-of-range r, are skipped
    // rather than failed.
    if (calculation.writeCount == 0 || calculation.writes[0].field != Field::z) continue;
    // Exact equality: the z Calculate keeps must be the double Val gives for the rounded text it
    // wrote.
    ASSERT_EQ(calculation.z, Val(calculation.writes[0].text)) << text << ": " << calculation.writes[0].text;
  }
}

// ---- Key filter ----

struct KeyRow {
  const char* name;
  std::string key;
  friend void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }
};

// A key pressed in one field while both fields hold text and the description
// shows: the filter's answer and the form afterwards.
struct KeyOutcome {
  // The handler's return value; true means the key was refused.
  bool refused;
  RecordingPort port;
};

// Each call builds a fresh port and form, so presses never share state; inR picks rEdit, otherwise
// zEdit.
KeyOutcome pressKey(bool inR, const std::string& key) {
  KeyOutcome outcome{false, {}};
  outcome.port.rText = "0.5";
  outcome.port.zText = "+0.549306";
  outcome.port.descriptionVisible = true;
  EntryForm form(outcome.port);
  outcome.refused = inR ? form.rEdit_KeyDown(key) : form.zEdit_KeyDown(key);
  return outcome;
}

class AcceptedKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(AcceptedKey, EmptiesTheOtherFieldAndPassesTheKeyOn) {
  const KeyOutcome inR = pressKey(true, GetParam().key);
  EXPECT_FALSE(inR.refused);
  // The form does not insert the key itself; accepting it only empties the other field, leaving
  // this one and the description as they were.
  EXPECT_EQ(inR.port.log, (Log{"set z:"}));
  EXPECT_EQ(inR.port.rText, "0.5");
  EXPECT_TRUE(inR.port.descriptionVisible);

  const KeyOutcome inZ = pressKey(false, GetParam().key);
  EXPECT_FALSE(inZ.refused);
  EXPECT_EQ(inZ.port.log, (Log{"set r:"}));
  EXPECT_EQ(inZ.port.zText, "+0.549306");
}

// "5x" is accepted, so only a key's first character is judged.
INSTANTIATE_TEST_SUITE_P(Keys, AcceptedKey,
                         ::testing::Values(KeyRow{"minus", "-"}, KeyRow{"point", "."}, KeyRow{"slash", "/"},
                                           KeyRow{"digit_0", "0"}, KeyRow{"digit_9", "9"}, KeyRow{"backspace", "\b"},
                                           KeyRow{"tab", "\t"}, KeyRow{"first_character_decides", "5x"}),
                         testing::RowName());

class RefusedKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(RefusedKey, BeepsAndChangesNothing) {
  for (bool inR : {true, false}) {
    SCOPED_TRACE(inR ? "in rEdit" : "in zEdit");
    const KeyOutcome outcome = pressKey(inR, GetParam().key);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.port.log, (Log{"beep"}));
    EXPECT_EQ(outcome.port.rText, "0.5");
    EXPECT_EQ(outcome.port.zText, "+0.549306");
    EXPECT_TRUE(outcome.port.descriptionVisible);
  }
}

// These rows probe the edges of the accepted set: plus, comma and colon beside minus and nine in
// ASCII, control characters, NUL, an empty key and multi-byte UTF-8 characters.
INSTANTIATE_TEST_SUITE_P(Keys, RefusedKey,
                         ::testing::Values(KeyRow{"letter", "a"}, KeyRow{"space", " "}, KeyRow{"plus", "+"},
                                           KeyRow{"comma_just_below_minus", ","}, KeyRow{"colon_just_above_nine", ":"},
                                           KeyRow{"return", "\r"}, KeyRow{"escape", "\x1b"}, KeyRow{"delete", "\x7f"},
                                           KeyRow{"control_a", "\x01"}, KeyRow{"nul", std::string(1, '\0')},
                                           KeyRow{"empty", ""}, KeyRow{"utf8_e_acute", "\xc3\xa9"},
                                           KeyRow{"utf8_euro", "\xe2\x82\xac"}),
                         testing::RowName());

// ---- Clear and "?" ----

TEST(Clear, EmptiesBothFieldsThenHidesTheDescription) {
  RecordingPort port;
  port.rText = "+.500000";
  port.zText = "+0.549306";
  port.descriptionVisible = true;
  EntryForm form(port);

  form.ClearBtn_Action();
  // Both fields are emptied before the description is hidden.
  EXPECT_EQ(port.log, (Log{"set r:", "set z:", "describe:hidden"}));

  // A Calculate after Clear only beeps.
  port.log.clear();
  form.CalcBtn_Action();
  EXPECT_EQ(port.log, (Log{"describe:hidden", "beep"}));
}

// Two presses leave it shown and log two shows; there is no toggle.
TEST(Description, ShowsOnQuestionMarkWithoutToggling) {
  RecordingPort port;
  EntryForm form(port);
  form.qBtn_Action();
  form.qBtn_Action();
  EXPECT_TRUE(port.descriptionVisible);
  EXPECT_EQ(port.log, (Log{"describe:shown", "describe:shown"}));
}

// Typing, even a refused key or backspace, leaves the description shown; only the Calculate with
// both fields empty hides it.
TEST(Description, SurvivesTypingAndIsHiddenByCalculateThatOnlyBeeps) {
  RecordingPort port;
  EntryForm form(port);
  form.qBtn_Action();
  form.rEdit_KeyDown("5");
  form.zEdit_KeyDown("a");
  form.zEdit_KeyDown("\b");
  EXPECT_TRUE(port.descriptionVisible);

  port.rText.clear();
  port.zText.clear();
  form.CalcBtn_Action();
  EXPECT_FALSE(port.descriptionVisible);
}

// A false return means the press is not claimed, and nothing is logged.
TEST(Description, MousePressOnQuestionMarkIsNotClaimed) {
  RecordingPort port;
  EntryForm form(port);
  EXPECT_FALSE(form.qBtn_MouseDown(3, 4));
  EXPECT_TRUE(port.log.empty());
}

}  // namespace
}  // namespace conversion
