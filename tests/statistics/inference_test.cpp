#include "statistics/inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <ostream>
#include <vector>

#include "tests/conversion/row_name.h"

// The references here share nothing with the code under test: the C
// library's long double functions (64-bit mantissa, glibc's erfcl for the
// normal tail) and published table values, never Boost.Math.
namespace statistics {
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
  const Comparison result = compareCorrelations(row.first, row.second, 0.95);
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
  const Comparison result = compareCorrelations({0.6, 28}, {0.0, 28}, 0.95);
  EXPECT_NEAR(result.z, 2.450645358671368, 1e-13);
  EXPECT_NEAR(result.p, 0.014260037286246554, 1e-14);
}

MetaAnalysis fixedOf(const std::vector<Sample>& samples, double level) {
  StudySums sums;
  for (const Sample& sample : samples) sums.add(sample);
  return fixedEffectAverage(sums, level);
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

  const MetaAnalysis average = fixedOf(samples, 0.9);
  expectClose(average.r, referenceTanh(meanZ), "r");
  expectClose(average.interval.lower, referenceTanh(meanZ - halfWidth), "lower");
  expectClose(average.interval.upper, referenceTanh(meanZ + halfWidth), "upper");
  EXPECT_EQ(average.totalN, 263);
  EXPECT_EQ(average.k, 4);
  expectClose(average.se, 1 / std::sqrt(weights), "se");
  expectClose(average.z, meanZ * std::sqrt(weights), "z");
}

TEST(FixedEffectAverage, OfOneSampleIsItsInterval) {
  const MetaAnalysis average = fixedOf({{0.6, 28}}, 0.95);
  const Interval interval = correlationInterval({0.6, 28}, 0.95);
  EXPECT_NEAR(average.r, 0.6, 1e-15);
  EXPECT_EQ(average.interval.lower, interval.lower);
  EXPECT_EQ(average.interval.upper, interval.upper);
  EXPECT_EQ(average.totalN, 28);
}

TEST(FixedEffectAverage, OfOppositeCorrelationsIsZero) {
  const MetaAnalysis average = fixedOf({{-0.5, 50}, {0.5, 50}}, 0.95);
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

// The defaults of --method keep the digits they had, and two published
// arrangements are the statistics they rearrange (Olkin's is Pearson and
// Filon's, Raghunathan, Rosenthal and Rubin's is Dunn and Clark's).
TEST(DependentTests, KeepTheDefaultsDigitsAndAgreeWhereTheyRearrangeOneStatistic) {
  for (const Alternative side : {Alternative::twoSided, Alternative::less, Alternative::greater}) {
    for (const double r23 : {-0.4, 0.1, 0.6}) {
      const std::optional<DependentTest> williams =
          sharingTest(DependentMethod::williams, 0.45, 0.2, r23, 60, side, 0.95);
      ASSERT_TRUE(williams);
      EXPECT_EQ(williams->statistic, williamsT(0.45, 0.2, r23, 60, side)->t);
      EXPECT_EQ(williams->p, williamsT(0.45, 0.2, r23, 60, side)->p);
      const double pf = sharingTest(DependentMethod::pearsonFilon, 0.45, 0.2, r23, 60, side, 0.95)->statistic;
      EXPECT_NEAR(sharingTest(DependentMethod::olkin, 0.45, 0.2, r23, 60, side, 0.95)->statistic, pf, 1e-13);
    }
    for (const FourVariables four :
         {FourVariables{0.5, 0.6, 0.8, 0.5, 0.5, 0.7}, FourVariables{0.3, 0.4, 0.5, 0.8, 0.6, 0.7}}) {
      const std::optional<DependentTest> steiger = separateTest(DependentMethod::steiger, four, 103, side, 0.95);
      ASSERT_TRUE(steiger);
      EXPECT_EQ(steiger->statistic, steigerZ(four, 103, side)->z);
      EXPECT_EQ(steiger->p, steigerZ(four, 103, side)->p);
      EXPECT_NEAR(separateTest(DependentMethod::raghunathan, four, 103, side, 0.95)->statistic,
                  separateTest(DependentMethod::dunnClark, four, 103, side, 0.95)->statistic, 1e-13);
    }
  }
}

// ---- Random-effects average ----

struct ReferenceRandom {
  long double r, lower, upper, se, z, q, p, pQ, iSquared, hSquared, tauSquared, piLower, piUpper;
};

// The DerSimonian-Laird tau^2 or, with `reml`, the root of the REML score
// sum w^2 (y - mean)^2 - (sum w - sum w^2 / sum w) found by bisection, and
// everything that follows from tau^2, all in long double.
ReferenceRandom referenceRandomEffects(const std::vector<Sample>& samples, bool reml, long double level = 0.95L) {
  std::vector<long double> y, v;
  for (const Sample& s : samples) {
    y.push_back(referenceAtanh(s.r));
    v.push_back(1.0L / static_cast<long double>(s.n - 3));
  }
  const auto weightedMean = [&](long double tau2, long double& sumW) {
    long double sumWY = 0;
    sumW = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      sumW += 1 / (v[i] + tau2);
      sumWY += y[i] / (v[i] + tau2);
    }
    return sumWY / sumW;
  };
  long double sumW = 0;
  const long double fixedMean = weightedMean(0, sumW);
  long double q = 0, sumW2 = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    q += (y[i] - fixedMean) * (y[i] - fixedMean) / v[i];
    sumW2 += 1 / (v[i] * v[i]);
  }
  const auto df = static_cast<long double>(samples.size() - 1);
  long double tau2 = std::fmax(0.0L, (q - df) / (sumW - sumW2 / sumW));
  if (reml) {
    const auto score = [&](long double t) {
      long double w1 = 0;
      const long double mean = weightedMean(t, w1);
      long double residual = 0, w2 = 0;
      for (std::size_t i = 0; i < y.size(); ++i) {
        const long double w = 1 / (v[i] + t);
        residual += w * w * (y[i] - mean) * (y[i] - mean);
        w2 += w * w;
      }
      return residual - (w1 - w2 / w1);
    };
    tau2 = 0;
    if (score(0) > 0) {
      long double low = 0, high = 1;
      while (score(high) > 0) high *= 2;
      for (int i = 0; i < 200; ++i) {
        const long double middle = (low + high) / 2;
        (score(middle) > 0 ? low : high) = middle;
      }
      tau2 = (low + high) / 2;
    }
  }
  long double sumStar = 0;
  const long double mean = weightedMean(tau2, sumStar);
  const long double se = 1 / std::sqrt(sumStar);
  const long double quantile = referenceQuantile(level);
  const long double typical = df * sumW / (sumW * sumW - sumW2);
  const long double predictionHalf = quantile * std::sqrt(se * se + tau2);
  return {referenceTanh(mean),
          referenceTanh(mean - quantile * se),
          referenceTanh(mean + quantile * se),
          se,
          mean / se,
          q,
          referenceP(mean / se),
          samples.size() % 2 == 1 ? referenceChiSquareTailEven(q, static_cast<std::int64_t>(df)) : -1,
          tau2 / (tau2 + typical) * 100,
          (tau2 + typical) / typical,
          tau2,
          referenceTanh(mean - predictionHalf),
          referenceTanh(mean + predictionHalf)};
}

void expectRandomEffects(const MetaAnalysis& actual, const ReferenceRandom& expected, const char* what) {
  SCOPED_TRACE(what);
  expectClose(actual.r, expected.r, "r");
  expectClose(actual.interval.lower, expected.lower, "lower");
  expectClose(actual.interval.upper, expected.upper, "upper");
  expectClose(actual.se, expected.se, "se");
  expectClose(actual.z, expected.z, "z");
  EXPECT_LE(std::fabs(actual.p - expected.p), 1e-11L * expected.p) << "p";
  expectClose(actual.q, expected.q, "q");
  if (expected.pQ >= 0) expectClose(*actual.pQ, expected.pQ, "p of Q");
  EXPECT_NEAR(*actual.iSquared, static_cast<double>(expected.iSquared), 1e-9);
  expectClose(*actual.hSquared, expected.hSquared, "H^2");
  expectClose(*actual.tauSquared, expected.tauSquared, "tau^2");
  expectClose(*actual.tau, std::sqrt(expected.tauSquared), "tau");
  expectClose(actual.prediction->lower, expected.piLower, "prediction lower");
  expectClose(actual.prediction->upper, expected.piUpper, "prediction upper");
}

TEST(RandomEffectsAverage, MatchesTheDerSimonianLairdAndREMLReferences) {
  // Heterogeneous (tau^2 > 0) and homogeneous (tau^2 = 0) sets; an odd k
  // gives an even df, for the closed form of the chi-square tail.
  for (const std::vector<Sample>& samples :
       {std::vector<Sample>{{0.5, 40}, {0.6, 90}, {0.4, 25}, {0.2, 400}, {0.7, 60}},
        std::vector<Sample>{{0.3, 50}, {0.5, 80}, {0.4, 120}},
        std::vector<Sample>{{-0.1, 200}, {0.45, 30}, {0.1, 1000}},
        std::vector<Sample>{{0.3, 50}, {0.31, 80}, {0.29, 120}, {-0.2, 12}}}) {
    expectRandomEffects(randomEffectsAverage(samples, AverageMethod::dersimonianLaird, 0.95),
                        referenceRandomEffects(samples, false), "DerSimonian-Laird");
    expectRandomEffects(randomEffectsAverage(samples, AverageMethod::reml, 0.95), referenceRandomEffects(samples, true),
                        "REML");
  }
}

TEST(RandomEffectsAverage, MatchesMetaforOnTheReadmeExample) {
  // metafor 3.8 (rma on ZCOR, predict with transf.ztor) gives, to the digits
  // it prints: DL tau^2 = 0.0997, 95% PI [-0.1444, 0.8432]; REML tau^2 =
  // 0.0625, I^2 = 83.16%, H^2 = 5.94.
  const std::vector<Sample> samples = {{0.5, 40}, {0.6, 90}, {0.4, 25}, {0.2, 400}, {0.7, 60}};
  const MetaAnalysis dl = randomEffectsAverage(samples, AverageMethod::dersimonianLaird, 0.95);
  EXPECT_NEAR(*dl.tauSquared, 0.0997, 0.00005);
  EXPECT_NEAR(dl.prediction->lower, -0.1444, 0.00005);
  EXPECT_NEAR(dl.prediction->upper, 0.8432, 0.00005);
  EXPECT_NEAR(*dl.hSquared, 8.88, 0.005);
  const MetaAnalysis reml = randomEffectsAverage(samples, AverageMethod::reml, 0.95);
  EXPECT_NEAR(*reml.tauSquared, 0.0625, 0.00005);
  EXPECT_NEAR(*reml.iSquared, 83.16, 0.005);
  EXPECT_NEAR(*reml.hSquared, 5.94, 0.005);
}

TEST(RandomEffectsAverage, OfTwoEqualSamplesIsWorkedByHand) {
  // Two samples of N = 28 (w = 25) with z of ln 2 and 0 (r = .6 and 0):
  // Q = 25 (ln 2)^2 / 2, C = 25, tau^2 = (Q - 1) / 25, the mean z is
  // (ln 2) / 2 with the standard error sqrt((1/25 + tau^2) / 2).
  const long double ln2 = std::log(2.0L);
  const long double q = 25 * ln2 * ln2 / 2;
  const long double tau2 = (q - 1) / 25;
  const long double se = std::sqrt((1.0L / 25 + tau2) / 2);
  const MetaAnalysis result = randomEffectsAverage({{0.6, 28}, {0.0, 28}}, AverageMethod::dersimonianLaird, 0.95);
  EXPECT_NEAR(result.q, static_cast<double>(q), 1e-13);
  EXPECT_NEAR(*result.tauSquared, static_cast<double>(tau2), 1e-14);
  EXPECT_NEAR(*result.iSquared, static_cast<double>((q - 1) / q * 100), 1e-11);
  EXPECT_NEAR(result.r, static_cast<double>(referenceTanh(ln2 / 2)), 1e-14);
  EXPECT_NEAR(result.interval.upper, static_cast<double>(referenceTanh(ln2 / 2 + referenceQuantile(0.95L) * se)),
              1e-12);
  EXPECT_NEAR(result.se, static_cast<double>(se), 1e-15);
  EXPECT_EQ(result.totalN, 56);
}

TEST(RandomEffectsAverage, StaysFiniteWhenOneWeightOutweighsTheRest) {
  // Two samples: C = w1 + w2 - (w1^2 + w2^2) / (w1 + w2) = 2 w1 w2 / (w1 + w2),
  // about 2 here, where the difference as written cancels to nothing.
  const std::int64_t big = std::int64_t{1} << 62;
  const MetaAnalysis result = randomEffectsAverage({{0.9, big}, {-0.9, 4}}, AverageMethod::dersimonianLaird, 0.95);
  const long double w1 = static_cast<long double>(big - 3);
  const long double c = 2 * w1 / (w1 + 1);
  EXPECT_NEAR(*result.tauSquared, static_cast<double>((result.q - 1) / c), 1e-9 * *result.tauSquared);
  EXPECT_TRUE(std::isfinite(result.r));
  EXPECT_TRUE(std::isfinite(result.interval.lower));
}

TEST(RandomEffectsAverage, WithoutHeterogeneityIsTheFixedEffectAverage) {
  const std::vector<Sample> samples = {{0.3, 50}, {0.31, 80}, {0.29, 120}};
  const MetaAnalysis fixed = fixedOf(samples, 0.95);
  for (const AverageMethod method : {AverageMethod::dersimonianLaird, AverageMethod::reml}) {
    const MetaAnalysis random = randomEffectsAverage(samples, method, 0.95);
    EXPECT_EQ(*random.tauSquared, 0.0);
    EXPECT_EQ(*random.iSquared, 0.0);
    EXPECT_EQ(*random.hSquared, 1.0);
    EXPECT_NEAR(random.r, fixed.r, 1e-15);
    EXPECT_NEAR(random.interval.lower, fixed.interval.lower, 1e-15);
    // With tau^2 = 0 a new sample's interval is the mean's.
    EXPECT_NEAR(random.prediction->lower, fixed.interval.lower, 1e-15);
  }
}

TEST(FixedEffectAverage, ReportsTheHeterogeneityAsQAlone) {
  const std::vector<Sample> samples = {{0.5, 40}, {0.6, 90}, {0.4, 25}, {0.2, 400}, {0.7, 60}};
  const MetaAnalysis fixed = fixedOf(samples, 0.95);
  const ReferenceRandom reference = referenceRandomEffects(samples, false);
  expectClose(fixed.q, reference.q, "q");
  expectClose(*fixed.iSquared, (reference.q - 4) / reference.q * 100, "I^2");
  expectClose(*fixed.hSquared, reference.q / 4, "H^2");
  EXPECT_FALSE(fixed.tauSquared);
  EXPECT_FALSE(fixed.prediction);
  const MetaAnalysis one = fixedOf({{0.6, 28}}, 0.95);
  EXPECT_EQ(one.df, 0);
  EXPECT_FALSE(one.pQ);
  EXPECT_FALSE(one.iSquared);
  EXPECT_FALSE(one.hSquared);
}

// GCC's quadruple precision (113-bit mantissa), for a sum of many terms.
__extension__ typedef __float128 Quad;

// Q over many samples whose z lie close together, so that Q is a small
// part of sum w y^2: the sums keep the digits a double can show, where
// running sums of doubles, or the difference of two of them, lose several.
TEST(StudySums, GiveQToTheLastBitOverManySamples) {
  std::mt19937_64 generator(20261214);
  std::uniform_real_distribution<double> correlation(0.49, 0.51);
  std::uniform_int_distribution<std::int64_t> size(4, 2'000'000);
  StudySums sums;
  std::vector<Sample> samples;
  Quad weights = 0, weighted = 0;
  for (int i = 0; i < 300'000; ++i) {
    const Sample sample{correlation(generator), size(generator)};
    sums.add(sample);
    samples.push_back(sample);
    weights += static_cast<Quad>(sample.n - 3);
    weighted += static_cast<Quad>(sample.n - 3) * std::atanh(sample.r);
  }
  const Quad mean = weighted / weights;
  Quad q = 0;
  for (const Sample& sample : samples) {
    const Quad d = std::atanh(sample.r) - mean;
    q += static_cast<Quad>(sample.n - 3) * d * d;
  }
  const auto exact = static_cast<double>(q);
  const double ulp = std::nextafter(exact, 2 * exact) - exact;
  EXPECT_LE(std::fabs(sums.q() - exact), ulp) << "Q " << sums.q() << " against " << exact;
  EXPECT_LE(std::fabs(randomEffectsAverage(samples, AverageMethod::dersimonianLaird, 0.95).q - exact), ulp);
  EXPECT_LE(std::fabs(sums.meanZ() - static_cast<double>(mean)), 1e-16);
}

// ---- Power and sample size ----

struct PowerRow {
  const char* name;
  double r;
  std::int64_t n;
  double alpha;
  friend void PrintTo(const PowerRow& row, std::ostream* os) { *os << row.name; }
};

double approximate(double r, std::int64_t n, double alpha) {
  return power(r, n, alpha, Alternative::twoSided, PowerMethod::approximate);
}

class PowerOfTheTest : public ::testing::TestWithParam<PowerRow> {};

TEST_P(PowerOfTheTest, MatchesTheReference) {
  const PowerRow& row = GetParam();
  EXPECT_NEAR(approximate(row.r, row.n, row.alpha), static_cast<double>(referencePower(row.r, row.n, row.alpha)), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerOfTheTest,
                         ::testing::Values(PowerRow{"medium", 0.3, 85, 0.05}, PowerRow{"small", 0.1, 782, 0.05},
                                           PowerRow{"large", 0.5, 29, 0.05}, PowerRow{"negative", -0.3, 50, 0.05},
                                           PowerRow{"strict_alpha", 0.4, 60, 0.01},
                                           PowerRow{"smallest_n", 0.9, 4, 0.05}, PowerRow{"odd_df", 0.6, 13, 0.1}),
                         RowName{});

TEST(PowerOfTheTest, IsTheSameForOppositeCorrelations) { EXPECT_EQ(approximate(0.35, 70, 0.05), approximate(-0.35, 70, 0.05)); }

TEST(SampleSizeFor, IsTheSmallestNOfTheReference) {
  // The reference walks n up one by one.
  for (const double r : {0.9, 0.5, 0.3, -0.2, 0.15}) {
    std::int64_t n = 4;
    while (referencePower(r, n, 0.05L) < 0.8L) ++n;
    const std::optional<SampleSize> size = sampleSizeFor(r, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate);
    ASSERT_TRUE(size) << r;
    EXPECT_EQ(size->n, n) << r;
    EXPECT_GE(size->power, 0.8);
  }
}

TEST(SampleSizeFor, MatchesThePowerTables) {
  // The table of n for r at power .80, two-sided alpha .05: 194 for r = .20,
  // 85 for r = .30, 46 for r = .40, 19 for r = .60.
  EXPECT_EQ(sampleSizeFor(0.2, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate)->n, 194);
  EXPECT_EQ(sampleSizeFor(0.3, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate)->n, 85);
  EXPECT_EQ(sampleSizeFor(0.4, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate)->n, 46);
  EXPECT_EQ(sampleSizeFor(0.6, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate)->n, 19);
}

TEST(SampleSizeFor, SaysWhenNoNReachesThePower) {
  EXPECT_FALSE(sampleSizeFor(0.0, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate));
  const std::optional<SampleSize> tiny = sampleSizeFor(0.000001, 0.8, 0.05, Alternative::twoSided, PowerMethod::approximate);
  ASSERT_TRUE(tiny);
  EXPECT_GE(approximate(0.000001, tiny->n, 0.05), 0.8);
  EXPECT_LT(approximate(0.000001, tiny->n - 1, 0.05), 0.8);
}

// ---- Zou's intervals for a difference of correlations ----

// Zou (2007): from each correlation's own interval (l, u) and the
// correlation c of the two estimates, L = d - sqrt((r1 - l1)^2 + (u2 - r2)^2
// - 2 c (r1 - l1)(u2 - r2)) and U = d + sqrt((u1 - r1)^2 + (r2 - l2)^2 - 2 c
// (u1 - r1)(r2 - l2)), d = r1 - r2.
struct ReferenceInterval {
  long double lower, upper;
};

ReferenceInterval referenceFisherInterval(long double r, std::int64_t n, long double level) {
  const long double half = referenceQuantile(level) / std::sqrt(static_cast<long double>(n - 3));
  return {referenceTanh(referenceAtanh(r) - half), referenceTanh(referenceAtanh(r) + half)};
}

ReferenceInterval referenceZou(long double r1, std::int64_t n1, long double r2, std::int64_t n2, long double c,
                               long double level) {
  const ReferenceInterval first = referenceFisherInterval(r1, n1, level);
  const ReferenceInterval second = referenceFisherInterval(r2, n2, level);
  const long double a = r1 - first.lower, b = second.upper - r2, e = first.upper - r1, f = r2 - second.lower;
  return {r1 - r2 - std::sqrt(a * a + b * b - 2 * c * a * b), r1 - r2 + std::sqrt(e * e + f * f - 2 * c * e * f)};
}

void expectInterval(const Interval& actual, const ReferenceInterval& expected) {
  expectClose(actual.lower, expected.lower, "lower");
  expectClose(actual.upper, expected.upper, "upper");
}

TEST(DifferenceInterval, OfIndependentCorrelationsIsZous) {
  struct Case {
    Sample first, second;
    double level;
  };
  for (const Case& c : {Case{{0.5, 100}, {0.3, 120}, 0.95}, Case{{0.6, 28}, {0.0, 28}, 0.95},
                        Case{{-0.7, 12}, {0.8, 300}, 0.99}, Case{{0.95, 40}, {0.9, 50}, 0.9}}) {
    const Comparison comparison = compareCorrelations(c.first, c.second, c.level);
    EXPECT_EQ(comparison.difference, c.first.r - c.second.r);
    expectInterval(comparison.interval, referenceZou(c.first.r, c.first.n, c.second.r, c.second.n, 0, c.level));
  }
  // Equal correlations from equal samples: the interval lies evenly about 0.
  const Interval even = compareCorrelations({0.4, 60}, {0.4, 60}, 0.95).interval;
  EXPECT_NEAR(even.lower, -even.upper, 1e-15);
}

TEST(DifferenceInterval, OfDependentCorrelationsIsZous) {
  // Sharing variable 1: corr(r12, r13) = ((r23 - r12 r13 / 2)(1 - r12^2 -
  // r13^2 - r23^2) + r23^3) / ((1 - r12^2)(1 - r13^2)).
  const long double r12 = 0.4L, r13 = 0.5L, r23 = 0.1L;
  const long double shared =
      ((r23 - r12 * r13 / 2) * (1 - r12 * r12 - r13 * r13 - r23 * r23) + r23 * r23 * r23) /
      ((1 - r12 * r12) * (1 - r13 * r13));
  expectClose(overlappingCorrelation(0.4, 0.5, 0.1), shared, "corr(r12, r13)");
  expectInterval(differenceInterval(0.4, correlationInterval({0.4, 103}, 0.95), 0.5,
                                    correlationInterval({0.5, 103}, 0.95), overlappingCorrelation(0.4, 0.5, 0.1)),
                 referenceZou(r12, 103, r13, 103, shared, 0.95L));
  // No variable shared: Pearson and Filon's covariance over the variances.
  const FourVariables four{0.5, 0.6, 0.8, 0.5, 0.5, 0.7};
  const long double a = 0.5L, b = 0.6L, s13 = 0.8L, s14 = 0.5L, s23 = 0.5L, s24 = 0.7L;
  const long double separate =
      (a * b / 2 * (s13 * s13 + s14 * s14 + s23 * s23 + s24 * s24) + s13 * s24 + s14 * s23 -
       (a * s13 * s14 + a * s23 * s24 + s13 * s23 * b + s14 * s24 * b)) /
      ((1 - a * a) * (1 - b * b));
  expectClose(nonOverlappingCorrelation(four), separate, "corr(r12, r34)");
  // Positively correlated estimates narrow the interval of their difference.
  const Interval dependent = differenceInterval(0.5, correlationInterval({0.5, 103}, 0.95), 0.6,
                                                correlationInterval({0.6, 103}, 0.95), nonOverlappingCorrelation(four));
  const Interval independent = compareCorrelations({0.5, 103}, {0.6, 103}, 0.95).interval;
  EXPECT_LT(dependent.upper - dependent.lower, independent.upper - independent.lower);
  expectInterval(dependent, referenceZou(a, 103, b, 103, separate, 0.95L));
}

// ---- The exact power ----

// The density of the sample r from n pairs of a bivariate normal population
// with correlation rho (Hotelling 1953), with its hypergeometric series
// 2F1(1/2, 1/2; n - 1/2; (1 + rho r) / 2), in long double.
long double referenceDensity(long double r, long double rho, std::int64_t n) {
  const auto nn = static_cast<long double>(n);
  const long double x = (1 + rho * r) / 2;
  long double term = 1, series = 1;
  for (long double k = 0; k < 100000 && term > 1e-22L * series; ++k) {
    term *= (0.5L + k) * (0.5L + k) / ((nn - 0.5L + k) * (k + 1)) * x;
    series += term;
  }
  const long double logFactor = std::log(nn - 2) + std::lgamma(nn - 1) - std::log(2 * 3.14159265358979323846264338327950288L) / 2 -
                                std::lgamma(nn - 0.5L) + (nn - 1) / 2 * std::log1p(-rho * rho) +
                                - (nn - 1.5L) * std::log1p(-rho * r);
  return std::exp(logFactor) * std::pow(1 - r * r, (nn - 4) / 2) * series;
}

// The integral of the density over [a, b], by adaptive Simpson's rule.
long double integrateDensity(long double a, long double b, long double rho, std::int64_t n) {
  const auto f = [&](long double r) { return referenceDensity(r, rho, n); };
  const std::function<long double(long double, long double, long double, long double, long double, long double, int)>
      simpson = [&](long double lo, long double hi, long double fLo, long double fMid, long double fHi,
                    long double whole, int depth) -> long double {
    const long double mid = (lo + hi) / 2, leftMid = (lo + mid) / 2, rightMid = (mid + hi) / 2;
    const long double fLeft = f(leftMid), fRight = f(rightMid);
    const long double left = (mid - lo) / 6 * (fLo + 4 * fLeft + fMid);
    const long double right = (hi - mid) / 6 * (fMid + 4 * fRight + fHi);
    if (depth > 40 || std::fabs(left + right - whole) < 1e-15L) return left + right + (left + right - whole) / 15;
    return simpson(lo, mid, fLo, fLeft, fMid, left, depth + 1) + simpson(mid, hi, fMid, fRight, fHi, right, depth + 1);
  };
  const long double fa = f(a), fb = f(b), fm = f((a + b) / 2);
  return simpson(a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), 0);
}

// The critical r of the test of rho = 0 from Student's t, by the references above.
long double referenceCritical(std::int64_t n, long double upper) {
  const long double t = referenceTQuantile(upper, n - 2);
  return std::sqrt(t * t / (t * t + static_cast<long double>(n - 2)));
}

long double referenceExactPower(long double rho, std::int64_t n, long double alpha, Alternative alternative) {
  if (alternative == Alternative::twoSided) {
    const long double c = referenceCritical(n, alpha / 2);
    return integrateDensity(c, 1, rho, n) + integrateDensity(-1, -c, rho, n);
  }
  const long double c = referenceCritical(n, alpha);
  return alternative == Alternative::greater ? integrateDensity(c, 1, rho, n) : integrateDensity(-1, -c, rho, n);
}

double exact(double r, std::int64_t n, double alpha, Alternative alternative = Alternative::twoSided) {
  return power(r, n, alpha, alternative, PowerMethod::exact);
}

struct ExactRow {
  const char* name;
  double r;
  std::int64_t n;
  double alpha;
  Alternative alternative;
  friend void PrintTo(const ExactRow& row, std::ostream* os) { *os << row.name; }
};

class ExactPower : public ::testing::TestWithParam<ExactRow> {};

TEST_P(ExactPower, IsTheIntegralOfTheDensityOfR) {
  const ExactRow& row = GetParam();
  const long double reference = referenceExactPower(row.r, row.n, row.alpha, row.alternative);
  const double actual = exact(row.r, row.n, row.alpha, row.alternative);
  EXPECT_LE(std::fabs(actual - reference), 1e-11L * std::fmax(reference, 1e-3L))
      << actual << " against " << static_cast<double>(reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactPower,
    ::testing::Values(ExactRow{"medium", 0.3, 50, 0.05, Alternative::twoSided},
                      ExactRow{"four_pairs", 0.3, 4, 0.05, Alternative::twoSided},
                      ExactRow{"strict_alpha", 0.5, 10, 0.01, Alternative::twoSided},
                      ExactRow{"negative", -0.4, 30, 0.05, Alternative::twoSided},
                      ExactRow{"large_sample", 0.2, 200, 0.05, Alternative::twoSided},
                      ExactRow{"high_power", 0.7, 40, 0.05, Alternative::twoSided},
                      ExactRow{"greater", 0.3, 50, 0.05, Alternative::greater},
                      ExactRow{"greater_large_r", 0.9, 8, 0.05, Alternative::greater},
                      ExactRow{"less", -0.35, 25, 0.1, Alternative::less},
                      // Against the alternative: the power stays below alpha.
                      ExactRow{"greater_away", -0.3, 20, 0.05, Alternative::greater},
                      ExactRow{"less_away", 0.2, 60, 0.05, Alternative::less}),
    RowName{});

// ---- The exact power of the test of rho = rho0 other than 0 ----

// The c with P(r > c) = tail at rho0, by bisection over the integral of the density.
long double referenceUpperCritical(long double rho0, std::int64_t n, long double tail) {
  long double lo = -1, hi = 1;
  for (int step = 0; step < 64; ++step) {
    const long double mid = (lo + hi) / 2;
    (integrateDensity(mid, 1, rho0, n) > tail ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

struct AgainstRow {
  const char* name;
  double rho;
  double rho0;
  std::int64_t n;
  double alpha;
  Alternative alternative;
  friend void PrintTo(const AgainstRow& row, std::ostream* os) { *os << row.name; }
};

class ExactPowerAgainst : public ::testing::TestWithParam<AgainstRow> {};

TEST_P(ExactPowerAgainst, IsTheIntegralBeyondTheNullsQuantiles) {
  const AgainstRow& row = GetParam();
  const long double tail = row.alternative == Alternative::twoSided ? row.alpha / 2.0L : row.alpha;
  long double reference = 0;
  if (row.alternative != Alternative::less) {
    reference += integrateDensity(referenceUpperCritical(row.rho0, row.n, tail), 1, row.rho, row.n);
  }
  if (row.alternative != Alternative::greater) {
    reference += integrateDensity(-1, -referenceUpperCritical(-row.rho0, row.n, tail), row.rho, row.n);
  }
  const double actual = power(row.rho, row.n, row.alpha, row.alternative, PowerMethod::exact, row.rho0);
  EXPECT_LE(std::fabs(actual - reference), 1e-10L * std::fmax(reference, 1e-3L))
      << actual << " against " << static_cast<double>(reference);
  // At rho0 itself the test keeps its level.
  EXPECT_NEAR(power(row.rho0, row.n, row.alpha, row.alternative, PowerMethod::exact, row.rho0), row.alpha, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactPowerAgainst,
                         ::testing::Values(AgainstRow{"above", 0.5, 0.3, 50, 0.05, Alternative::twoSided},
                                           AgainstRow{"below", 0.1, 0.3, 50, 0.05, Alternative::twoSided},
                                           AgainstRow{"negative_null", -0.2, -0.6, 20, 0.05, Alternative::twoSided},
                                           AgainstRow{"four_pairs", 0.9, 0.2, 4, 0.05, Alternative::twoSided},
                                           AgainstRow{"greater", 0.7, 0.5, 30, 0.01, Alternative::greater},
                                           AgainstRow{"less", 0.1, 0.4, 40, 0.1, Alternative::less},
                                           AgainstRow{"less_away", 0.6, 0.4, 40, 0.05, Alternative::less}),
                         RowName{});

TEST(DetectableCorrelations, ReachThePowerAskedFor) {
  for (const Alternative alternative : {Alternative::twoSided, Alternative::greater, Alternative::less}) {
    for (const double rho0 : {0.0, 0.3, -0.5}) {
      for (const PowerMethod method : {PowerMethod::exact, PowerMethod::approximate}) {
        const std::optional<Detectable> found = detectableCorrelations(40, 0.8, 0.05, alternative, method, rho0);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->upper.has_value(), alternative != Alternative::less);
        EXPECT_EQ(found->lower.has_value(), alternative != Alternative::greater);
        for (const std::optional<double>& rho : {found->lower, found->upper}) {
          if (!rho) continue;
          EXPECT_NEAR(power(*rho, 40, 0.05, alternative, method, rho0), 0.8, 1e-12) << *rho;
        }
      }
    }
  }
  // Nothing where the power at rho0 already reaches the target.
  EXPECT_FALSE(detectableCorrelations(40, 0.04, 0.05, Alternative::twoSided, PowerMethod::exact, 0.3));
}

// ---- Sensitivity and level for two correlations ----

// Each answer has the power asked for, on the sides the alternative looks
// at: for two independent samples greater (rho1 > rho2) is below rho1.
TEST(TwoCorrelationsDetectable, ReachThePowerAskedFor) {
  for (const Alternative alternative : {Alternative::twoSided, Alternative::greater, Alternative::less}) {
    const std::optional<Detectable> independent = independentDetectable(0.4, 60, 90, 0.8, 0.05, alternative);
    ASSERT_TRUE(independent);
    EXPECT_EQ(independent->lower.has_value(), alternative != Alternative::less);
    EXPECT_EQ(independent->upper.has_value(), alternative != Alternative::greater);
    for (const std::optional<double>& rho2 : {independent->lower, independent->upper}) {
      if (!rho2) continue;
      EXPECT_NEAR(independentPower(0.4, 60, *rho2, 90, 0.05, alternative), 0.8, 1e-12) << *rho2;
    }
    for (const bool shared : {true, false}) {
      const FourVariables given{0, 0.35, 0.4, 0.3, 0.3, 0.4};
      const std::optional<Detectable> dependent = dependentDetectable(given, shared, 150, 0.8, 0.05, alternative);
      ASSERT_TRUE(dependent);
      EXPECT_EQ(dependent->upper.has_value(), alternative != Alternative::less);
      EXPECT_EQ(dependent->lower.has_value(), alternative != Alternative::greater);
      for (const std::optional<double>& r12 : {dependent->lower, dependent->upper}) {
        if (!r12) continue;
        FourVariables at = given;
        at.r12 = *r12;
        EXPECT_NEAR(*dependentPower(at, shared, 150, 0.05, alternative), 0.8, 1e-12) << *r12;
      }
    }
  }
  // Nothing where the power with no difference, alpha, already reaches it.
  EXPECT_FALSE(independentDetectable(0.4, 60, 90, 0.04, 0.05, Alternative::twoSided));
  EXPECT_FALSE(dependentDetectable({0, 0.35, 0.4, 0.3, 0.3, 0.4}, true, 150, 0.04, 0.05, Alternative::twoSided));
}

// r12 reaches only as far as the correlations can come from one population:
// with r13 = .8 and r23 = .7 the matrix is positive definite for r12 above
// .56 - sqrt(.36 * .51) = .131504; 8 people find no r12 down to there with a
// power of .80, and one just beyond it is no population.
TEST(TwoCorrelationsDetectable, StayWithinOnePopulation) {
  const FourVariables given{0, 0, 0.8, 0, 0.7, 0};
  const std::optional<Detectable> found = dependentDetectable(given, true, 8, 0.8, 0.05, Alternative::twoSided);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->lower);
  ASSERT_TRUE(found->upper);
  FourVariables end = given;
  end.r12 = 0.56 - std::sqrt(0.36 * 0.51) + 1e-9;
  EXPECT_LT(*dependentPower(end, true, 8, 0.05, Alternative::twoSided), 0.8);
  end.r12 = 0.56 - std::sqrt(0.36 * 0.51) - 1e-9;
  EXPECT_FALSE(dependentPower(end, true, 8, 0.05, Alternative::twoSided));
  // No population at all where r12 = r13 is none.
  EXPECT_FALSE(dependentDetectable({0, 0, 0.9, 0, -0.5, 0}, true, 50, 0.8, 0.05, Alternative::twoSided));
}

TEST(TwoCorrelationsLevel, GivesThePowerAskedFor) {
  for (const Alternative alternative : {Alternative::twoSided, Alternative::greater, Alternative::less}) {
    const double alpha = independentAlpha(0.5, 100, 0.3, 120, 0.8, alternative);
    EXPECT_NEAR(independentPower(0.5, 100, 0.3, 120, alpha, alternative), 0.8, 1e-12) << alpha;
    const FourVariables rho{0.5, 0, 0.3, 0, 0.4, 0};
    const std::optional<double> level = dependentAlpha(rho, true, 200, 0.8, alternative);
    ASSERT_TRUE(level);
    EXPECT_NEAR(*dependentPower(rho, true, 200, *level, alternative), 0.8, 1e-12) << *level;
  }
  EXPECT_FALSE(dependentAlpha({0.9, 0, 0.9, 0, -0.5, 0}, true, 50, 0.8, Alternative::twoSided));
}

// ---- The exact power when it is tiny ----

// log(Gamma(z) / Gamma(z + 1/2)): lgamma's difference below 1000, where it
// keeps 1e-16; above, where that difference of two huge logarithms would
// lose digits, the asymptotic series (its next term is below 2e-18 there).
long double referenceLogHalfRatio(long double z) {
  if (z < 1000) return std::lgamma(z) - std::lgamma(z + 0.5L);
  const long double u = 1 / z;
  return -std::log(z) / 2 - std::log1p(u * (-1.0L / 8 + u * (1.0L / 128 + u * (5.0L / 1024 - u * 21.0L / 32768))));
}

// log(1 - r^2) and log(1 - rho r) at r = 1 - e, each from whichever of e
// and r keeps its digits.
long double referenceLogOneLessSquare(long double e) {
  const long double r = 1 - e;
  return e < 0.5L ? std::log(e * (2 - e)) : std::log1p(-r * r);
}
long double referenceLogOneLessProduct(long double e, long double rho) {
  return e < 0.5L ? std::log((1 - rho) + rho * e) : std::log1p(-rho * (1 - e));
}

// The density of r at r = 1 - e, from the distance e to 1, so that a critical
// value within 1e-100 of 1 keeps its digits: Hotelling's form as above, in
// logarithms (long double's range holds a density of 1e-4000).
long double referenceDensityFromOne(long double e, long double rho, std::int64_t n) {
  const auto nn = static_cast<long double>(n);
  const long double x = (1 + rho - rho * e) / 2;
  long double term = 1, series = 1;
  for (long double k = 0; k < 1000000 && term > 1e-22L * series; ++k) {
    term *= (0.5L + k) * (0.5L + k) / ((nn - 0.5L + k) * (k + 1)) * x;
    series += term;
  }
  const long double logDensity = std::log(nn - 2) + referenceLogHalfRatio(nn - 1) -
                                 std::log(2 * 3.14159265358979323846264338327950288L) / 2 +
                                 (nn - 1) / 2 * std::log1p(-rho * rho) + (nn - 4) / 2 * referenceLogOneLessSquare(e) -
                                 (nn - 1.5L) * referenceLogOneLessProduct(e, rho) + std::log(series);
  return std::exp(logDensity);
}

// The integral of f over [0, w] to relative digits however small it is:
// panels shrinking by halves towards both ends (a density that falls over
// 1e-9 of the range is still seen), each by adaptive Simpson's rule until a
// step changes it by less than 1e-13 of itself or 1e-16 of a first rough
// sum of all.
long double integrateRelative(const std::function<long double(long double)>& f, long double w) {
  std::vector<long double> points{0};
  for (int k = 80; k >= 2; --k) points.push_back(std::ldexp(w, -k));
  for (int k = 1; k <= 80; ++k) points.push_back(w - std::ldexp(w, -k));
  points.push_back(w);
  long double rough = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    rough += (points[i] - points[i - 1]) / 6 * (f(points[i - 1]) + 4 * f((points[i - 1] + points[i]) / 2) + f(points[i]));
  }
  const long double tolerance = 1e-16L * rough;
  const std::function<long double(long double, long double, long double, long double, long double, long double, int)>
      simpson = [&](long double lo, long double hi, long double fLo, long double fMid, long double fHi,
                    long double whole, int depth) -> long double {
    const long double mid = (lo + hi) / 2, leftMid = (lo + mid) / 2, rightMid = (mid + hi) / 2;
    const long double fLeft = f(leftMid), fRight = f(rightMid);
    const long double left = (mid - lo) / 6 * (fLo + 4 * fLeft + fMid);
    const long double right = (hi - mid) / 6 * (fMid + 4 * fRight + fHi);
    if (depth > 40 || std::fabs(left + right - whole) <= 15 * std::fmax(tolerance, 1e-13L * (left + right))) {
      return left + right + (left + right - whole) / 15;
    }
    return simpson(lo, mid, fLo, fLeft, fMid, left, depth + 1) + simpson(mid, hi, fMid, fRight, fHi, right, depth + 1);
  };
  long double sum = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const long double lo = points[i - 1], hi = points[i];
    if (!(hi > lo)) continue;
    const long double fLo = f(lo), fMid = f((lo + hi) / 2), fHi = f(hi);
    sum += simpson(lo, hi, fLo, fMid, fHi, (hi - lo) / 6 * (fLo + 4 * fMid + fHi), 0);
  }
  return sum;
}

// P(r > 1 - w) for the correlation rho, 0 < w < 2.
long double referenceUpperFromOne(long double w, long double rho, std::int64_t n) {
  return integrateRelative([&](long double e) { return e > 0 ? referenceDensityFromOne(e, rho, n) : 0.0L; }, w);
}

// The w = 1 - c with P(r > c) = tail when rho = 0, where r^2 is beta(1/2,
// (n - 2) / 2): bisection on log w, each step integrating that density.
long double referenceCriticalFromOne(std::int64_t n, long double tail) {
  const auto nn = static_cast<long double>(n);
  const long double logBeta = std::lgamma(0.5L) + referenceLogHalfRatio((nn - 2) / 2);
  const auto nullTail = [&](long double w) {
    return integrateRelative(
        [&](long double e) { return e > 0 ? std::exp((nn - 4) / 2 * referenceLogOneLessSquare(e) - logBeta) : 0.0L; },
        w);
  };
  long double low = std::log(1e-320L), high = std::log(2.0L);
  for (int i = 0; i < 80; ++i) {
    const long double middle = (low + high) / 2;
    (nullTail(std::exp(middle)) < tail ? low : high) = middle;
  }
  return std::exp((low + high) / 2);
}

long double referenceTinyPower(long double rho, std::int64_t n, long double alpha, Alternative alternative) {
  if (alternative == Alternative::twoSided) {
    const long double w = referenceCriticalFromOne(n, alpha / 2);
    return referenceUpperFromOne(w, rho, n) + referenceUpperFromOne(w, -rho, n);
  }
  const long double w = referenceCriticalFromOne(n, alpha);
  return referenceUpperFromOne(w, alternative == Alternative::greater ? rho : -rho, n);
}

class TinyExactPower : public ::testing::TestWithParam<ExactRow> {};

// A one-sided test against the wrong side, or one with a tiny alpha, has a
// tiny power: its digits are relative ones, not an absolute 1e-16 (which
// one minus a tail near 1, or the difference of two near-equal tails, would
// leave).
TEST_P(TinyExactPower, KeepsItsRelativeDigits) {
  const ExactRow& row = GetParam();
  const long double reference = referenceTinyPower(row.r, row.n, row.alpha, row.alternative);
  const double actual = exact(row.r, row.n, row.alpha, row.alternative);
  EXPECT_LE(std::fabs(actual - reference), 1e-11L * reference) << actual << " against " << static_cast<double>(reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TinyExactPower,
    ::testing::Values(
        // Against the wrong side: the far tail of r.
        ExactRow{"wrong_side", -0.8, 30, 1e-8, Alternative::greater},
        ExactRow{"wrong_side_less", 0.8, 30, 1e-8, Alternative::less},
        ExactRow{"wrong_side_four_pairs", -0.9999, 4, 1e-6, Alternative::greater},
        ExactRow{"wrong_side_near_minus_one", -0.999, 50, 0.05, Alternative::greater},
        ExactRow{"wrong_side_thousand", -0.2, 1000, 0.01, Alternative::greater},
        ExactRow{"wrong_side_million", -0.01, 1'000'000, 0.05, Alternative::greater},
        // Alpha above 1/2 puts the critical r below 0.
        ExactRow{"wrong_side_alpha_above_half", -0.95, 200, 0.6, Alternative::greater},
        ExactRow{"wrong_side_alpha_above_half_less", 0.9, 30, 0.7, Alternative::less},
        // A tiny alpha: the upper shares peak beyond the weights' range.
        ExactRow{"tiny_alpha_two_sided", 0.1, 1000, 1e-100, Alternative::twoSided},
        ExactRow{"tiniest_alpha_two_sided", 0.1, 1000, 1e-300, Alternative::twoSided},
        ExactRow{"tiny_alpha_negative_two_sided", -0.3, 30, 1e-12, Alternative::twoSided},
        ExactRow{"tiny_alpha_greater", 0.3, 200, 1e-100, Alternative::greater},
        ExactRow{"tiny_alpha_near_one", 0.99, 20, 1e-30, Alternative::twoSided},
        ExactRow{"tiny_alpha_hundred_thousand", 0.05, 100'000, 1e-200, Alternative::twoSided},
        // The critical r within 1e-100 of 1.
        ExactRow{"tiny_alpha_six_pairs", 0.999, 6, 1e-200, Alternative::greater}),
    RowName{});

TEST(ExactPower, IsAlphaWhenTheCorrelationIsZero) {
  for (const std::int64_t n : {4, 5, 10, 101, 10'000, 1'000'000, 1'000'000'000}) {
    for (const double alpha : {0.05, 0.01, 0.5, 0.9, 1e-9}) {
      EXPECT_NEAR(exact(0, n, alpha), alpha, 1e-13 * alpha) << "n " << n << ", alpha " << alpha;
      EXPECT_NEAR(exact(0, n, alpha, Alternative::greater), alpha, 1e-13 * alpha) << "n " << n << ", alpha " << alpha;
      EXPECT_NEAR(exact(0, n, alpha, Alternative::less), alpha, 1e-13 * alpha) << "n " << n << ", alpha " << alpha;
    }
  }
}

TEST(ExactPower, MatchesASimulation) {
  // 20000 samples of 20 pairs with rho = .4, each tested at alpha = .05: the
  // share rejected lies within four standard errors of the exact power.
  std::mt19937_64 generator(7);
  const auto normal = [&] {
    // Box and Muller, so that no library's normal generator takes part.
    const double u = (static_cast<double>(generator() >> 11) + 0.5) / 9007199254740992.0;
    const double v = static_cast<double>(generator() >> 11) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.141592653589793 * v);
  };
  constexpr int Samples = 20000;
  constexpr std::int64_t N = 20;
  const double rho = 0.4;
  const double critical = static_cast<double>(referenceCritical(N, 0.025L));
  int rejected = 0;
  for (int s = 0; s < Samples; ++s) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int64_t i = 0; i < N; ++i) {
      const double x = normal();
      const double y = rho * x + std::sqrt(1 - rho * rho) * normal();
      sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    }
    const double n = static_cast<double>(N);
    const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
    rejected += std::fabs(r) > critical;
  }
  const double share = static_cast<double>(rejected) / Samples;
  const double power = exact(rho, N, 0.05);
  EXPECT_NEAR(share, power, 4 * std::sqrt(power * (1 - power) / Samples));
}

TEST(ExactPower, MeetsTheApproximationInLargeSamplesAndStaysFast) {
  // Fisher's z is close to exact for large N; far out the power is 1 to the
  // last digit, and it comes at once.
  const auto approx = [](double r, std::int64_t n) {
    return power(r, n, 0.05, Alternative::twoSided, PowerMethod::approximate);
  };
  EXPECT_NEAR(exact(0.003, 1'000'000, 0.05), approx(0.003, 1'000'000), 1e-3);
  // Billions of pairs: the weights' logarithms are huge and must not cancel.
  EXPECT_NEAR(exact(3e-6, 1'000'000'000'000, 0.05), approx(3e-6, 1'000'000'000'000), 1e-5);
  EXPECT_NEAR(exact(1e-8, std::int64_t{1} << 52, 0.05), approx(1e-8, std::int64_t{1} << 52), 1e-5);
  // The far side there: 1 - c^2 is within 1e-15 of 1.
  EXPECT_NEAR(exact(-1e-8, std::int64_t{1} << 52, 0.05, Alternative::greater),
              power(-1e-8, std::int64_t{1} << 52, 0.05, Alternative::greater, PowerMethod::approximate), 1e-5);
  EXPECT_EQ(exact(0.9, std::int64_t{1} << 40, 0.05), 1.0);
  EXPECT_EQ(exact(0.5, 10'000'000, 0.05, Alternative::greater), 1.0);
  EXPECT_EQ(exact(-0.5, 10'000'000, 0.05, Alternative::greater), 0.0);
}

TEST(ExactSampleSize, IsTheSmallestNOfTheReference) {
  for (const double r : {0.5, -0.6, 0.7}) {
    std::int64_t n = 4;
    while (referenceExactPower(r, n, 0.05L, Alternative::twoSided) < 0.8L) ++n;
    const std::optional<SampleSize> size = sampleSizeFor(r, 0.8, 0.05, Alternative::twoSided, PowerMethod::exact);
    ASSERT_TRUE(size) << r;
    EXPECT_EQ(size->n, n) << r;
    EXPECT_GE(size->power, 0.8);
  }
  // The exact power of rho = .3 reaches .80 one pair before the tables do.
  EXPECT_EQ(sampleSizeFor(0.3, 0.8, 0.05, Alternative::twoSided, PowerMethod::exact)->n, 84);
}

}  // namespace
}  // namespace statistics
