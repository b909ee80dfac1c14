#include "cli/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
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

// ---- References for the inferences ----

// P(|T| <= t) for Student's t with an integer number of degrees of freedom,
// by the finite sums of Abramowitz and Stegun 26.7.3 and 26.7.4 in long double.
long double referenceTCentral(long double t, std::int64_t df) {
  const long double theta = std::atan(std::fabs(t) / std::sqrt(static_cast<long double>(df)));
  const long double c = std::cos(theta);
  const long double s = std::sin(theta);
  long double sum = 1;
  long double term = 1;
  if (df % 2 == 0) {
    for (std::int64_t k = 2; k <= df - 2; k += 2) {
      term *= c * c * static_cast<long double>(k - 1) / static_cast<long double>(k);
      sum += term;
    }
    return s * sum;
  }
  if (df == 1) return 2 * theta / 3.14159265358979323846264338327950288L;
  sum = c;
  term = c;
  for (std::int64_t k = 3; k <= df - 2; k += 2) {
    term *= c * c * static_cast<long double>(k - 1) / static_cast<long double>(k);
    sum += term;
  }
  return 2 / 3.14159265358979323846264338327950288L * (theta + s * sum);
}

long double referenceTwoSidedT(long double t, std::int64_t df) { return 1 - referenceTCentral(t, df); }

// The upper q-quantile of Student's t, by bisection on the finite sums.
long double referenceTQuantile(long double upper, std::int64_t df) {
  long double low = 0;
  long double high = 1e6L;
  for (int i = 0; i < 200; ++i) {
    const long double middle = (low + high) / 2;
    (referenceTwoSidedT(middle, df) / 2 > upper ? low : high) = middle;
  }
  return (low + high) / 2;
}

// P(chi-square >= x) for an even number of degrees of freedom 2k:
// e^(-x/2) times the first k terms of the series of e^(x/2).
long double referenceChiSquareTailEven(long double x, std::int64_t df) {
  long double term = 1;
  long double sum = 1;
  for (std::int64_t i = 1; i < df / 2; ++i) {
    term *= x / 2 / static_cast<long double>(i);
    sum += term;
  }
  return std::exp(-x / 2) * sum;
}

long double referencePhi(long double x) { return std::erfc(-x / std::sqrt(2.0L)) / 2; }

// The power by the formula of the power tables, every step in long double.
long double referencePower(long double r, std::int64_t n, long double alpha) {
  const auto nn = static_cast<long double>(n);
  const long double zr = referenceAtanh(r) + r / (2 * (nn - 1));
  const long double t = referenceTQuantile(alpha / 2, n - 2);
  const long double rc = std::sqrt(t * t / (t * t + nn - 2));
  const long double root = std::sqrt(nn - 3);
  return referencePhi((zr - referenceAtanh(rc)) * root) + referencePhi((-zr - referenceAtanh(rc)) * root);
}

// ---- The test of one correlation ----

struct TTestRow {
  const char* name;
  Sample sample;
  Alternative alternative;
  friend void PrintTo(const TTestRow& row, std::ostream* os) { *os << row.name; }
};

class TestOfOneCorrelation : public ::testing::TestWithParam<TTestRow> {};

TEST_P(TestOfOneCorrelation, MatchesTheReference) {
  const TTestRow& row = GetParam();
  const auto df = row.sample.n - 2;
  const long double r = row.sample.r;
  const long double t = r * std::sqrt(static_cast<long double>(df)) / std::sqrt(1 - r * r);
  const long double twoSided = referenceTwoSidedT(t, df);
  long double p = twoSided;
  if (row.alternative != Alternative::twoSided) {
    const bool towards = (row.alternative == Alternative::greater) == (t > 0);
    p = towards ? twoSided / 2 : 1 - twoSided / 2;
  }
  const TTest result = testZeroCorrelation(row.sample, row.alternative);
  expectClose(result.t, t, "t");
  EXPECT_EQ(result.df, df);
  EXPECT_LE(std::fabs(result.p - p), 1e-10L * p) << "p " << result.p << " against " << static_cast<double>(p);
}

INSTANTIATE_TEST_SUITE_P(Samples, TestOfOneCorrelation,
                         ::testing::Values(TTestRow{"half_of_50", {0.5, 50}, Alternative::twoSided},
                                           TTestRow{"negative", {-0.3, 103}, Alternative::twoSided},
                                           TTestRow{"small_sample_odd_df", {0.8, 7}, Alternative::twoSided},
                                           TTestRow{"smallest_sample", {0.9, 4}, Alternative::twoSided},
                                           TTestRow{"greater_towards", {0.25, 40}, Alternative::greater},
                                           TTestRow{"greater_away", {-0.25, 40}, Alternative::greater},
                                           TTestRow{"less_towards", {-0.4, 21}, Alternative::less},
                                           TTestRow{"zero", {0.0, 30}, Alternative::twoSided}),
                         RowName{});

TEST(TestOfOneCorrelation, MatchesTextbookExamples) {
  // r = .50 from N = 50: t = .5 sqrt(48) / sqrt(.75) = 4 exactly, df = 48,
  // two-sided p = .0002 (tables of t: beyond the .001 point, 3.505).
  const TTest half = testZeroCorrelation({0.5, 50}, Alternative::twoSided);
  EXPECT_NEAR(half.t, 4.0, 1e-14);
  EXPECT_EQ(half.df, 48);
  EXPECT_NEAR(half.p, 0.0002, 0.00005);
  // Critical values of r at .05, two-sided, from the tables: .444 for df 18,
  // .273 for df 50: r at the critical value gives p = .05.
  EXPECT_NEAR(testZeroCorrelation({0.4438, 20}, Alternative::twoSided).p, 0.05, 0.0005);
  EXPECT_NEAR(testZeroCorrelation({0.2732, 52}, Alternative::twoSided).p, 0.05, 0.0005);
}

TEST(TestOfOneCorrelation, AgainstANonZeroRhoUsesFishersZ) {
  const ZTest result = testCorrelation({0.5, 50}, 0.3, Alternative::twoSided);
  const long double z = (referenceAtanh(0.5L) - referenceAtanh(0.3L)) * std::sqrt(47.0L);
  expectClose(result.z, z, "z");
  EXPECT_LE(std::fabs(result.p - referenceP(z)), 1e-11L * referenceP(z));
  const ZTest less = testCorrelation({0.5, 50}, 0.3, Alternative::less);
  EXPECT_NEAR(less.p, 1 - static_cast<double>(referenceP(z)) / 2, 1e-14);
}

// ---- Dependent correlations ----

TEST(WilliamsT, MatchesThePublishedExample) {
  // r12 = .3 against r13 = .4 with r23 = .5, N = 100: t = -1.0767, p = .2843
  // (Silver, Hittner and May 2006, the program for Steiger's recommendations).
  const std::optional<TTest> result = williamsT(0.3, 0.4, 0.5, 100, Alternative::twoSided);
  ASSERT_TRUE(result);
  EXPECT_NEAR(result->t, -1.0767, 0.00005);
  EXPECT_EQ(result->df, 97);
  EXPECT_NEAR(result->p, 0.2843, 0.00005);
}

TEST(WilliamsT, MatchesSteigersEquationSeven) {
  struct Case {
    long double r12, r13, r23;
    std::int64_t n;
  };
  for (const Case& c : {Case{0.4L, 0.5L, 0.1L, 103}, Case{0.7L, 0.2L, -0.3L, 30}, Case{-0.6L, 0.1L, 0.4L, 12}}) {
    const long double det = 1 - c.r12 * c.r12 - c.r13 * c.r13 - c.r23 * c.r23 + 2 * c.r12 * c.r13 * c.r23;
    const long double mean = (c.r12 + c.r13) / 2;
    const auto n = static_cast<long double>(c.n);
    const long double t =
        (c.r12 - c.r13) *
        std::sqrt((n - 1) * (1 + c.r23) / (2 * (n - 1) / (n - 3) * det + mean * mean * std::pow(1 - c.r23, 3.0L)));
    const std::optional<TTest> result = williamsT(static_cast<double>(c.r12), static_cast<double>(c.r13),
                                                  static_cast<double>(c.r23), c.n, Alternative::twoSided);
    ASSERT_TRUE(result);
    expectClose(result->t, t, "t");
    EXPECT_LE(std::fabs(result->p - referenceTwoSidedT(t, c.n - 3)), 1e-10L);
  }
}

TEST(WilliamsT, RefusesCorrelationsNoSampleCanHave) {
  // r12 = .9 and r13 = .9 force r23 above .62.
  EXPECT_FALSE(williamsT(0.9, 0.9, -0.5, 50, Alternative::twoSided));
  EXPECT_TRUE(williamsT(0.9, 0.9, 0.7, 50, Alternative::twoSided));
}

TEST(SteigerZ, MatchesSteigersCaseB) {
  // Steiger (1980), case B: r12 = .5 against r34 = .6 with r13 = .8,
  // r14 = .5, r23 = .5, r24 = .7, N = 103: Z = -1.4045 in the paper, whose
  // covariance was rounded; -1.4050 unrounded.
  const std::optional<ZTest> result = steigerZ({0.5, 0.6, 0.8, 0.5, 0.5, 0.7}, 103, Alternative::twoSided);
  ASSERT_TRUE(result);
  EXPECT_NEAR(result->z, -1.4050, 0.00005);
  EXPECT_NEAR(result->z, -1.4045, 0.0006);
}

TEST(SteigerZ, MatchesThePublishedExample) {
  // r12 = .3 against r34 = .4 with r13 = .5, r23 = .6, r24 = .7, r14 = .8,
  // N = 100: Z = -1.0744, p = .2827 (Silver, Hittner and May 2006).
  const std::optional<ZTest> result = steigerZ({0.3, 0.4, 0.5, 0.8, 0.6, 0.7}, 100, Alternative::twoSided);
  ASSERT_TRUE(result);
  EXPECT_NEAR(result->z, -1.0744, 0.00005);
  EXPECT_NEAR(result->p, 0.2827, 0.00005);
}

TEST(SteigerZ, RefusesCorrelationsNoSampleCanHave) {
  // Variables 1 and 2 almost the same, 3 and 4 too, but 1 and 3 opposite
  // while 2 and 4 agree: no four variables have these.
  EXPECT_FALSE(steigerZ({0.95, 0.95, -0.9, 0.0, 0.0, 0.9}, 50, Alternative::twoSided));
}

// ---- Random-effects average ----

RandomEffectsAverage referenceRandomEffects(const std::vector<Sample>& samples) {
  long double sumW = 0, sumWY = 0, sumW2 = 0;
  for (const Sample& s : samples) {
    const auto w = static_cast<long double>(s.n - 3);
    sumW += w;
    sumWY += w * referenceAtanh(s.r);
    sumW2 += w * w;
  }
  long double q = 0;
  for (const Sample& s : samples) {
    const long double d = referenceAtanh(s.r) - sumWY / sumW;
    q += static_cast<long double>(s.n - 3) * d * d;
  }
  const auto df = static_cast<long double>(samples.size() - 1);
  const long double tau2 = std::fmax(0.0L, (q - df) / (sumW - sumW2 / sumW));
  long double sumStar = 0, sumStarY = 0;
  for (const Sample& s : samples) {
    const long double w = 1 / (1 / static_cast<long double>(s.n - 3) + tau2);
    sumStar += w;
    sumStarY += w * referenceAtanh(s.r);
  }
  const long double mean = sumStarY / sumStar;
  const long double half = referenceQuantile(0.95L) / std::sqrt(sumStar);
  RandomEffectsAverage result;
  result.average.r = static_cast<double>(referenceTanh(mean));
  result.average.interval = {static_cast<double>(referenceTanh(mean - half)),
                             static_cast<double>(referenceTanh(mean + half))};
  result.q = static_cast<double>(q);
  result.df = static_cast<std::int64_t>(samples.size()) - 1;
  result.p = static_cast<double>(referenceChiSquareTailEven(q, result.df));
  result.iSquared = static_cast<double>(q > df ? (q - df) / q * 100 : 0);
  result.tauSquared = static_cast<double>(tau2);
  return result;
}

TEST(RandomEffectsAverage, MatchesTheDerSimonianLairdReference) {
  // Heterogeneous (tau^2 > 0) and homogeneous (tau^2 = 0) sets, with an even
  // df for the closed form of the chi-square tail.
  for (const std::vector<Sample>& samples :
       {std::vector<Sample>{{0.5, 40}, {0.6, 90}, {0.4, 25}, {0.2, 400}, {0.7, 60}},
        std::vector<Sample>{{0.3, 50}, {0.5, 80}, {0.4, 120}},
        std::vector<Sample>{{-0.1, 200}, {0.45, 30}, {0.1, 1000}}}) {
    const RandomEffectsAverage expected = referenceRandomEffects(samples);
    const RandomEffectsAverage actual = randomEffectsAverage(samples, 0.95);
    EXPECT_NEAR(actual.average.r, expected.average.r, 1e-12);
    EXPECT_NEAR(actual.average.interval.lower, expected.average.interval.lower, 1e-12);
    EXPECT_NEAR(actual.average.interval.upper, expected.average.interval.upper, 1e-12);
    EXPECT_NEAR(actual.q, expected.q, 1e-10);
    EXPECT_EQ(actual.df, expected.df);
    EXPECT_NEAR(actual.p, expected.p, 1e-12);
    EXPECT_NEAR(actual.iSquared, expected.iSquared, 1e-9);
    EXPECT_NEAR(actual.tauSquared, expected.tauSquared, 1e-12);
  }
}

TEST(RandomEffectsAverage, OfTwoEqualSamplesIsWorkedByHand) {
  // Two samples of N = 28 (w = 25) with z of ln 2 and 0 (r = .6 and 0):
  // Q = 25 (ln 2)^2 / 2, C = 25, tau^2 = (Q - 1) / 25, the mean z is
  // (ln 2) / 2 with the standard error sqrt((1/25 + tau^2) / 2).
  const long double ln2 = std::log(2.0L);
  const long double q = 25 * ln2 * ln2 / 2;
  const long double tau2 = (q - 1) / 25;
  const long double se = std::sqrt((1.0L / 25 + tau2) / 2);
  const RandomEffectsAverage result = randomEffectsAverage({{0.6, 28}, {0.0, 28}}, 0.95);
  EXPECT_NEAR(result.q, static_cast<double>(q), 1e-13);
  EXPECT_NEAR(result.tauSquared, static_cast<double>(tau2), 1e-14);
  EXPECT_NEAR(result.iSquared, static_cast<double>((q - 1) / q * 100), 1e-11);
  EXPECT_NEAR(result.average.r, static_cast<double>(referenceTanh(ln2 / 2)), 1e-14);
  EXPECT_NEAR(result.average.interval.upper,
              static_cast<double>(referenceTanh(ln2 / 2 + referenceQuantile(0.95L) * se)), 1e-12);
  EXPECT_EQ(result.average.totalN, 56);
}

TEST(RandomEffectsAverage, StaysFiniteWhenOneWeightOutweighsTheRest) {
  // Two samples: C = w1 + w2 - (w1^2 + w2^2) / (w1 + w2) = 2 w1 w2 / (w1 + w2),
  // about 2 here, where the difference as written cancels to nothing.
  const std::int64_t big = std::int64_t{1} << 62;
  const RandomEffectsAverage result = randomEffectsAverage({{0.9, big}, {-0.9, 4}}, 0.95);
  const long double w1 = static_cast<long double>(big - 3);
  const long double c = 2 * w1 / (w1 + 1);
  EXPECT_NEAR(result.tauSquared, static_cast<double>((result.q - 1) / c), 1e-9 * result.tauSquared);
  EXPECT_TRUE(std::isfinite(result.average.r));
  EXPECT_TRUE(std::isfinite(result.average.interval.lower));
}

TEST(RandomEffectsAverage, WithoutHeterogeneityIsTheFixedEffectAverage) {
  const std::vector<Sample> samples = {{0.3, 50}, {0.31, 80}, {0.29, 120}};
  const RandomEffectsAverage random = randomEffectsAverage(samples, 0.95);
  const Average fixed = fixedEffectAverage(samples, 0.95);
  EXPECT_EQ(random.tauSquared, 0.0);
  EXPECT_EQ(random.iSquared, 0.0);
  EXPECT_NEAR(random.average.r, fixed.r, 1e-15);
  EXPECT_NEAR(random.average.interval.lower, fixed.interval.lower, 1e-15);
}

// ---- Power and sample size ----

struct PowerRow {
  const char* name;
  double r;
  std::int64_t n;
  double alpha;
  friend void PrintTo(const PowerRow& row, std::ostream* os) { *os << row.name; }
};

class PowerOfTheTest : public ::testing::TestWithParam<PowerRow> {};

TEST_P(PowerOfTheTest, MatchesTheReference) {
  const PowerRow& row = GetParam();
  EXPECT_NEAR(power(row.r, row.n, row.alpha), static_cast<double>(referencePower(row.r, row.n, row.alpha)), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerOfTheTest,
                         ::testing::Values(PowerRow{"medium", 0.3, 85, 0.05}, PowerRow{"small", 0.1, 782, 0.05},
                                           PowerRow{"large", 0.5, 29, 0.05}, PowerRow{"negative", -0.3, 50, 0.05},
                                           PowerRow{"strict_alpha", 0.4, 60, 0.01},
                                           PowerRow{"smallest_n", 0.9, 4, 0.05}, PowerRow{"odd_df", 0.6, 13, 0.1}),
                         RowName{});

TEST(PowerOfTheTest, IsTheSameForOppositeCorrelations) { EXPECT_EQ(power(0.35, 70, 0.05), power(-0.35, 70, 0.05)); }

TEST(SampleSizeFor, IsTheSmallestNOfTheReference) {
  // The reference walks n up one by one.
  for (const double r : {0.9, 0.5, 0.3, -0.2, 0.15}) {
    std::int64_t n = 4;
    while (referencePower(r, n, 0.05L) < 0.8L) ++n;
    const std::optional<SampleSize> size = sampleSizeFor(r, 0.8, 0.05);
    ASSERT_TRUE(size) << r;
    EXPECT_EQ(size->n, n) << r;
    EXPECT_GE(size->power, 0.8);
  }
}

TEST(SampleSizeFor, MatchesThePowerTables) {
  // The table of n for r at power .80, two-sided alpha .05: 194 for r = .20,
  // 85 for r = .30, 46 for r = .40, 19 for r = .60.
  EXPECT_EQ(sampleSizeFor(0.2, 0.8, 0.05)->n, 194);
  EXPECT_EQ(sampleSizeFor(0.3, 0.8, 0.05)->n, 85);
  EXPECT_EQ(sampleSizeFor(0.4, 0.8, 0.05)->n, 46);
  EXPECT_EQ(sampleSizeFor(0.6, 0.8, 0.05)->n, 19);
}

TEST(SampleSizeFor, SaysWhenNoNReachesThePower) {
  EXPECT_FALSE(sampleSizeFor(0.0, 0.8, 0.05));
  const std::optional<SampleSize> tiny = sampleSizeFor(0.000001, 0.8, 0.05);
  ASSERT_TRUE(tiny);
  EXPECT_GE(power(0.000001, tiny->n, 0.05), 0.8);
  EXPECT_LT(power(0.000001, tiny->n - 1, 0.05), 0.8);
}

}  // namespace
}  // namespace cli
