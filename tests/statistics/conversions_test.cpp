// quenmar-cli's quick way through r2z and z2r (Command::appendConvertedText,
// and the records convert() makes without Calculate) against the window's
// own Calculate, for every six-decimal r and z the window converts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "statistics/commands.h"

namespace statistics {
namespace {

using conversion::Calculation;
using Field = conversion::FormPort::Field;

// "-0.000123", "2.500000": `millionths` with six decimals, as typed.
std::string sixDecimals(std::int64_t millionths) {
  std::string text = millionths < 0 ? "-" : "";
  const std::uint64_t magnitude = static_cast<std::uint64_t>(millionths < 0 ? -millionths : millionths);
  text += std::to_string(magnitude / 1000000) + ".";
  const std::string decimals = std::to_string(magnitude % 1000000);
  return text + std::string(6 - decimals.size(), '0') + decimals;
}

const std::string* written(const Calculation& calculation, Field field) {
  for (std::size_t i = 0; i < calculation.writeCount; ++i) {
    if (calculation.writes[i].field == field) return &calculation.writes[i].text;
  }
  return nullptr;
}

struct Sweep {
  std::uint64_t quick = 0;
  std::vector<std::string> faults;  // the first few, for the message
  void fault(const std::string& what) {
    if (faults.size() < 5) faults.push_back(what);
  }
};

// Each value from -largest to +largest millionths, `step` apart (and the two
// ends): where the quick way answers, its text and value are the window's
// and the window shows no message.
Sweep sweep(const Command& command, Field typedInto, Field result, std::int64_t largest, std::int64_t step) {
  Sweep found;
  std::string out;
  std::vector<std::int64_t> values{-largest, largest};
  for (std::int64_t m = -largest; m <= largest; m += step) values.push_back(m);
  for (const std::int64_t m : values) {
    const std::string text = sixDecimals(m);
    out.clear();
    if (!command.appendConvertedText(out, text)) continue;
    ++found.quick;
    const Calculation window =
        typedInto == Field::r ? conversion::Calculate(text, "") : conversion::Calculate("", text);
    const std::string* shown = written(window, result);
    if (shown == nullptr || *shown != out || window.rangeMessage) {
      found.fault(text + ": quick " + out + ", the window " + (shown ? *shown : "nothing") +
                  (window.rangeMessage ? " and the range message" : ""));
      continue;
    }
    const Outcome outcome = command.convert(text);
    const double windowValue = typedInto == Field::r ? window.z : conversion::Val(*shown);
    if (!outcome.record || !outcome.problems.empty() || outcome.record->at(1).windowText() != out ||
        outcome.record->at(1).number() != windowValue) {
      found.fault(text + ": the record differs from the window's " + *shown);
    }
  }
  return found;
}

TEST(QuickConversions, GiveTheWindowsTextsForEverySixDecimalR) {
  const Sweep found = sweep(*commandNamed("r2z"), Field::r, Field::z, 999999, 1);
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  // All but |r| of .000000, .000001 and .999999, which Calculate decides.
  EXPECT_EQ(found.quick, 1999999u - 5u);
}

TEST(QuickConversions, GiveTheWindowsTextsForSixDecimalZ) {
  // Every seventh millionth up to the window's largest z, 6.10303, and the ends.
  const Sweep found = sweep(*commandNamed("z2r"), Field::z, Field::r, 6103030, 7);
  EXPECT_TRUE(found.faults.empty()) << found.faults.front();
  EXPECT_GT(found.quick, 1700000u);
}

}  // namespace
}  // namespace statistics
