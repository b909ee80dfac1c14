#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// What is done with Fisher's z after converting: a confidence interval for a
// correlation, the tests of one correlation, of two independent and of two
// dependent ones, the fixed-effect and the random-effects average of several,
// and the power of the test of a correlation. Most work through z = atanh(r),
// whose sampling distribution is close to normal with variance 1 / (N - 3).
// The normal, Student's t and chi-square distributions come from Boost.Math,
// so tail probabilities keep their digits.
namespace cli {

// A sample correlation: r with -1 < r < 1, from n > 3 pairs.
struct Sample {
  double r = 0;
  std::int64_t n = 0;
};

struct Interval {
  double lower = 0;
  double upper = 0;
};

// The q with P(|Z| <= q) = level for a standard normal Z; 0 < level < 1.
// 0.95 gives 1.959964.
double twoSidedQuantile(double level);

// P(|Z| >= |z|) for a standard normal Z, accurate far into the tail (no
// 1 - cdf cancellation); below the smallest double it is 0.
double twoSidedP(double z);

// tanh(atanh(r) -/+ q / sqrt(n - 3)), q = twoSidedQuantile(level).
Interval correlationInterval(Sample sample, double level);

struct Comparison {
  double z = 0;  // (atanh(r1) - atanh(r2)) / sqrt(1 / (n1 - 3) + 1 / (n2 - 3))
  double p = 0;  // two-sided
};

Comparison compareCorrelations(Sample first, Sample second);

struct Average {
  double r = 0;  // tanh of the mean of atanh(r) weighted by n - 3
  Interval interval;
  std::int64_t totalN = 0;
};

// The running sums of the fixed-effect average, so that a stream of samples
// is averaged in constant memory: add each, then read the result.
class FixedEffectSums {
 public:
  void add(Sample sample);
  bool empty() const { return m_totalWeight == 0; }
  // The average of the samples added (at least one); the interval from the
  // standard error 1 / sqrt(sum of (n - 3)).
  Average result(double level) const;

 private:
  double m_weightedSum = 0;
  double m_totalWeight = 0;
  std::int64_t m_totalN = 0;
};

// The fixed-effect average of one or more samples: the z of each weighted by
// n - 3, the interval from the standard error 1 / sqrt(sum of (n - 3)). The
// caller keeps the sum of the n within std::int64_t.
Average fixedEffectAverage(const std::vector<Sample>& samples, double level);

struct RandomEffectsAverage {
  Average average;        // mean r, its interval and the total N
  double q = 0;           // Cochran's Q about the fixed-effect mean of z
  std::int64_t df = 0;    // number of samples - 1
  double p = 0;           // P(chi-square with df degrees of freedom >= q)
  double iSquared = 0;    // (q - df) / q in percent, 0 when q <= df
  double tauSquared = 0;  // DerSimonian-Laird between-sample variance of z
};

// The random-effects average of two or more samples by the DerSimonian-Laird
// estimator on z: y = atanh(r) with variance v = 1 / (n - 3), tau^2 =
// max(0, (Q - df) / (sum w - sum w^2 / sum w)) with w = 1 / v, then the mean
// of y weighted by 1 / (v + tau^2) and its interval, back through tanh.
RandomEffectsAverage randomEffectsAverage(const std::vector<Sample>& samples, double level);

enum class Alternative { twoSided, less, greater };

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

// The test of rho = 0: t = r sqrt(n - 2) / sqrt(1 - r^2), n - 2 degrees of freedom.
TTest testZeroCorrelation(Sample sample, Alternative alternative);

// The test of rho = rho0 by Fisher's z: z = (atanh(r) - atanh(rho0)) sqrt(n - 3).
ZTest testCorrelation(Sample sample, double rho0, Alternative alternative);

// Williams' t for r12 against r13, two correlations on the same n people that
// share variable 1, given r23 (Steiger 1980, equation 7), n - 3 degrees of
// freedom. Nothing when the three cannot come from one sample (their matrix
// is not positive definite).
std::optional<TTest> williamsT(double r12, double r13, double r23, std::int64_t n, Alternative alternative);

// The six correlations of four variables measured on the same people.
struct FourVariables {
  double r12 = 0, r34 = 0, r13 = 0, r14 = 0, r23 = 0, r24 = 0;
};

// Steiger's (1980) z for r12 against r34 (no variable shared), with the
// pooled correlation (r12 + r34) / 2 in the covariance of the two z. Nothing
// when the six cannot come from one sample (their matrix is not positive
// definite).
std::optional<ZTest> steigerZ(FourVariables r, std::int64_t n, Alternative alternative);

// The power of the two-sided test of rho = 0 at level alpha for a true
// correlation r and n pairs, by Fisher's z as in the standard power tables:
// zr = atanh(r) + r / (2 (n - 1)), t the upper alpha/2 quantile of Student's
// t with n - 2 degrees of freedom, rc = sqrt(t^2 / (t^2 + n - 2)), and
// power = Phi((zr - atanh rc) sqrt(n - 3)) + Phi((-zr - atanh rc) sqrt(n - 3)).
double power(double r, std::int64_t n, double alpha);

// The largest n sampleSizeFor looks at.
inline constexpr std::int64_t LargestSampleSizeSought = std::int64_t{1} << 53;

struct SampleSize {
  std::int64_t n = 0;
  double power = 0;  // the power reached at n
};

// The smallest n (from 4) whose power reaches `target`; nothing when none up
// to LargestSampleSizeSought does.
std::optional<SampleSize> sampleSizeFor(double r, double target, double alpha);

}  // namespace cli
