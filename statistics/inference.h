#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "statistics/wide_sum.h"

// What is done with Fisher's z after converting: a confidence interval for a
// correlation, the tests of one correlation, of two independent and of two
// dependent ones with an interval for their difference, the fixed-effect and
// the random-effects average of several, and the power of the test of a
// correlation. Most work through z = atanh(r), whose sampling distribution is
// close to normal with variance 1 / (N - 3). The normal, Student's t,
// chi-square and beta distributions come from Boost.Math, so tail
// probabilities keep their digits.
namespace statistics {

// A sample correlation: r with -1 < r < 1, from n pairs.
struct Sample {
  double r = 0;
  std::int64_t n = 0;
};

struct Interval {
  double lower = 0;
  double upper = 0;
};

enum class Alternative { twoSided, less, greater };

// The q with P(|Z| <= q) = level for a standard normal Z; 0 < level < 1.
// 0.95 gives 1.959964.
double twoSidedQuantile(double level);

// P(|Z| >= |z|) for a standard normal Z, accurate far into the tail (no
// 1 - cdf cancellation); below the smallest double it is 0.
double twoSidedP(double z);

// tanh(atanh(r) -/+ q / sqrt(n - 3)), q = twoSidedQuantile(level); n > 3.
Interval correlationInterval(Sample sample, double level);

// Zou's (2007) interval for r1 - r2 from the two correlations' own intervals
// (at the same level) and the correlation of the two estimates (0 when they
// come from independent samples).
Interval differenceInterval(double r1, Interval first, double r2, Interval second, double correlation);

// The interval of r that matches the alternative of a test at the level:
// the two-sided one, or a one-sided one that reaches the end of the range on
// the other side (greater: [lower, 1], less: [-1, upper]), its limit that of
// the two-sided interval at the level 2 level - 1.
Interval correlationInterval(Sample sample, double level, Alternative alternative);

// The same for any estimate whose atanh is close to normal with the standard
// error `standardError` (Spearman's and Kendall's by Bonett and Wright, 2000).
Interval atanhInterval(double estimate, double standardError, double level, Alternative alternative);

// Zou's interval for r1 - r2 that matches the alternative (one-sided: the
// other end is -2 or 2), from the correlations of two samples of the same
// or of different people and the correlation of the two estimates.
Interval differenceInterval(Sample first, Sample second, double correlation, double level, Alternative alternative);

struct Comparison {
  double z = 0;  // (atanh(r1) - atanh(r2)) / sqrt(1 / (n1 - 3) + 1 / (n2 - 3))
  double p = 0;  // for the alternative
  double difference = 0;  // r1 - r2
  Interval interval;      // Zou's interval for r1 - r2 at the level asked, matching the alternative
};

Comparison compareCorrelations(Sample first, Sample second, double level,
                               Alternative alternative = Alternative::twoSided);

// The p of a statistic whose null distribution is Student's t with `df`
// degrees of freedom (`df` 0: the standard normal), for the alternative:
// two-sided P(|T| >= |t|), less P(T <= t), greater P(T >= t).
double tailP(double statistic, double df, Alternative alternative);

struct TTest {
  double t = 0;
  std::int64_t df = 0;
  double p = 0;
};

struct ZTest {
  double z = 0;
  double p = 0;
};

// The test of rho = 0: t = r sqrt(n - 2) / sqrt(1 - r^2), n - 2 degrees of
// freedom; n > 2.
TTest testZeroCorrelation(Sample sample, Alternative alternative);

// The test of rho = rho0 by Fisher's z: z = (atanh(r) - atanh(rho0)) sqrt(n - 3).
ZTest testCorrelation(Sample sample, double rho0, Alternative alternative);

// Williams' t for r12 against r13, two correlations on the same n people that
// share variable 1, given r23 (Steiger 1980, equation 7), n - 3 degrees of
// freedom. Nothing when the three cannot come from one sample (their matrix
// is not positive definite).
std::optional<TTest> williamsT(double r12, double r13, double r23, std::int64_t n, Alternative alternative);

// The correlation of the estimates r12 and r13 (sharing variable 1), given
// r23, for Zou's interval of r12 - r13.
double overlappingCorrelation(double r12, double r13, double r23);

// The six correlations of four variables measured on the same people.
struct FourVariables {
  double r12 = 0, r34 = 0, r13 = 0, r14 = 0, r23 = 0, r24 = 0;
};

// Steiger's (1980) z for r12 against r34 (no variable shared), with the
// pooled correlation (r12 + r34) / 2 in the covariance of the two z. Nothing
// when the six cannot come from one sample (their matrix is not positive
// definite).
std::optional<ZTest> steigerZ(FourVariables r, std::int64_t n, Alternative alternative);

// The correlation of the estimates r12 and r34 (no variable shared), for
// Zou's interval of r12 - r34.
double nonOverlappingCorrelation(FourVariables r);

// ---- Every established test of two dependent correlations ----

// The tests of two correlations measured on the same people, each as its
// authors published it (Hittner, May and Silver, 2003, and Silver, Hittner
// and May, 2004, review them side by side).
enum class DependentMethod {
  pearsonFilon,  // Pearson and Filon (1898): z of r12 - r13 with their asymptotic covariance
  hotelling,     // Hotelling (1940): t, n - 3 df (sharing a variable)
  williams,      // Williams (1959): t, n - 3 df (sharing a variable)
  olkin,         // Olkin (1967): z (sharing a variable)
  dunnClark,     // Dunn and Clark (1969): z of atanh r12 - atanh r13
  hendrickson,   // Hendrickson, Stanley and Hills (1970): t, n - 3 df (sharing a variable)
  steiger,       // Steiger (1980): Dunn and Clark's z with the mean r in the covariance
  meng,          // Meng, Rosenthal and Rubin (1992): z, with an interval of the difference of the z's
  hittner,       // Hittner, May and Silver (2003): Steiger's z with tanh of the mean z (sharing a variable)
  raghunathan,   // Raghunathan, Rosenthal and Rubin (1996): z (no variable shared)
  silver,        // Silver, Hittner and May (2004): Steiger's z with tanh of the mean z (no variable shared)
  zou,           // Zou (2007): the interval of r12 - r13 alone, no test
};

struct DependentTest {
  // z, or t with `df` degrees of freedom; not a number for Zou's interval.
  double statistic = 0;
  std::int64_t df = 0;  // 0: the statistic is a z
  double p = 0;         // not a number for Zou's interval
  // Meng, Rosenthal and Rubin's: atanh r12 - atanh r13 with its interval at
  // the level (one-sided: the other end infinite); not a number for others.
  double zDifference = 0;
  Interval zInterval;
};

// r12 against r13 (sharing variable 1) given r23, by `method`; nothing when
// the three cannot come from one sample (their matrix is not positive
// definite) or the method's variance is not positive. The method must be
// one for three variables (not raghunathan or silver).
std::optional<DependentTest> sharingTest(DependentMethod method, double r12, double r13, double r23, std::int64_t n,
                                         Alternative alternative, double level);

// r12 against r34 (no variable shared) given the other four, by `method`
// (pearsonFilon, dunnClark, steiger, raghunathan, silver or zou); nothing as
// above.
std::optional<DependentTest> separateTest(DependentMethod method, FourVariables r, std::int64_t n,
                                          Alternative alternative, double level);

// ---- Averages of correlations ----

enum class AverageMethod { fixed, dersimonianLaird, reml };

// The running sums of a set of samples on z (y = atanh r, weight w = n - 3),
// kept wide, so that a stream of any length is averaged in constant memory
// and Q keeps every digit it prints.
class StudySums {
 public:
  void add(Sample sample);
  std::int64_t count() const { return m_count; }
  std::int64_t totalN() const { return m_totalN; }
  // The weighted mean of y, sum w y / sum w.
  double meanZ() const;
  double totalWeight() const { return m_weights.value(); }
  // Cochran's Q about the weighted mean: sum w (y - mean)^2.
  double q() const;

 private:
  WideSum m_weights;         // sum w
  WideSum m_weightedZ;       // sum w y
  WideSum m_weightedSquare;  // sum w y^2
  std::int64_t m_count = 0;
  std::int64_t m_totalN = 0;
};

// Everything reported with an average of correlations. Values that a method
// does not give (tau for the fixed-effect average, H^2 of a single sample)
// are empty.
struct MetaAnalysis {
  AverageMethod method = AverageMethod::fixed;
  std::int64_t k = 0;       // samples
  std::int64_t totalN = 0;  // sum of their n
  double r = 0;             // tanh of the mean z
  Interval interval;        // of the mean, through tanh
  double se = 0;            // standard error of the mean z
  double z = 0;             // mean z / se
  double p = 0;             // two-sided, of the mean against 0
  double q = 0;             // Cochran's Q about the fixed-effect mean
  std::int64_t df = 0;      // k - 1
  std::optional<double> pQ;          // P(chi-square with df >= Q); none for k = 1
  std::optional<double> iSquared;    // in percent
  std::optional<double> hSquared;
  std::optional<double> tauSquared;  // between-sample variance of z (random effects)
  std::optional<double> tau;
  std::optional<Interval> prediction;  // for a new sample's r (random effects)
  // The pooled row's names in a forest plot, where the method's own do not
  // say it (another estimator of tau^2): "Random effects (PM)", "Random (PM)".
  std::string_view label = {};
  std::string_view shortLabel = {};
};

// The fixed-effect average of the samples summed (at least one): weights
// n - 3, the interval from the standard error 1 / sqrt(sum of weights); I^2
// = (Q - df) / Q (0 when Q <= df) and H^2 = Q / df, as meta-analysts report
// them beside it.
MetaAnalysis fixedEffectAverage(const StudySums& sums, double level);

// The random-effects average of two or more samples, with tau^2 by
// DerSimonian and Laird or by restricted maximum likelihood: y = atanh(r),
// v = 1 / (n - 3), the mean of y weighted by 1 / (v + tau^2), its interval
// and the prediction interval for a new sample, mean -/+ q sqrt(se^2 +
// tau^2), back through tanh. I^2 and H^2 compare tau^2 with the typical
// within-sample variance (k - 1) sum w / ((sum w)^2 - sum w^2).
MetaAnalysis randomEffectsAverage(const std::vector<Sample>& samples, AverageMethod method, double level);

// ---- Power and sample size ----

enum class PowerMethod { exact, approximate };

// The power of the test of rho = 0 at level alpha (two-sided, or one-sided
// towards the alternative) when the true correlation is r, with n > 3 pairs:
// exact: from the distribution of the sample r under bivariate normality;
// approximate: by Fisher's z as in the standard power tables (zr = atanh(r)
// + r / (2 (n - 1)), the critical r from Student's t with n - 2 degrees of
// freedom). The exact power at r = 0 is alpha. However small the exact
// power (a one-sided test against the wrong side, a tiny alpha), it keeps
// relative digits, within about 1e-12 of itself, down to the smallest normal
// double (2.2e-308); below that it is 0 or subnormal.
//
// With rho0 other than 0 it is the power of the test of rho = rho0: exact:
// the test that rejects where r falls beyond the quantiles alpha (two-sided:
// alpha / 2 and 1 - alpha / 2) of the distribution of r at rho0, so that the
// power at r = rho0 is alpha; approximate: Fisher's z test, atanh r taken as
// normal with mean atanh(r) and variance 1 / (n - 3).
double power(double r, std::int64_t n, double alpha, Alternative alternative, PowerMethod method, double rho0 = 0);

// The largest n sampleSizeFor looks at.
inline constexpr std::int64_t LargestSampleSizeSought = std::int64_t{1} << 53;

struct SampleSize {
  std::int64_t n = 0;
  double power = 0;  // the power reached at n
};

// The smallest n (from 4) whose power reaches `target`; nothing when none up
// to LargestSampleSizeSought does.
std::optional<SampleSize> sampleSizeFor(double r, double target, double alpha, Alternative alternative,
                                        PowerMethod method, double rho0 = 0);

// The level alpha at which the test of rho = rho0 with n pairs has the power
// `target` for the true correlation r (the power rises with alpha from 0 to 1).
double alphaFor(double r, std::int64_t n, double target, Alternative alternative, PowerMethod method,
                double rho0 = 0);

struct Detectable {
  std::optional<double> lower;
  std::optional<double> upper;
};

// The true correlations nearest rho0, below and above it, that the test of
// rho = rho0 with n pairs finds with the power `target` (the sensitivity of
// a design): only the side the alternative looks at, and nothing on a side
// where even a correlation of +/-1 falls short. Nothing at all when the power
// at rho0 itself reaches the target.
std::optional<Detectable> detectableCorrelations(std::int64_t n, double target, double alpha, Alternative alternative,
                                                 PowerMethod method, double rho0 = 0);

// ---- Power of the test of two independent correlations ----

// The power of Fisher's z test of rho1 = rho2 from independent samples of
// n1 and n2 pairs (compareCorrelations), at level alpha: with d =
// (atanh rho1 - atanh rho2) / sqrt(1 / (n1 - 3) + 1 / (n2 - 3)) and z taken
// as normal with mean d and variance 1, Phi(d - q) + Phi(-d - q), q the
// upper alpha / 2 normal quantile (one-sided: alpha, and the term of the
// alternative's side).
double independentPower(double rho1, std::int64_t n1, double rho2, std::int64_t n2, double alpha,
                        Alternative alternative);

struct TwoSampleSizes {
  std::int64_t n1 = 0;
  std::int64_t n2 = 0;
  double power = 0;
};

// The ratio times n1, rounded up, at least 4; nothing where that is beyond
// the largest int64.
std::optional<std::int64_t> secondSampleSize(std::int64_t n1, double ratio);

// The smallest n1 (from 4) whose power reaches `target` with n2 = the
// ratio times n1, rounded up (at least 4); nothing when none up to
// LargestSampleSizeSought does.
std::optional<TwoSampleSizes> independentSampleSizes(double rho1, double rho2, double ratio, double target,
                                                     double alpha, Alternative alternative);

// The sensitivity of the design: the true rho2 nearest rho1, below and
// above it, that the test finds with the power `target` with n1 and n2
// pairs. Only the side the alternative looks at (greater, rho1 > rho2:
// below; less: above), and nothing on a side where no rho2 inside (-1, 1)
// reaches it. Nothing at all when the power at rho2 = rho1, alpha, reaches
// the target.
std::optional<Detectable> independentDetectable(double rho1, std::int64_t n1, std::int64_t n2, double target,
                                                double alpha, Alternative alternative);

// The level at which the test has the power `target` (the power rises with
// alpha from 0 to 1).
double independentAlpha(double rho1, std::int64_t n1, double rho2, std::int64_t n2, double target,
                        Alternative alternative);

// ---- Power of Steiger's (1980) test of two dependent correlations ----

// The power of Steiger's z (the pooled correlation in the covariance of the
// two z) for r12 against r13 (`shared`: variable 1 shared, r23 the third) or
// r12 against r34 (the six correlations), for these population
// correlations and n people, at level alpha. z is taken as normal with mean
// d = (atanh r12 - atanh r_b) sqrt(n - 3) / sqrt(2 - 2 c_p) and variance
// (1 - c) / (1 - c_p), c the correlation of the two z at the correlations
// given and c_p at the pooled one (Steiger's estimate, which tends to it):
// Phi((d - q) / s) + Phi((-d - q) / s). Nothing when the correlations cannot
// come from one population (their matrix is not positive definite).
std::optional<double> dependentPower(FourVariables rho, bool shared, std::int64_t n, double alpha,
                                     Alternative alternative);

// The smallest n (from 4) whose dependentPower reaches `target`; nothing
// when the correlations cannot come from one population or no n up to
// LargestSampleSizeSought reaches it.
std::optional<SampleSize> dependentSampleSize(FourVariables rho, bool shared, double target, double alpha,
                                              Alternative alternative);

// The sensitivity of the design: with the other correlations as given, the
// true r12 nearest r13 (`shared`) or r34, below and above it, that Steiger's
// test finds with the power `target` with n people (rho.r12 is not read).
// Only the side the alternative looks at (greater, r12 > r13: above), and
// nothing on a side where no r12 reaches it while the correlations stay
// those of one population (their matrix positive definite). Nothing at all
// when r12 = r13 (r34) is not such a population, or its power, alpha,
// reaches the target.
std::optional<Detectable> dependentDetectable(FourVariables rho, bool shared, std::int64_t n, double target,
                                              double alpha, Alternative alternative);

// The level at which dependentPower is the target; nothing when the
// correlations cannot come from one population.
std::optional<double> dependentAlpha(FourVariables rho, bool shared, std::int64_t n, double target,
                                     Alternative alternative);

}  // namespace statistics
