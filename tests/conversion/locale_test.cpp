/*
 * Computes a sample of formatted numbers, values read by Val and one whole EntryForm calculation
 * in the C locale. It then switches both the C and the C++ global locale to a comma-decimal German
 * locale and expects the very same strings. LocaleRestorer puts both locales back to "C" when the
 * test scope ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "tests/conversion/recording_port.h"

namespace conversion {
namespace {

// Results the locale must not change: numbers read, numbers written, and a
// whole Calculate.
std::vector<std::string> sampleResults() {
  std::vector<std::string> results;
  for (double value : {0.5493061443, -0.3095196042, 1234.5, -0.0078125, 0.0}) {
    results.push_back(Format(value, ZMask));
    results.push_back(Format(value, RMask));
  }
  for (const char* text : {"0.5", "+.500000", "-1.25", "1,5", "6.10303"}) {
    results.push_back(Format(Val(text), ZMask));
  }
  testing::RecordingPort port;
  port.rText = "-0.3";
  EntryForm form(port);
  form.CalcBtn_Action();
  results.push_back(port.rText + " " + port.zText);
  return results;
}

// Restores the C locale however the test ends.
struct LocaleRestorer {
  ~LocaleRestorer() {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};

TEST(Locale, CommaDecimalLocaleChangesNothing) {
  const std::vector<std::string> inC = sampleResults();

  // Declared before the switch so its destructor also runs when FAIL or ASSERT_STREQ returns
  // early.
  LocaleRestorer restorer;
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    FAIL() << "locale de_DE.UTF-8 is not installed (Debian package locales-all)";
  }
  std::locale::global(std::locale("de_DE.UTF-8"));
  // Confirms the switch took effect; in a point-decimal locale the comparison would prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the test needs a comma-decimal locale";

  EXPECT_EQ(sampleResults(), inC);
}

}  // namespace
}  // namespace conversion
