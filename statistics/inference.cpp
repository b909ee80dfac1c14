#include "statistics/inference.h"

#include <algorithm>
#include <array>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace statistics {

namespace {

// Boost.Math's policies are set for the whole library (statistics/
// CMakeLists.txt): every computation in double on every platform, and no
// exception with a formatted message. This is that policy as Boost passes it
// on within its own functions (floats are not promoted either), so that
// each function is made once.
using Policy = boost::math::policies::policy<boost::math::policies::promote_float<false>>;

const boost::math::normal_distribution<double, Policy> StandardNormal;

double normalCdf(double x) { return boost::math::cdf(StandardNormal, x); }

Interval intervalAround(double z, double standardError, double level) {
  const double halfWidth = twoSidedQuantile(level) * standardError;
  return {std::tanh(z - halfWidth), std::tanh(z + halfWidth)};
}

// Upper and lower tails, each in the form that keeps its digits far out.
template <typename Distribution>
double tailOf(const Distribution& distribution, double statistic, Alternative alternative) {
  switch (alternative) {
    case Alternative::less:
      return boost::math::cdf(distribution, statistic);
    case Alternative::greater:
      return boost::math::cdf(boost::math::complement(distribution, statistic));
    case Alternative::twoSided:
      break;
  }
  return std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(distribution, std::fabs(statistic))));
}

// Whether the symmetric matrix with unit diagonal and the given entries above
// it (row by row) is positive definite: Cholesky's pivots all stay positive.
template <std::size_t Size>
bool positiveDefinite(const std::array<double, Size*(Size - 1) / 2>& above) {
  std::array<std::array<double, Size>, Size> a{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < Size; ++i) {
    a[i][i] = 1.0;
    for (std::size_t j = i + 1; j < Size; ++j) a[i][j] = a[j][i] = above[next++];
  }
  for (std::size_t j = 0; j < Size; ++j) {
    double pivot = a[j][j];
    for (std::size_t k = 0; k < j; ++k) pivot -= a[j][k] * a[j][k];
    if (!(pivot > 0.0)) return false;
    a[j][j] = std::sqrt(pivot);
    for (std::size_t i = j + 1; i < Size; ++i) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[j][k];
      a[i][j] = sum / a[j][j];
    }
  }
  return true;
}

double weightOf(Sample sample) { return static_cast<double>(sample.n - 3); }

}  // namespace

double twoSidedQuantile(double level) {
  // The upper-tail form: 1 - level is exact for a level of 0.5 or more,
  // where quantile(level + (1 - level) / 2) would round.
  return boost::math::quantile(boost::math::complement(StandardNormal, (1.0 - level) / 2.0));
}

double twoSidedP(double z) { return 2.0 * boost::math::cdf(boost::math::complement(StandardNormal, std::fabs(z))); }

Interval correlationInterval(Sample sample, double level) {
  return intervalAround(std::atanh(sample.r), 1.0 / std::sqrt(static_cast<double>(sample.n - 3)), level);
}

Interval differenceInterval(double r1, Interval first, double r2, Interval second, double correlation) {
  // Each limit from the distances of the two estimates to the limits of
  // their own intervals that move the difference the same way.
  const double lowerFirst = r1 - first.lower;
  const double upperSecond = second.upper - r2;
  const double upperFirst = first.upper - r1;
  const double lowerSecond = r2 - second.lower;
  const double difference = r1 - r2;
  return {difference - std::sqrt(std::max(0.0, lowerFirst * lowerFirst + upperSecond * upperSecond -
                                                   2 * correlation * lowerFirst * upperSecond)),
          difference + std::sqrt(std::max(0.0, upperFirst * upperFirst + lowerSecond * lowerSecond -
                                                   2 * correlation * upperFirst * lowerSecond))};
}

namespace {

// The level of the two-sided interval whose limits are those of a one-sided
// one at `level`.
double twoSidedLevelOf(double level, Alternative alternative) {
  return alternative == Alternative::twoSided ? level : 2 * level - 1;
}

// The interval with its other end at the end of the range for a one-sided
// alternative.
Interval matched(Interval interval, Alternative alternative, double end) {
  if (alternative == Alternative::greater) interval.upper = end;
  if (alternative == Alternative::less) interval.lower = -end;
  return interval;
}

}  // namespace

Interval correlationInterval(Sample sample, double level, Alternative alternative) {
  return matched(correlationInterval(sample, twoSidedLevelOf(level, alternative)), alternative, 1.0);
}

Interval atanhInterval(double estimate, double standardError, double level, Alternative alternative) {
  return matched(intervalAround(std::atanh(estimate), standardError, twoSidedLevelOf(level, alternative)), alternative,
                 1.0);
}

Interval differenceInterval(Sample first, Sample second, double correlation, double level, Alternative alternative) {
  const double twoSided = twoSidedLevelOf(level, alternative);
  return matched(differenceInterval(first.r, correlationInterval(first, twoSided), second.r,
                                    correlationInterval(second, twoSided), correlation),
                 alternative, 2.0);
}

Comparison compareCorrelations(Sample first, Sample second, double level, Alternative alternative) {
  const double variance = 1.0 / static_cast<double>(first.n - 3) + 1.0 / static_cast<double>(second.n - 3);
  const double z = (std::atanh(first.r) - std::atanh(second.r)) / std::sqrt(variance);
  return {z, tailP(z, 0, alternative), first.r - second.r, differenceInterval(first, second, 0.0, level, alternative)};
}

double tailP(double statistic, double df, Alternative alternative) {
  if (df == 0) return tailOf(StandardNormal, statistic, alternative);
  return tailOf(boost::math::students_t_distribution<double, Policy>(df), statistic, alternative);
}

TTest testZeroCorrelation(Sample sample, Alternative alternative) {
  const std::int64_t df = sample.n - 2;
  const double t = sample.r * std::sqrt(static_cast<double>(df)) / std::sqrt(1.0 - sample.r * sample.r);
  return {t, df, tailP(t, static_cast<double>(df), alternative)};
}

ZTest testCorrelation(Sample sample, double rho0, Alternative alternative) {
  const double z = (std::atanh(sample.r) - std::atanh(rho0)) * std::sqrt(static_cast<double>(sample.n - 3));
  return {z, tailP(z, 0, alternative)};
}

std::optional<TTest> williamsT(double r12, double r13, double r23, std::int64_t n, Alternative alternative) {
  const double determinant = 1 - r12 * r12 - r13 * r13 - r23 * r23 + 2 * r12 * r13 * r23;
  if (!(determinant > 0)) return std::nullopt;
  const auto nValue = static_cast<double>(n);
  const double mean = (r12 + r13) / 2;
  const double oneLess = 1 - r23;
  const double denominator =
      2 * ((nValue - 1) / (nValue - 3)) * determinant + mean * mean * oneLess * oneLess * oneLess;
  const double t = (r12 - r13) * std::sqrt((nValue - 1) * (1 + r23) / denominator);
  return TTest{t, n - 3, tailP(t, nValue - 3, alternative)};
}

double overlappingCorrelation(double r12, double r13, double r23) {
  return ((r23 - 0.5 * r12 * r13) * (1 - r12 * r12 - r13 * r13 - r23 * r23) + r23 * r23 * r23) /
         ((1 - r12 * r12) * (1 - r13 * r13));
}

std::optional<ZTest> steigerZ(FourVariables r, std::int64_t n, Alternative alternative) {
  // Variables 1 to 4, the entries above the diagonal row by row.
  if (!positiveDefinite<4>({r.r12, r.r13, r.r14, r.r23, r.r24, r.r34})) return std::nullopt;
  const double pooled = (r.r12 + r.r34) / 2;
  // N times the covariance of r12 and r34 (Pearson and Filon), with the
  // pooled value for both.
  const double psi =
      0.5 * pooled * pooled * (r.r13 * r.r13 + r.r14 * r.r14 + r.r23 * r.r23 + r.r24 * r.r24) + r.r13 * r.r24 +
      r.r14 * r.r23 -
      (pooled * r.r13 * r.r14 + pooled * r.r23 * r.r24 + r.r13 * r.r23 * pooled + r.r14 * r.r24 * pooled);
  const double oneLess = 1 - pooled * pooled;
  const double covariance = psi / (oneLess * oneLess);
  if (!(covariance < 1)) return std::nullopt;
  const double z =
      (std::atanh(r.r12) - std::atanh(r.r34)) * std::sqrt(static_cast<double>(n - 3)) / std::sqrt(2 - 2 * covariance);
  return ZTest{z, tailP(z, 0, alternative)};
}

double nonOverlappingCorrelation(FourVariables r) {
  // Pearson and Filon's covariance of r12 and r34, each with its own value,
  // over the product of their variances.
  const double covariance =
      0.5 * r.r12 * r.r34 * (r.r13 * r.r13 + r.r14 * r.r14 + r.r23 * r.r23 + r.r24 * r.r24) + r.r13 * r.r24 +
      r.r14 * r.r23 - (r.r12 * r.r13 * r.r14 + r.r12 * r.r23 * r.r24 + r.r13 * r.r23 * r.r34 + r.r14 * r.r24 * r.r34);
  return covariance / ((1 - r.r12 * r.r12) * (1 - r.r34 * r.r34));
}

// ---- Every established test of two dependent correlations ----

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

DependentTest zTest(double z, Alternative alternative) {
  return {z, 0, tailP(z, 0, alternative), NotANumber, {NotANumber, NotANumber}};
}

DependentTest tTest(double t, std::int64_t n, Alternative alternative) {
  return {t, n - 3, tailP(t, static_cast<double>(n - 3), alternative), NotANumber, {NotANumber, NotANumber}};
}

// N times the covariance of r12 and r13 (sharing variable 1) of Pearson and
// Filon, in Steiger's (1980) notation psi: a and b stand for r12 and r13
// (the estimates themselves, or one value for both).
double sharingPsi(double a, double b, double r23) {
  return r23 * (1 - a * a - b * b) - 0.5 * a * b * (1 - a * a - b * b - r23 * r23);
}

// N times the covariance of r12 and r34 (no variable shared), a and b for
// r12 and r34 as above.
double separatePsi(double a, double b, FourVariables r) {
  return 0.5 * a * b * (r.r13 * r.r13 + r.r14 * r.r14 + r.r23 * r.r23 + r.r24 * r.r24) + r.r13 * r.r24 + r.r14 * r.r23 -
         (a * r.r13 * r.r14 + a * r.r23 * r.r24 + r.r13 * r.r23 * b + r.r14 * r.r24 * b);
}

// The z of the difference of two Fisher z's whose estimates correlate by
// `c`: (atanh a - atanh b) sqrt(n - 3) / sqrt(2 - 2c) (Dunn and Clark, 1969;
// Steiger, 1980, equation 12). Nothing where 2 - 2c is not positive.
std::optional<DependentTest> fisherZTest(double a, double b, double c, std::int64_t n, Alternative alternative) {
  if (!(c < 1)) return std::nullopt;
  return zTest((std::atanh(a) - std::atanh(b)) * std::sqrt(static_cast<double>(n - 3)) / std::sqrt(2 - 2 * c),
               alternative);
}

// The z of r12 - r13 on r's own scale with N times its variance (Pearson
// and Filon): sqrt(N) (a - b) / sqrt(variance).
std::optional<DependentTest> rZTest(double a, double b, double variance, std::int64_t n, Alternative alternative) {
  if (!(variance > 0)) return std::nullopt;
  return zTest((a - b) * std::sqrt(static_cast<double>(n)) / std::sqrt(variance), alternative);
}

}  // namespace

std::optional<DependentTest> sharingTest(DependentMethod method, double r12, double r13, double r23, std::int64_t n,
                                         Alternative alternative, double level) {
  const double determinant = 1 - r12 * r12 - r13 * r13 - r23 * r23 + 2 * r12 * r13 * r23;
  if (!(determinant > 0)) return std::nullopt;
  const auto nValue = static_cast<double>(n);
  const double oneLess12 = 1 - r12 * r12;
  const double oneLess13 = 1 - r13 * r13;
  switch (method) {
    case DependentMethod::pearsonFilon:
      // Steiger (1980), equations 2 and 3, with the sample values.
      return rZTest(r12, r13, oneLess12 * oneLess12 + oneLess13 * oneLess13 - 2 * sharingPsi(r12, r13, r23), n,
                    alternative);
    case DependentMethod::olkin:
      // Olkin's (1967) arrangement of the variance as Hittner, May and
      // Silver (2003) print it; algebraically it is Pearson and Filon's,
      // so the two agree but for rounding.
      return rZTest(r12, r13,
                    oneLess12 * oneLess12 + oneLess13 * oneLess13 - 2 * r23 * r23 * r23 -
                        (2 * r23 - r12 * r13) * (1 - r12 * r12 - r13 * r13 - r23 * r23),
                    n, alternative);
    case DependentMethod::hotelling:
      // t = (r12 - r13) sqrt((n - 3)(1 + r23) / (2 |R|)) (Steiger, 1980, equation 6).
      return tTest((r12 - r13) * std::sqrt((nValue - 3) * (1 + r23) / (2 * determinant)), n, alternative);
    case DependentMethod::williams: {
      const std::optional<TTest> williams = williamsT(r12, r13, r23, n, alternative);
      return tTest(williams->t, n, alternative);
    }
    case DependentMethod::hendrickson: {
      // Hotelling's t with the term of Williams' correction that the
      // difference itself sets: sqrt((n - 3)(1 + r23)) (r12 - r13) /
      // sqrt(2 |R| + (r12 - r13)^2 (1 - r23)^3 / (4 (n - 1))), as Hittner,
      // May and Silver (2003) give it.
      const double difference = r12 - r13;
      const double oneLess23 = 1 - r23;
      return tTest(difference * std::sqrt((nValue - 3) * (1 + r23)) /
                       std::sqrt(2 * determinant +
                                 difference * difference * oneLess23 * oneLess23 * oneLess23 / (4 * (nValue - 1))),
                   n, alternative);
    }
    case DependentMethod::dunnClark:
      return fisherZTest(r12, r13, sharingPsi(r12, r13, r23) / (oneLess12 * oneLess13), n, alternative);
    case DependentMethod::steiger:
    case DependentMethod::hittner: {
      // One value for both correlations in the covariance: the mean r
      // (Steiger, 1980, equations 12 to 14), or the mean z taken back to r
      // (Hittner, May and Silver, 2003).
      const double mean =
          method == DependentMethod::steiger ? (r12 + r13) / 2 : std::tanh((std::atanh(r12) + std::atanh(r13)) / 2);
      const double oneLess = 1 - mean * mean;
      return fisherZTest(r12, r13, sharingPsi(mean, mean, r23) / (oneLess * oneLess), n, alternative);
    }
    case DependentMethod::meng: {
      // Meng, Rosenthal and Rubin (1992): the mean of the squared r's,
      // f = (1 - r23) / (2 (1 - mean)) but at most 1, h = (1 - f mean) /
      // (1 - mean), the variance of the difference of the z's 2 (1 - r23) h
      // / (n - 3), and its interval on z's scale.
      const double meanSquare = (r12 * r12 + r13 * r13) / 2;
      const double f = std::min(1.0, (1 - r23) / (2 * (1 - meanSquare)));
      const double h = (1 - f * meanSquare) / (1 - meanSquare);
      const double standardError = std::sqrt(2 * (1 - r23) * h / (nValue - 3));
      const double difference = std::atanh(r12) - std::atanh(r13);
      DependentTest test = zTest(difference / standardError, alternative);
      test.zDifference = difference;
      const double halfWidth =
          twoSidedQuantile(alternative == Alternative::twoSided ? level : 2 * level - 1) * standardError;
      constexpr double Infinite = std::numeric_limits<double>::infinity();
      test.zInterval = {alternative == Alternative::less ? -Infinite : difference - halfWidth,
                        alternative == Alternative::greater ? Infinite : difference + halfWidth};
      return test;
    }
    case DependentMethod::zou:
      return DependentTest{NotANumber, 0, NotANumber, NotANumber, {NotANumber, NotANumber}};
    case DependentMethod::raghunathan:
    case DependentMethod::silver:
      break;
  }
  return std::nullopt;
}

std::optional<DependentTest> separateTest(DependentMethod method, FourVariables r, std::int64_t n,
                                          Alternative alternative, double level) {
  static_cast<void>(level);
  if (!positiveDefinite<4>({r.r12, r.r13, r.r14, r.r23, r.r24, r.r34})) return std::nullopt;
  const double oneLess12 = 1 - r.r12 * r.r12;
  const double oneLess34 = 1 - r.r34 * r.r34;
  switch (method) {
    case DependentMethod::pearsonFilon:
      // Steiger (1980), equations 2 and 4, with the sample values.
      return rZTest(r.r12, r.r34, oneLess12 * oneLess12 + oneLess34 * oneLess34 - 2 * separatePsi(r.r12, r.r34, r), n,
                    alternative);
    case DependentMethod::dunnClark:
      return fisherZTest(r.r12, r.r34, separatePsi(r.r12, r.r34, r) / (oneLess12 * oneLess34), n, alternative);
    case DependentMethod::raghunathan: {
      // (z12 - z34) sqrt((n - 3) / 2) / sqrt(1 - c), c Pearson and Filon's
      // correlation of r12 and r34 from the sample values: the same
      // statistic as Dunn and Clark's, arranged as Raghunathan, Rosenthal
      // and Rubin (1996) publish it.
      const double c = separatePsi(r.r12, r.r34, r) / (oneLess12 * oneLess34);
      if (!(c < 1)) return std::nullopt;
      return zTest(
          (std::atanh(r.r12) - std::atanh(r.r34)) * std::sqrt(static_cast<double>(n - 3) / 2) / std::sqrt(1 - c),
          alternative);
    }
    case DependentMethod::steiger:
    case DependentMethod::silver: {
      // The mean r (Steiger, 1980), or the mean z taken back to r (Silver,
      // Hittner and May, 2004), for both correlations in the covariance.
      const double mean = method == DependentMethod::steiger ? (r.r12 + r.r34) / 2
                                                             : std::tanh((std::atanh(r.r12) + std::atanh(r.r34)) / 2);
      const double oneLess = 1 - mean * mean;
      return fisherZTest(r.r12, r.r34, separatePsi(mean, mean, r) / (oneLess * oneLess), n, alternative);
    }
    case DependentMethod::zou:
      return DependentTest{NotANumber, 0, NotANumber, NotANumber, {NotANumber, NotANumber}};
    default:
      break;
  }
  return std::nullopt;
}

// ---- Averages ----

void StudySums::add(Sample sample) {
  const double w = weightOf(sample);
  const double y = std::atanh(sample.r);
  const WideSum wy = WideSum::product(w, y);
  m_weights += w;
  m_weightedZ += wy;
  m_weightedSquare += wy.times(y);
  ++m_count;
  m_totalN += sample.n;
}

double StudySums::meanZ() const { return m_weightedZ.over(m_weights).value(); }

double StudySums::q() const {
  // sum w y^2 - (sum w y)^2 / sum w: the sums keep twice a double's digits,
  // so the difference keeps a double's even when the z lie close together.
  // What stays below the sums' own last digit (2^-104 of sum w y^2) is
  // rounding, not spread: the z were all the same.
  const double q = (m_weightedSquare - m_weightedZ.times(m_weightedZ).over(m_weights)).value();
  return q > 0x1p-104 * m_weightedSquare.value() ? q : 0.0;
}

namespace {

double chiSquareTail(double q, std::int64_t df) {
  // Below 2 with more than 340 df the lower tail is under x^a / Gamma(a + 1)
  // < 1e-306, so the upper one is 1; Boost's Gamma(a) would overflow there.
  if (q < 2 && df > 340) return 1.0;
  return boost::math::cdf(
      boost::math::complement(boost::math::chi_squared_distribution<double, Policy>(static_cast<double>(df)), q));
}

// The mean of y weighted by 1 / (v + tau^2), and its standard error.
struct WeightedMean {
  double mean = 0;
  double se = 0;
};

WeightedMean weightedMean(const std::vector<Sample>& samples, double tauSquared) {
  WideSum weights, weighted;
  for (const Sample& sample : samples) {
    const double w = 1.0 / (1.0 / weightOf(sample) + tauSquared);
    weights += w;
    weighted += WideSum::product(w, std::atanh(sample.r));
  }
  return {weighted.over(weights).value(), 1.0 / std::sqrt(weights.value())};
}

// sum w - sum w^2 / sum w, with w = n - 3: wide, since the difference cancels
// when one weight outweighs the rest by far.
double dersimonianLairdScale(const std::vector<Sample>& samples) {
  WideSum weights, squares;
  for (const Sample& sample : samples) {
    weights += weightOf(sample);
    squares += WideSum::product(weightOf(sample), weightOf(sample));
  }
  return (weights - squares.over(weights)).value();
}

// The restricted maximum-likelihood tau^2: the root of the REML score
// sum w^2 (y - mean)^2 - (sum w - sum w^2 / sum w), w = 1 / (v + tau^2), by
// Fisher scoring from the DerSimonian-Laird value, kept at 0 or above.
double remlTauSquared(const std::vector<Sample>& samples, double start) {
  const auto step = [&](double tauSquared) {
    WideSum w1, w2, w3, wy;
    for (const Sample& sample : samples) {
      const double w = 1.0 / (1.0 / weightOf(sample) + tauSquared);
      w1 += w;
      w2 += WideSum::product(w, w);
      w3 += WideSum::product(w, w).times(w);
      wy += WideSum::product(w, std::atanh(sample.r));
    }
    const double mean = wy.over(w1).value();
    WideSum residual;
    for (const Sample& sample : samples) {
      const double w = 1.0 / (1.0 / weightOf(sample) + tauSquared);
      const double d = std::atanh(sample.r) - mean;
      residual += WideSum::product(w * d, w * d);
    }
    const WideSum trace = w1 - w2.over(w1);
    const WideSum traceSquare = w2 - WideSum(2.0).times(w3.over(w1)) + w2.times(w2).over(w1.times(w1));
    return ((residual - trace).over(traceSquare)).value();
  };
  double tauSquared = std::max(0.0, start);
  for (int iteration = 0; iteration < 1000; ++iteration) {
    double change = step(tauSquared);
    // Halve a step that would leave tau^2 below 0.
    while (tauSquared + change < 0 && std::fabs(change) > 1e-300) change /= 2;
    const double next = tauSquared + change;
    if (next <= 0 && tauSquared <= 0) return 0.0;
    const bool settled = std::fabs(next - tauSquared) <= 4 * std::numeric_limits<double>::epsilon() * next;
    tauSquared = next;
    if (settled) break;
  }
  return tauSquared;
}

}  // namespace

MetaAnalysis fixedEffectAverage(const StudySums& sums, double level) {
  MetaAnalysis result;
  result.method = AverageMethod::fixed;
  result.k = sums.count();
  result.totalN = sums.totalN();
  const double meanZ = sums.meanZ();
  result.se = 1.0 / std::sqrt(sums.totalWeight());
  result.r = std::tanh(meanZ);
  result.interval = intervalAround(meanZ, result.se, level);
  result.z = meanZ / result.se;
  result.p = twoSidedP(result.z);
  result.q = sums.q();
  result.df = result.k - 1;
  if (result.df > 0) {
    const auto df = static_cast<double>(result.df);
    result.pQ = chiSquareTail(result.q, result.df);
    result.iSquared = result.q > df ? (result.q - df) / result.q * 100.0 : 0.0;
    result.hSquared = result.q / df;
  }
  return result;
}

MetaAnalysis randomEffectsAverage(const std::vector<Sample>& samples, AverageMethod method, double level) {
  StudySums sums;
  for (const Sample& sample : samples) sums.add(sample);
  MetaAnalysis result = fixedEffectAverage(sums, level);
  result.method = method;
  const auto df = static_cast<double>(result.df);
  const double scale = dersimonianLairdScale(samples);
  const double dersimonianLaird = std::max(0.0, (result.q - df) / scale);
  const double tauSquared = method == AverageMethod::reml ? remlTauSquared(samples, dersimonianLaird) : dersimonianLaird;
  // The typical within-sample variance of I^2 and H^2.
  const double typical = df / scale;
  if (method == AverageMethod::dersimonianLaird) {
    // The same as the tau^2 form below, from Q as the DerSimonian-Laird
    // tau^2 itself comes.
    result.iSquared = result.q > df ? (result.q - df) / result.q * 100.0 : 0.0;
    result.hSquared = result.q > df ? result.q / df : 1.0;
  } else {
    result.iSquared = tauSquared / (tauSquared + typical) * 100.0;
    result.hSquared = (tauSquared + typical) / typical;
  }
  result.tauSquared = tauSquared;
  result.tau = std::sqrt(tauSquared);
  const WeightedMean mean = weightedMean(samples, tauSquared);
  result.se = mean.se;
  result.r = std::tanh(mean.mean);
  result.interval = intervalAround(mean.mean, mean.se, level);
  result.z = mean.mean / mean.se;
  result.p = twoSidedP(result.z);
  const double predictionHalf = twoSidedQuantile(level) * std::sqrt(mean.se * mean.se + tauSquared);
  result.prediction = Interval{std::tanh(mean.mean - predictionHalf), std::tanh(mean.mean + predictionHalf)};
  return result;
}

// ---- Power ----

namespace {

// The distribution of the sample r from n pairs of a bivariate normal
// population with correlation rho. Given the first variable, the t of the
// regression slope is noncentral t; averaged over the first variable's sum
// of squares (chi-square, n - 1 df), the Poisson weights of the noncentral
// t's series become negative binomial ones. With a = (n - 1) / 2,
// b = (n - 2) / 2, 0 <= rho < 1 and c >= 0:
//   P_j = Gamma(a + j) / (Gamma(a) j!) rho^2j (1 - rho^2)^a,
//   Q_j = Gamma(a + j + 1/2) / (Gamma(a) Gamma(j + 3/2)) rho^(2j+1) (1 - rho^2)^a,
//   P(|r| <= c) = sum P_j I(j + 1/2, b; c^2),
//   P(r <= c)   = T + 1/2 sum (P_j I(j + 1/2, b; c^2) + Q_j I(j + 1, b; c^2)),
// I the regularized incomplete beta function and T = P(r < 0), Student's t
// with n - 1 df at -rho sqrt((n - 1) / (1 - rho^2)). Term by term, the
// complements (I' = 1 - I, and 1/2 - T for the odd part) give the upper
// tails. At rho = 0 only P_0 = 1 is left: r^2 is beta(1/2, b).
class SampleCorrelation {
 public:
  SampleCorrelation(double rho, std::int64_t n)
      : m_rho(rho), m_n(n), m_a((static_cast<double>(n) - 1) / 2), m_b((static_cast<double>(n) - 2) / 2) {}

  // A critical value c of r, as c^2 and 1 - c^2, each with its own digits:
  // a tiny alpha puts c^2 so near 1 that 1 - c^2 would keep none.
  struct Critical {
    double square = 0;
    double complement = 1;
    bool negative = false;
  };

  // The c >= 0 with P(|r| > c) = alpha when rho = 0.
  Critical twoSidedCritical(double alpha) const { return criticalOf(alpha); }

  // The c with P(r > c) = alpha when rho = 0.
  Critical oneSidedCritical(double alpha) const {
    if (alpha == 0.5) return {};
    if (alpha > 0.5) {
      Critical critical = oneSidedCritical(1 - alpha);
      critical.negative = true;
      return critical;
    }
    return criticalOf(2 * alpha);
  }

  // A critical value of r as it is, for the test of rho = rho0 other than 0;
  // -1 < c < 1.
  static Critical criticalAt(double c) {
    const double magnitude = std::fabs(c);
    return {magnitude * magnitude, (1 - magnitude) * (1 + magnitude), c < 0};
  }

  // P(|r| > c).
  double twoSidedTail(const Critical& c) const {
    return tail(0.0, [&](double j, const Weights& w) {
      const double a = j + 0.5;
      const double lower = lowerBeta(a, c);
      return Term{w.even(j) * lower, w.even(j) * upperBeta(a, c), lower};
    });
  }

  // P(r > c).
  double upperTail(const Critical& c) const {
    if (c.negative) {
      Critical mirrored = c;
      mirrored.negative = false;
      const double result = 1 - SampleCorrelation(-m_rho, m_n).upperTail(mirrored);
      // One minus a tail near 1 keeps only the absolute digits of a small
      // result: that is the far tail, where the density falls all the way.
      return m_rho < 0 && result < SmallShare ? farTail(c) : result;
    }
    if (m_rho < 0) {
      // The far tail: P(|r| > c) - P(r < -c), the latter by symmetry with
      // -rho, while that difference keeps its digits; below, the integral
      // of the density.
      const double twoSided = twoSidedTail(c);
      const double difference = twoSided - SampleCorrelation(-m_rho, m_n).upperTail(c);
      return difference >= SmallShare * twoSided ? difference : farTail(c);
    }
    return tail(belowZero(), [&](double j, const Weights& w) {
      const double a = j + 0.5;
      const double lowerEven = lowerBeta(a, c);
      return Term{(w.even(j) * lowerEven + w.odd(j) * lowerBeta(a + 0.5, c)) / 2,
                  (w.even(j) * upperBeta(a, c) + w.odd(j) * upperBeta(a + 0.5, c)) / 2, lowerEven};
    });
  }

 private:
  // Below this share of the terms it comes from, a difference of two tails,
  // or one minus a tail, has lost more digits than the integral loses.
  static constexpr double SmallShare = 1.0 / 16;

  // P(r < 0) for rho >= 0, Student's t with n - 1 df.
  double belowZero() const {
    return m_rho == 0 ? 0.5
                      : boost::math::cdf(boost::math::students_t_distribution<double, Policy>(2 * m_a),
                                         -m_rho * std::sqrt(2 * m_a / (1 - m_rho * m_rho)));
  }

  // P(r > c) for rho < 0 and a c beyond the density's mode (above the
  // median, which lies above the mode for rho < 0), where the density falls
  // all the way: the integral of f(c + d) / f(c) over 0 <= d <= 1 - c, times
  // f(c), with Hotelling's (1953) form of the density,
  //   f(r) = (n - 2) Gamma(n - 1) / (sqrt(2 pi) Gamma(n - 1/2)) (1 - rho^2)^((n - 1) / 2)
  //          (1 - r^2)^((n - 4) / 2) (1 - rho r)^(3/2 - n) 2F1(1/2, 1/2; n - 1/2; (1 + rho r) / 2),
  // whose series has positive terms there. Every factor is a logarithm that
  // keeps its digits, so that the result keeps relative ones however small.
  double farTail(const Critical& c) const {
    const double rho = -m_rho;
    const double nValue = static_cast<double>(m_n);
    // At c = 0 it is P(r < 0) for -rho, Student's t.
    if (c.square == 0) return SampleCorrelation(rho, m_n).belowZero();
    const double cValue = c.negative ? -std::sqrt(c.square) : std::sqrt(c.square);
    const double width = c.complement / (1 + cValue);  // 1 - c, from 1 - c^2
    const auto series = [&](double r) {
      const double x = (1 - rho * r) / 2;
      double term = 1, sum = 1;
      for (double k = 0; term > 1e-17 * sum; ++k) {
        term *= (0.5 + k) * (0.5 + k) / ((nValue - 0.5 + k) * (k + 1)) * x;
        sum += term;
      }
      return sum;
    };
    const double atC = series(cValue);
    const double shift = 1 + rho * cValue;
    // log f(c + d) / f(c), with d and e = 1 - c - d each as the rule gives
    // them, so that neither end loses its digits.
    const auto logRatio = [&](double d, double e) {
      const double r = cValue + d;
      double value = -(nValue - 1.5) * std::log1p(rho * d / shift) + std::log(series(r) / atC);
      if (m_n > 4) {
        const double squares = d <= width / 2 ? std::log1p(-d * (2 * cValue + d) / c.complement)
                                              : std::log(e * (2 - e) / c.complement);
        value += (nValue - 4) / 2 * squares;
      }
      return value;
    };
    // log(1 - c^2) from the smaller of the two, as the critical value came:
    // with billions of pairs 1 - c^2 rounds to the last digit of 1.
    const double logComplement = c.square <= 0.5 ? std::log1p(-c.square) : std::log(c.complement);
    const double logAtC = std::log(nValue - 2) - 0.5 * std::log(2 * Pi) +
                          std::log(boost::math::tgamma_delta_ratio(nValue - 1, 0.5, Policy())) +
                          (nValue - 1) / 2 * std::log1p(-rho * rho) + (nValue - 4) / 2 * logComplement -
                          (nValue - 1.5) * std::log1p(rho * cValue) + std::log(atC);
    return std::exp(logAtC) * integrateFalling(width, [&](double d, double e) { return std::exp(logRatio(d, e)); });
  }

  // The integral of f over [0, width] by the tanh-sinh rule (Takahashi and
  // Mori): t = k h, d = width / (1 + e^(-2 s)) with s = pi/2 sinh t, halving
  // h until two estimates agree to 1e-10, where the rule's error, the square
  // of the change, is far below a double's last digit. Its points crowd
  // doubly exponentially towards both ends, so that a density falling over
  // 1e-9 of the range, or with a root singularity at r = 1, is still
  // integrated to full precision. f takes each point's distances to both
  // ends. Only exp enters, which is the same everywhere.
  template <typename Function>
  static double integrateFalling(double width, const Function& f) {
    const auto at = [&](double t) {
      const double u = std::exp(t);
      const double s = Pi / 4 * (u - 1 / u);  // pi/2 sinh t
      const double tail = std::exp(-2 * std::fabs(s));
      const double near = width * tail / (1 + tail);  // the distance to the nearer end
      if (!(near > 0)) return 0.0;
      const double far = width / (1 + tail);
      // dd/dt = width pi/2 cosh t / (2 cosh^2 s)
      const double weight = width * Pi / 4 * (u + 1 / u) * 2 * tail / ((1 + tail) * (1 + tail));
      return weight * (s < 0 ? f(near, far) : f(far, near));
    };
    constexpr double Reach = 6.5;  // beyond, the distance to an end underflows
    double h = 0.5;
    double sum = at(0);
    for (double t = h; t <= Reach; t += h) sum += at(t) + at(-t);
    double estimate = sum * h;
    for (int level = 0; level < 12; ++level) {
      h /= 2;
      for (double t = h; t <= Reach; t += 2 * h) sum += at(t) + at(-t);
      const double next = sum * h;
      const bool settled = std::fabs(next - estimate) <= 1e-10 * next;
      estimate = next;
      if (settled) break;
    }
    return estimate;
  }

  static constexpr double Pi = 3.141592653589793238462643383279502884;

 private:
  // The x = c^2 with I'(1/2, b; x) = tail, found on whichever of x and
  // 1 - x is the smaller, so that both keep their digits: TOMS 748 on the
  // incomplete beta function itself (Boost's own inverse would weigh more
  // than the rest of the page's core).
  Critical criticalOf(double tail) const {
    const auto solve = [](const auto& f) {
      double low = 0, high = 1;
      // A root hundreds of decades below 1 (an alpha of 1e-200 with few
      // pairs) takes TOMS 748 more than one round of steps: it goes on from
      // the bracket it has reached.
      for (int round = 0; round < 10; ++round) {
        std::uintmax_t iterations = 200;
        std::tie(low, high) = boost::math::tools::toms748_solve(f, low, high, boost::math::tools::eps_tolerance<double>(),
                                                                iterations, Policy());
        if (iterations < 200) break;
      }
      return low + (high - low) / 2;
    };
    Critical critical;
    // I'(1/2, b; x) = I(b, 1/2; 1 - x), which rises with 1 - x.
    critical.complement = solve([&](double y) { return boost::math::ibeta(m_b, 0.5, y, Policy()) - tail; });
    critical.square = 1 - critical.complement;
    if (critical.square < 0.5) {
      critical.square = solve([&](double x) { return tail - boost::math::ibetac(0.5, m_b, x, Policy()); });
      critical.complement = 1 - critical.square;
    }
    return critical;
  }

  // I(a, b; c^2) and its complement, each from whichever of c^2 and 1 - c^2
  // is the smaller, so that neither loses its digits.
  double lowerBeta(double a, const Critical& c) const {
    return c.square <= 0.5 ? boost::math::ibeta(a, m_b, c.square, Policy())
                           : boost::math::ibetac(m_b, a, c.complement, Policy());
  }
  double upperBeta(double a, const Critical& c) const {
    return c.square <= 0.5 ? boost::math::ibetac(a, m_b, c.square, Policy())
                           : boost::math::ibeta(m_b, a, c.complement, Policy());
  }

  // The weights P_j and Q_j, over the j where they matter: from the mode of
  // P_j outwards until they fall below e^-50 (2e-22) of it. Indices are
  // doubles: with billions of pairs the mode lies beyond any integer type,
  // and there the first lower factor is already negligible.
  class Weights {
   public:
    // Only rho^2 is taken: the odd weights are those of rho >= 0.
    Weights(double rho, double a) : m_p(rho * rho), m_a(a) {
      if (m_p == 0) return;  // P_0 = 1, nothing else
      m_mode = std::floor(std::max(0.0, (a - 1) * m_p / (1 - m_p)));
      const double logMode = logWeight(m_mode);
      const double step = std::max(1.0, std::floor(std::sqrt(a * m_p) / (1 - m_p) / 10));
      m_first = m_mode;
      while (m_first > 0 && logWeight(m_first - 1) - logMode > Negligible) m_first = std::max(0.0, m_first - step);
      m_last = m_mode;
      while (logWeight(m_last + 1) - logMode > Negligible) m_last += step;
      ++m_last;
    }

    double first() const { return m_first; }
    double last() const { return m_last; }
    double even(double j) const {
      if (m_p == 0) return j == 0 ? 1.0 : 0.0;
      return std::exp(logWeight(j));
    }
    // Q_j is the even weight's formula at j + 1/2.
    double odd(double j) const { return m_p == 0 ? 0.0 : std::exp(logWeight(j + 0.5)); }

   private:
    static constexpr double Negligible = -50.0;

    // log of Gamma(a + x) / (Gamma(a) Gamma(x + 1)) p^x (1 - p)^a, for real
    // x >= 0. With n = a + x this is a / n times the binomial probability of
    // x in n trials, written as Loader (2000) writes it, so that no two
    // large logarithms of Gamma cancel: exp(-stirlerr and bd0 terms) /
    // sqrt(2 pi x a / n).
    double logWeight(double x) const {
      if (x == 0) return m_a * std::log1p(-m_p);
      const double n = m_a + x;
      return std::log(m_a / n) + stirlingError(n) - stirlingError(x) - stirlingError(m_a) - deviance(x, n * m_p) -
             deviance(m_a, n * (1 - m_p)) + 0.5 * std::log(n / (2 * Pi * x * m_a));
    }

    // log Gamma(z + 1) - ((z + 1/2) log z - z + log sqrt(2 pi)): Stirling's
    // series for z above 15, the difference itself below.
    static double stirlingError(double z) {
      if (z <= 15) {
        return boost::math::lgamma(z + 1, Policy()) - (z + 0.5) * std::log(z) + z - 0.5 * std::log(2 * Pi);
      }
      const double z2 = z * z;
      constexpr double S0 = 1.0 / 12, S1 = 1.0 / 360, S2 = 1.0 / 1260, S3 = 1.0 / 1680, S4 = 1.0 / 1188;
      if (z > 500) return (S0 - S1 / z2) / z;
      if (z > 80) return (S0 - (S1 - S2 / z2) / z2) / z;
      if (z > 35) return (S0 - (S1 - (S2 - S3 / z2) / z2) / z2) / z;
      return (S0 - (S1 - (S2 - (S3 - S4 / z2) / z2) / z2) / z2) / z;
    }

    // x log(x / m) + m - x, by its series where x is near m, where the
    // direct form would cancel.
    static double deviance(double x, double m) {
      if (std::fabs(x - m) < 0.1 * (x + m)) {
        const double v = (x - m) / (x + m);
        double sum = (x - m) * v;
        double term = 2 * x * v;
        const double v2 = v * v;
        for (int j = 1; j < 1000; ++j) {
          term *= v2;
          const double next = sum + term / (2 * j + 1);
          if (next == sum) break;
          sum = next;
        }
        return sum;
      }
      return x * std::log(x / m) + m - x;
    }

    double m_p;
    double m_a;
    double m_mode = 0;
    double m_first = 0;
    double m_last = 0;
  };

  // One j's share of the lower and of the upper tail, and the largest
  // factor I that any later j's lower share carries.
  struct Term {
    double lower = 0;
    double upper = 0;
    double factor = 0;
  };

  // The upper tail, from `lowerConstant` + sum of the lower shares when that
  // stays below 1/2 (one minus it), else from the sum of the upper shares,
  // whose terms then keep the relative digits of a small result. The lower
  // factors fall with j, so that sum stops as soon as they no longer matter;
  // the upper sum is only taken when the weights matter over few j. The
  // upper factors grow with j, so that a small tail's shares may peak above
  // the weights' range (a factor growing faster than its weight falls): the
  // upper sum goes on until its shares fall and no longer matter.
  template <typename TermOf>
  double tail(double lowerConstant, const TermOf& termOf) const {
    const Weights weights(m_rho, m_a);
    double below = lowerConstant;
    for (double j = weights.first(); j <= weights.last(); ++j) {
      const Term term = termOf(j, weights);
      below += term.lower;
      // Every later share is at most this factor times a weight, and the
      // weights sum to at most 1.
      if (below > 0 ? term.factor <= 1e-20 * below : term.factor < 1e-300) break;
    }
    if (below < 0.5) return 1 - below;
    double above = 0;
    double share = 0;
    for (double j = weights.first(); j <= weights.last(); ++j) {
      share = termOf(j, weights).upper;
      above += share;
    }
    for (double j = weights.last() + 1;; ++j) {
      const double next = termOf(j, weights).upper;
      above += next;
      if (!(next > share) && !(next > 1e-20 * above)) break;
      share = next;
    }
    return above;
  }

  double m_rho;
  std::int64_t m_n;
  double m_a;
  double m_b;
};

double approximatePower(double r, std::int64_t n, double alpha, Alternative alternative) {
  const auto nValue = static_cast<double>(n);
  const double zr = std::atanh(r) + r / (2 * (nValue - 1));
  // The critical r of the tables, from Student's t with n - 2 df: rc^2 =
  // t^2 / (t^2 + n - 2) is the point of the beta distribution of r^2 under
  // rho = 0 that the exact power takes too.
  const SampleCorrelation null(0.0, n);
  const SampleCorrelation::Critical rc =
      alternative == Alternative::twoSided ? null.twoSidedCritical(alpha) : null.oneSidedCritical(alpha);
  const double c = std::sqrt(rc.square);
  // atanh(c), from 1 - c^2 where c is near 1.
  const double magnitude = rc.square <= 0.5 ? std::atanh(c) : 0.5 * std::log((1 + c) * (1 + c) / rc.complement);
  const double critical = rc.negative ? -magnitude : magnitude;
  const double root = std::sqrt(nValue - 3);
  switch (alternative) {
    case Alternative::greater:
      return normalCdf((zr - critical) * root);
    case Alternative::less:
      return normalCdf((-zr - critical) * root);
    case Alternative::twoSided:
      break;
  }
  return normalCdf((zr - critical) * root) + normalCdf((-zr - critical) * root);
}

// The c with P(r > c) = tail when the true correlation is rho0: the upper
// critical value of the exact test of rho = rho0, found by TOMS 748 on the
// tail itself (it falls as c grows), from a bracket around Fisher's z's
// guess widened until it holds the root.
double upperCritical(double rho0, std::int64_t n, double tail) {
  const SampleCorrelation null(rho0, n);
  // In z; beyond the ends of r the tail is 1 or 0.
  const auto excess = [&](double z) {
    const double c = std::tanh(z);
    if (c <= -1) return 1 - tail;
    if (c >= 1) return -tail;
    return null.upperTail(SampleCorrelation::criticalAt(c)) - tail;
  };
  const double spread = 1 / std::sqrt(static_cast<double>(n) - 3);
  const double guess = std::atanh(rho0) - boost::math::quantile(StandardNormal, tail) * spread;
  // A bracket in z, widened on the side that misses.
  double low = guess - spread, high = guess + spread;
  double atLow = excess(low), atHigh = excess(high);
  for (int i = 0; atLow < 0 && i < 60; ++i) {
    high = low, atHigh = atLow;
    low -= spread * std::ldexp(1.0, i + 1);
    atLow = excess(low);
  }
  for (int i = 0; atHigh > 0 && i < 60; ++i) {
    low = high, atLow = atHigh;
    high += spread * std::ldexp(1.0, i + 1);
    atHigh = excess(high);
  }
  if (atLow == 0) return std::tanh(low);
  if (atHigh == 0) return std::tanh(high);
  std::uintmax_t iterations = 200;
  const auto [from, to] = boost::math::tools::toms748_solve(
      excess, low, high, atLow, atHigh, boost::math::tools::eps_tolerance<double>(), iterations, Policy());
  return std::tanh(from + (to - from) / 2);
}

// The power of the exact test of rho = rho0 (rho0 other than 0), whose
// rejection region has alpha (two-sided: alpha / 2 on each side) of the
// distribution of r at rho0 beyond its critical values. The lower tail is
// the upper one of -r, whose correlation is -rho.
class ExactTest {
 public:
  ExactTest(double rho0, std::int64_t n, double alpha, Alternative alternative) : m_n(n), m_alternative(alternative) {
    const double tail = alternative == Alternative::twoSided ? alpha / 2 : alpha;
    if (alternative != Alternative::less) m_upper = upperCritical(rho0, n, tail);
    if (alternative != Alternative::greater) m_lowerMirrored = upperCritical(-rho0, n, tail);
  }

  double power(double rho) const {
    double sum = 0;
    if (m_alternative != Alternative::less) {
      sum += SampleCorrelation(rho, m_n).upperTail(SampleCorrelation::criticalAt(m_upper));
    }
    if (m_alternative != Alternative::greater) {
      sum += SampleCorrelation(-rho, m_n).upperTail(SampleCorrelation::criticalAt(m_lowerMirrored));
    }
    return sum;
  }

 private:
  std::int64_t m_n;
  Alternative m_alternative;
  double m_upper = 0, m_lowerMirrored = 0;
};

// Fisher's z test of rho = rho0 other than 0, as `test --rho0` makes it:
// atanh r taken as normal with mean atanh rho and variance 1 / (n - 3).
double approximatePowerAgainst(double r, double rho0, std::int64_t n, double alpha, Alternative alternative) {
  const double shift = (std::atanh(r) - std::atanh(rho0)) * std::sqrt(static_cast<double>(n) - 3);
  switch (alternative) {
    case Alternative::greater:
      return normalCdf(shift + boost::math::quantile(StandardNormal, alpha));
    case Alternative::less:
      return normalCdf(-shift + boost::math::quantile(StandardNormal, alpha));
    case Alternative::twoSided:
      break;
  }
  const double q = boost::math::quantile(StandardNormal, alpha / 2);
  return normalCdf(shift + q) + normalCdf(-shift + q);
}

double exactPower(double r, std::int64_t n, double alpha, Alternative alternative) {
  switch (alternative) {
    case Alternative::greater: {
      const SampleCorrelation distribution(r, n);
      return distribution.upperTail(distribution.oneSidedCritical(alpha));
    }
    case Alternative::less: {
      const SampleCorrelation mirrored(-r, n);
      return mirrored.upperTail(mirrored.oneSidedCritical(alpha));
    }
    case Alternative::twoSided:
      break;
  }
  const SampleCorrelation distribution(r, n);
  return distribution.twoSidedTail(distribution.twoSidedCritical(alpha));
}

// The smallest n from 4 up to `largest` whose power reaches the target, the
// power growing with n: doubled until it reaches it, then the gap between
// the last n below and the first n at or above it halved.
template <typename PowerAt>
std::optional<std::int64_t> smallestReaching(const PowerAt& powerAt, double target, std::int64_t largest) {
  std::int64_t below = 3;
  std::int64_t reached = 4;
  while (powerAt(reached) < target) {
    if (reached >= largest) return std::nullopt;
    below = reached;
    reached = std::min(reached * 2, largest);
  }
  while (reached - below > 1) {
    const std::int64_t middle = below + (reached - below) / 2;
    (powerAt(middle) >= target ? reached : below) = middle;
  }
  return reached;
}

// The correlation nearest rho0 (on the side `side`, +1 or -1, up to the z
// `limit`, where the power is still defined) whose power is the target, the
// power rising from below it at rho0 as the correlation moves away: the root
// bracketed by steps that double, the first `spread` long, then found by
// TOMS 748. Nothing where the power at the limit still falls short.
template <typename PowerAt>
std::optional<double> nearestReaching(const PowerAt& powerAt, double rho0, double side, double spread, double limit,
                                      double target) {
  const auto excess = [&](double z) { return powerAt(std::tanh(z)) - target; };
  const auto within = [&](double z) { return side * z > side * limit ? limit : z; };
  const double z0 = std::atanh(rho0);
  double near = z0, atNear = powerAt(rho0) - target;
  double far = within(z0 + side * spread), atFar = excess(far);
  for (int i = 0; atFar < 0; ++i) {
    if (i == 60 || side * far >= side * limit) return std::nullopt;
    near = far, atNear = atFar;
    far = within(far + side * spread * std::ldexp(1.0, i + 1));
    atFar = excess(far);
  }
  if (atFar == 0) return std::tanh(far);
  std::uintmax_t iterations = 200;
  const auto [from, to] =
      side > 0 ? boost::math::tools::toms748_solve(excess, near, far, atNear, atFar,
                                                   boost::math::tools::eps_tolerance<double>(), iterations, Policy())
               : boost::math::tools::toms748_solve(excess, far, near, atFar, atNear,
                                                   boost::math::tools::eps_tolerance<double>(), iterations, Policy());
  return std::tanh(from + (to - from) / 2);
}

// The level at which the power (rising with alpha from 0 to 1) is the
// target: TOMS 748 over the whole of (0, 1), whose ends it never evaluates.
template <typename PowerAt>
double levelReaching(const PowerAt& powerAt, double target) {
  const auto excess = [&](double alpha) { return powerAt(alpha) - target; };
  std::uintmax_t iterations = 200;
  const auto [from, to] = boost::math::tools::toms748_solve(
      excess, 0.0, 1.0, -target, 1 - target, boost::math::tools::eps_tolerance<double>(), iterations, Policy());
  return from + (to - from) / 2;
}

// Beyond |z| = 19 tanh z is 1 in a double.
constexpr double FarthestZ = 19;

}  // namespace

double power(double r, std::int64_t n, double alpha, Alternative alternative, PowerMethod method, double rho0) {
  if (rho0 != 0) {
    return method == PowerMethod::exact ? ExactTest(rho0, n, alpha, alternative).power(r)
                                        : approximatePowerAgainst(r, rho0, n, alpha, alternative);
  }
  return method == PowerMethod::exact ? exactPower(r, n, alpha, alternative)
                                      : approximatePower(r, n, alpha, alternative);
}

std::optional<SampleSize> sampleSizeFor(double r, double target, double alpha, Alternative alternative,
                                        PowerMethod method, double rho0) {
  const auto powerAt = [&](std::int64_t n) { return power(r, n, alpha, alternative, method, rho0); };
  // Where r is rho0 or lies on the side the alternative does not look at,
  // the power is alpha or falls with n: the first n reaches the target, or none.
  if (rho0 != 0 && (r == rho0 || (alternative == Alternative::greater && r < rho0) ||
                    (alternative == Alternative::less && r > rho0))) {
    const double first = powerAt(4);
    if (first >= target) return SampleSize{4, first};
    return std::nullopt;
  }
  const std::optional<std::int64_t> reached = smallestReaching(powerAt, target, LargestSampleSizeSought);
  if (!reached) return std::nullopt;
  return SampleSize{*reached, powerAt(*reached)};
}

std::optional<Detectable> detectableCorrelations(std::int64_t n, double target, double alpha, Alternative alternative,
                                                 PowerMethod method, double rho0) {
  std::optional<ExactTest> exact;
  if (method == PowerMethod::exact && rho0 != 0) exact.emplace(rho0, n, alpha, alternative);
  const auto powerAt = [&](double rho) {
    return exact ? exact->power(rho) : power(rho, n, alpha, alternative, method, rho0);
  };
  if (powerAt(rho0) >= target) return std::nullopt;
  // The power rises as rho moves away from rho0 on a side the test looks
  // at: steps of a standard error of atanh r.
  const double spread = 1 / std::sqrt(static_cast<double>(n) - 3);
  Detectable result;
  if (alternative != Alternative::less) result.upper = nearestReaching(powerAt, rho0, 1, spread, FarthestZ, target);
  if (alternative != Alternative::greater) {
    result.lower = nearestReaching(powerAt, rho0, -1, spread, -FarthestZ, target);
  }
  if (!result.upper && !result.lower) return std::nullopt;
  return result;
}

double alphaFor(double r, std::int64_t n, double target, Alternative alternative, PowerMethod method, double rho0) {
  return levelReaching([&](double alpha) { return power(r, n, alpha, alternative, method, rho0); }, target);
}

double independentPower(double rho1, std::int64_t n1, double rho2, std::int64_t n2, double alpha,
                        Alternative alternative) {
  const double d = (std::atanh(rho1) - std::atanh(rho2)) /
                   std::sqrt(1 / (static_cast<double>(n1) - 3) + 1 / (static_cast<double>(n2) - 3));
  switch (alternative) {
    case Alternative::greater:
      return normalCdf(d + boost::math::quantile(StandardNormal, alpha));
    case Alternative::less:
      return normalCdf(-d + boost::math::quantile(StandardNormal, alpha));
    case Alternative::twoSided:
      break;
  }
  const double q = boost::math::quantile(StandardNormal, alpha / 2);
  return normalCdf(d + q) + normalCdf(-d + q);
}

std::optional<std::int64_t> secondSampleSize(std::int64_t n1, double ratio) {
  const double n2 = std::ceil(ratio * static_cast<double>(n1));
  // 2^63 and above are no int64.
  if (!(n2 < 9223372036854775808.0)) return std::nullopt;
  return std::max<std::int64_t>(4, static_cast<std::int64_t>(n2));
}

std::optional<TwoSampleSizes> independentSampleSizes(double rho1, double rho2, double ratio, double target,
                                                     double alpha, Alternative alternative) {
  const auto secondOf = [&](std::int64_t n1) { return *secondSampleSize(n1, ratio); };
  const auto powerAt = [&](std::int64_t n1) {
    return independentPower(rho1, n1, rho2, secondOf(n1), alpha, alternative);
  };
  // n2 stays within the largest n sought as n1 does, the ratio being at
  // most 1000.
  const std::optional<std::int64_t> reached = smallestReaching(powerAt, target, LargestSampleSizeSought / 1024);
  if (!reached) return std::nullopt;
  return TwoSampleSizes{*reached, secondOf(*reached), powerAt(*reached)};
}

std::optional<Detectable> independentDetectable(double rho1, std::int64_t n1, std::int64_t n2, double target,
                                                double alpha, Alternative alternative) {
  const auto powerAt = [&](double rho2) { return independentPower(rho1, n1, rho2, n2, alpha, alternative); };
  if (powerAt(rho1) >= target) return std::nullopt;
  // Steps of the standard error of the difference of the z's.
  const double spread = std::sqrt(1 / (static_cast<double>(n1) - 3) + 1 / (static_cast<double>(n2) - 3));
  // An answer that a double cannot tell from -1 or 1 is none.
  const auto inside = [](std::optional<double> rho2) { return rho2 && std::fabs(*rho2) < 1 ? rho2 : std::nullopt; };
  Detectable result;
  // Greater is rho1 > rho2: the test looks below rho1 then.
  if (alternative != Alternative::less) {
    result.lower = inside(nearestReaching(powerAt, rho1, -1, spread, -FarthestZ, target));
  }
  if (alternative != Alternative::greater) {
    result.upper = inside(nearestReaching(powerAt, rho1, 1, spread, FarthestZ, target));
  }
  return result;
}

double independentAlpha(double rho1, std::int64_t n1, double rho2, std::int64_t n2, double target,
                        Alternative alternative) {
  return levelReaching([&](double alpha) { return independentPower(rho1, n1, rho2, n2, alpha, alternative); }, target);
}

std::optional<double> dependentPower(FourVariables rho, bool shared, std::int64_t n, double alpha,
                                     Alternative alternative) {
  double second = 0, correlation = 0, pooledCorrelation = 0;
  if (shared) {
    if (!positiveDefinite<3>({rho.r12, rho.r13, rho.r23})) return std::nullopt;
    second = rho.r13;
    const double pooled = (rho.r12 + rho.r13) / 2;
    correlation = overlappingCorrelation(rho.r12, rho.r13, rho.r23);
    pooledCorrelation = overlappingCorrelation(pooled, pooled, rho.r23);
  } else {
    if (!positiveDefinite<4>({rho.r12, rho.r13, rho.r14, rho.r23, rho.r24, rho.r34})) return std::nullopt;
    second = rho.r34;
    FourVariables pooled = rho;
    pooled.r12 = pooled.r34 = (rho.r12 + rho.r34) / 2;
    correlation = nonOverlappingCorrelation(rho);
    pooledCorrelation = nonOverlappingCorrelation(pooled);
  }
  if (!(pooledCorrelation < 1) || !(correlation < 1)) return std::nullopt;
  const double d = (std::atanh(rho.r12) - std::atanh(second)) * std::sqrt(static_cast<double>(n) - 3) /
                   std::sqrt(2 - 2 * pooledCorrelation);
  const double spread = std::sqrt((1 - correlation) / (1 - pooledCorrelation));
  switch (alternative) {
    case Alternative::greater:
      return normalCdf((d + boost::math::quantile(StandardNormal, alpha)) / spread);
    case Alternative::less:
      return normalCdf((-d + boost::math::quantile(StandardNormal, alpha)) / spread);
    case Alternative::twoSided:
      break;
  }
  const double q = boost::math::quantile(StandardNormal, alpha / 2);
  return normalCdf((d + q) / spread) + normalCdf((-d + q) / spread);
}

std::optional<SampleSize> dependentSampleSize(FourVariables rho, bool shared, double target, double alpha,
                                              Alternative alternative) {
  if (!dependentPower(rho, shared, 4, alpha, alternative)) return std::nullopt;
  const auto powerAt = [&](std::int64_t n) { return *dependentPower(rho, shared, n, alpha, alternative); };
  const std::optional<std::int64_t> reached = smallestReaching(powerAt, target, LargestSampleSizeSought);
  if (!reached) return std::nullopt;
  return SampleSize{*reached, powerAt(*reached)};
}


std::optional<Detectable> dependentDetectable(FourVariables rho, bool shared, std::int64_t n, double target,
                                              double alpha, Alternative alternative) {
  double& varied = rho.r12;
  const double compared = shared ? rho.r13 : rho.r34;
  const auto powerOf = [&](double r12) {
    varied = r12;
    return dependentPower(rho, shared, n, alpha, alternative);
  };
  const std::optional<double> atNull = powerOf(compared);
  if (!atNull || *atNull >= target) return std::nullopt;
  // The correlations stay those of one population for r12 in an interval
  // around r13 (r34), positive definite matrices being a convex set: its
  // ends in z, by bisection on the same test of the matrix that the power
  // makes, at the very r12 the search takes (tanh z; r12 = +/-1, beyond
  // |z| = 19, never is one).
  const double z0 = std::atanh(compared);
  const auto lastPossible = [&](double side) {
    double possible = z0, impossible = side * FarthestZ;
    for (int i = 0; i < 100; ++i) {
      const double middle = possible + (impossible - possible) / 2;
      if (middle == possible || middle == impossible) break;
      (powerOf(std::tanh(middle)) ? possible : impossible) = middle;
    }
    return possible;
  };
  // Inside the interval every r12 has a power; none is 0 (short of any target).
  const auto powerAt = [&](double r12) { return powerOf(r12).value_or(0); };
  const double spread = 1 / std::sqrt(static_cast<double>(n) - 3);
  Detectable result;
  if (alternative != Alternative::less) {
    result.upper = nearestReaching(powerAt, compared, 1, spread, lastPossible(1), target);
  }
  if (alternative != Alternative::greater) {
    result.lower = nearestReaching(powerAt, compared, -1, spread, lastPossible(-1), target);
  }
  return result;
}

std::optional<double> dependentAlpha(FourVariables rho, bool shared, std::int64_t n, double target,
                                     Alternative alternative) {
  if (!dependentPower(rho, shared, n, 0.05, alternative)) return std::nullopt;
  return levelReaching([&](double alpha) { return *dependentPower(rho, shared, n, alpha, alternative); }, target);
}

}  // namespace statistics
