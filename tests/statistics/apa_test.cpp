// The small numbers of a sentence (tau^2) against R's sprintf with the
// decimals that give two significant digits.
#include "statistics/apa.h"

#include <gtest/gtest.h>

namespace statistics {
namespace {

TEST(ApaSmall, TwoSignificantDigitsWhereTwoDecimalsShowNone) {
  // R: sprintf("%.*f", 1 - floor(log10(x)), x) where two decimals read 0.
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0042, "0.0042"},  {0.000953, "0.00095"},     {0.000996, "0.00100"}, {0.001, "0.0010"},
               {0.00499, "0.0050"}, {0.0123, "0.01"},          {3.2e-7, "0.00000032"}, {0, "0.00"}};
  for (const auto& c : cases) EXPECT_EQ(apa::small(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace statistics
