#include "cli/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "tests/conversion/row_name.h"

// The references here share nothing with the code under test: the C
// library's long double functions (64-bit mantissa, glibc's erfcl for the
// normal tail) and published table values, never Boost.Math.
namespace cli {
namespace {

using conversion::testing::RowName;

long double referenceP(long double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0L)); }

// The q with erfc(q / sqrt 2) = 1 - level, by bisection: the tail falls
// monotonically in q.
long double referenceQuantile(long double level) {
  long double low = 0;
  long double high = 40;
  for (int i = 0; i < 200; ++i) {
    const long double middle = (low + high) / 2;
    (referenceP(middle) > 1 - level ? low : high) = middle;
  }
  return (low + high) / 2;
}

long double referenceAtanh(long double r) { return std::log((1 + r) / (1 - r)) / 2; }

long double referenceTanh(long double z) { return std::expm1(2 * z) / (std::exp(2 * z) + 1); }

// Relative agreement to about 12 digits, absolute near zero.
void expectClose(double actual, long double reference, const char* what) {
  const long double tolerance = 1e-12L * std::fmax(1.0L, std::fabs(reference));
  EXPECT_LE(std::fabs(actual - reference), tolerance)
      << what << ": " << actual << " against " << static_cast<double>(reference);
}

// ---- The normal distribution ----

TEST(NormalQuantile, MatchesPublishedTableValues) {
  // Two-sided critical values of the standard normal, to the digits tables give.
  EXPECT_NEAR(twoSidedQuantile(0.90), 1.6448536269514729, 1e-14);
  EXPECT_NEAR(twoSidedQuantile(0.95), 1.9599639845400540, 1e-14);
  EXPECT_NEAR(twoSidedQuantile(0.99), 2.5758293035489004, 1e-14);
  EXPECT_NEAR(twoSidedQuantile(0.999), 3.2905267314919255, 1e-13);
}

TEST(NormalQuantile, MatchesTheReferenceAcrossLevels) {
  for (double level : {1e-9, 0.01, 0.5, 0.6827, 0.8, 0.975, 0.9999, 1 - 1e-9, 1 - 1e-15}) {
    expectClose(twoSidedQuantile(level), referenceQuantile(level), "quantile");
  }
}

TEST(TwoSidedP, KeepsItsDigitsFarInTheTail) {
  // 1 - cdf would give 0 from z = 8.3 on; the complement keeps relative digits.
  for (double z : {0.0, 0.5, 1.959963984540054, -1.959963984540054, 3.0, 8.5, 10.0, 20.0, 30.0, 37.0}) {
    const long double reference = referenceP(z);
    EXPECT_LE(std::fabs(twoSidedP(z) - reference), 1e-12L * reference) << "z = " << z;
  }
  EXPECT_EQ(twoSidedP(0), 1.0);
  EXPECT_NEAR(twoSidedP(1.959963984540054), 0.05, 1e-15);
  EXPECT_EQ(twoSidedP(40), 0.0) << "below the smallest double";
}

// ---- Interval, comparison, average ----

struct IntervalRow {
  const char* name;
  Sample sample;
  double level;
  friend void PrintTo(const IntervalRow& row, std::ostream* os) { *os << row.name; }
};

class CorrelationInterval : public ::testing::TestWithParam<IntervalRow> {};

TEST_P(CorrelationInterval, MatchesTheReference) {
  const IntervalRow& row = GetParam();
  const long double z = referenceAtanh(row.sample.r);
  const long double halfWidth = referenceQuantile(row.level) / std::sqrt(static_cast<long double>(row.sample.n - 3));
  const Interval interval = correlationInterval(row.sample, row.level);
  expectClose(interval.lower, referenceTanh(z - halfWidth), "lower");
  expectClose(interval.upper, referenceTanh(z + halfWidth), "upper");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CorrelationInterval,
    ::testing::Values(IntervalRow{"half_of_50", {0.5, 50}, 0.95}, IntervalRow{"negative", {-0.3, 103}, 0.99},
                      IntervalRow{"zero", {0.0, 10}, 0.95}, IntervalRow{"smallest_sample", {0.8, 4}, 0.95},
                      IntervalRow{"near_one", {0.999999, 1000000}, 0.999}, IntervalRow{"tiny_level", {0.2, 30}, 0.001}),
    RowName{});

TEST(CorrelationInterval, MatchesATextbookExample) {
  // r = .60 from N = 28: z = ln 2 exactly, standard error 1/5, 95% interval
  // for z .6931 -/+ .3920, for r about .29 to .80.
  const Interval interval = correlationInterval({0.6, 28}, 0.95);
  EXPECT_NEAR(interval.lower, 0.2923686759905710, 1e-14);
  EXPECT_NEAR(interval.upper, 0.7950974253663831, 1e-14);
}

struct CompareRow {
  const char* name;
  Sample first;
  Sample second;
  friend void PrintTo(const CompareRow& row, std::ostream* os) { *os << row.name; }
};

class CompareCorrelations : public ::testing::TestWithParam<CompareRow> {};

TEST_P(CompareCorrelations, MatchesTheReference) {
  const CompareRow& row = GetParam();
  const long double z =
      (referenceAtanh(row.first.r) - referenceAtanh(row.second.r)) /
      std::sqrt(1.0L / static_cast<long double>(row.first.n - 3) + 1.0L / static_cast<long double>(row.second.n - 3));
  const Comparison result = compareCorrelations(row.first, row.second);
  expectClose(result.z, z, "z");
  EXPECT_LE(std::fabs(result.p - referenceP(z)), 1e-11L * referenceP(z)) << "p";
}

INSTANTIATE_TEST_SUITE_P(Pairs, CompareCorrelations,
                         ::testing::Values(CompareRow{"moderate", {0.5, 100}, {0.3, 120}},
                                           CompareRow{"reversed", {0.3, 120}, {0.5, 100}},
                                           CompareRow{"equal", {0.4, 50}, {0.4, 80}},
                                           CompareRow{"opposite_signs", {-0.2, 40}, {0.25, 45}},
                                           CompareRow{"far_in_the_tail", {0.9, 1000}, {0.1, 1000}},
                                           CompareRow{"smallest_samples", {0.9, 4}, {-0.9, 4}}),
                         RowName{});

TEST(CompareCorrelations, MatchesATextbookExample) {
  // .60 against .00, both from N = 28: z = ln 2 / sqrt(2/25) = 2.4506, p = .0143.
  const Comparison result = compareCorrelations({0.6, 28}, {0.0, 28});
  EXPECT_NEAR(result.z, 2.450645358671368, 1e-13);
  EXPECT_NEAR(result.p, 0.014260037286246554, 1e-14);
}

TEST(FixedEffectAverage, WeightsEachZByNMinusThree) {
  const std::vector<Sample> samples = {{0.3, 50}, {0.5, 80}, {0.4, 120}, {-0.1, 13}};
  long double weighted = 0;
  long double weights = 0;
  for (const Sample& sample : samples) {
    weighted += static_cast<long double>(sample.n - 3) * referenceAtanh(sample.r);
    weights += static_cast<long double>(sample.n - 3);
  }
  const long double meanZ = weighted / weights;
  const long double halfWidth = referenceQuantile(0.9) / std::sqrt(weights);

  const Average average = fixedEffectAverage(samples, 0.9);
  expectClose(average.r, referenceTanh(meanZ), "r");
  expectClose(average.interval.lower, referenceTanh(meanZ - halfWidth), "lower");
  expectClose(average.interval.upper, referenceTanh(meanZ + halfWidth), "upper");
  EXPECT_EQ(average.totalN, 263);
}

TEST(FixedEffectAverage, OfOneSampleIsItsInterval) {
  const Average average = fixedEffectAverage({{0.6, 28}}, 0.95);
  const Interval interval = correlationInterval({0.6, 28}, 0.95);
  EXPECT_NEAR(average.r, 0.6, 1e-15);
  EXPECT_EQ(average.interval.lower, interval.lower);
  EXPECT_EQ(average.interval.upper, interval.upper);
  EXPECT_EQ(average.totalN, 28);
}

TEST(FixedEffectAverage, OfOppositeCorrelationsIsZero) {
  const Average average = fixedEffectAverage({{-0.5, 50}, {0.5, 50}}, 0.95);
  EXPECT_EQ(average.r, 0.0);
  EXPECT_NEAR(average.interval.upper, 0.1994453396572693, 1e-15);
  EXPECT_EQ(average.interval.lower, -average.interval.upper);
}

}  // namespace
}  // namespace cli
