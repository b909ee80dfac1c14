// AppendCalculatedZ and AppendCalculatedR, the way quenmar-cli's long columns
// take, against Calculate itself for every six-decimal r the window
// converts and every seventh six-decimal z.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "tests/digits/sweep.h"

namespace conversion {
namespace {

struct Sweep {
  std::uint64_t taken = 0;          // values the short way answered
  std::vector<std::string> faults;  // the first few, for the message
};

// Each value from -largest to +largest millionths, `step` apart, and the two
// ends: where the short way answers, Calculate writes that one text and
// shows no message.
Sweep sweep(bool typedIntoR, std::int64_t largest, std::int64_t step) {
  Sweep found;
  std::vector<std::int64_t> values{-largest, largest};
  for (std::int64_t m = -largest; m <= largest; m += step) values.push_back(m);
  std::string out;
  for (const std::int64_t m : values) {
    const std::string text = digits::typedText(m);
    out.clear();
    const bool taken = typedIntoR ? AppendCalculatedZ(out, Val(text)) : AppendCalculatedR(out, Val(text));
    if (!taken) {
      if (!out.empty()) found.faults.push_back(text + ": declined, yet wrote " + out);
      continue;
    }
    ++found.taken;
    const Calculation window = typedIntoR ? Calculate(text, "") : Calculate("", text);
    const Field result = typedIntoR ? Field::z : Field::r;
    // Typed into r, Calculate may write r back too; that is not the answer.
    const bool same = window.writeCount >= 1 && window.writes[0].field == result && window.writes[0].text == out &&
                      (typedIntoR || window.writeCount == 1);
    if ((!same || window.rangeMessage) && found.faults.size() < 5) {
      found.faults.push_back(text + ": " + out + ", where Calculate writes " +
                             (window.writeCount ? window.writes[0].text : std::string("nothing")) +
                             (window.rangeMessage ? " and shows the message" : ""));
    }
  }
  return found;
}

TEST(CalculatedAlone, WritesWhatCalculateWritesForEverySixDecimalR) {
  const Sweep found = sweep(true, digits::MaxRUnits, 1);
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  // All but |r| of .000000, .000001 and .999999, which Calculate decides.
  EXPECT_EQ(found.taken, 1999999u - 5u);
}

TEST(CalculatedAlone, WritesWhatCalculateWritesForSixDecimalZ) {
  // Every seventh millionth up to the window's largest z, 6.10303, and the ends.
  const Sweep found = sweep(false, digits::MaxZUnits, 7);
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  EXPECT_GT(found.taken, 1700000u);
}

}  // namespace
}  // namespace conversion
