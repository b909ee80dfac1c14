#include "cli/statistics.h"

#include <algorithm>
#include <array>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>

namespace cli {

namespace {

const boost::math::normal StandardNormal;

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

Comparison compareCorrelations(Sample first, Sample second) {
  const double variance = 1.0 / static_cast<double>(first.n - 3) + 1.0 / static_cast<double>(second.n - 3);
  const double z = (std::atanh(first.r) - std::atanh(second.r)) / std::sqrt(variance);
  return {z, twoSidedP(z)};
}

void FixedEffectSums::add(Sample sample) {
  const auto weight = static_cast<double>(sample.n - 3);
  m_weightedSum += weight * std::atanh(sample.r);
  m_totalWeight += weight;
  m_totalN += sample.n;
}

Average FixedEffectSums::result(double level) const {
  const double meanZ = m_weightedSum / m_totalWeight;
  return {std::tanh(meanZ), intervalAround(meanZ, 1.0 / std::sqrt(m_totalWeight), level), m_totalN};
}

Average fixedEffectAverage(const std::vector<Sample>& samples, double level) {
  FixedEffectSums sums;
  for (const Sample& sample : samples) sums.add(sample);
  return sums.result(level);
}

RandomEffectsAverage randomEffectsAverage(const std::vector<Sample>& samples, double level) {
  double sumW = 0, sumWY = 0;
  std::int64_t totalN = 0;
  for (const Sample& sample : samples) {
    const auto w = static_cast<double>(sample.n - 3);
    sumW += w;
    sumWY += w * std::atanh(sample.r);
    totalN += sample.n;
  }
  const double fixedMean = sumWY / sumW;
  // Q from the deviations, not from sum w y^2 - (sum w y)^2 / sum w, which
  // cancels when the z lie close together.
  double q = 0;
  for (const Sample& sample : samples) {
    const double deviation = std::atanh(sample.r) - fixedMean;
    q += static_cast<double>(sample.n - 3) * deviation * deviation;
  }
  const auto df = static_cast<std::int64_t>(samples.size()) - 1;
  const auto dfValue = static_cast<double>(df);
  // sum w - sum w^2 / sum w, as the sum of w_i times the weight of the
  // others over sum w: the difference cancels when one weight outweighs the
  // rest by far, and then tau^2 would come out infinite.
  std::vector<double> before(samples.size() + 1, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) before[i + 1] = before[i] + static_cast<double>(samples[i].n - 3);
  double c = 0;
  double after = 0;
  for (std::size_t i = samples.size(); i-- > 0;) {
    const auto w = static_cast<double>(samples[i].n - 3);
    c += w * (before[i] + after) / sumW;
    after += w;
  }
  const double tauSquared = std::max(0.0, (q - dfValue) / c);

  double sumStar = 0, sumStarY = 0;
  for (const Sample& sample : samples) {
    const double wStar = 1.0 / (1.0 / static_cast<double>(sample.n - 3) + tauSquared);
    sumStar += wStar;
    sumStarY += wStar * std::atanh(sample.r);
  }
  const double meanZ = sumStarY / sumStar;

  RandomEffectsAverage result;
  result.average = {std::tanh(meanZ), intervalAround(meanZ, 1.0 / std::sqrt(sumStar), level), totalN};
  result.q = q;
  result.df = df;
  result.p = boost::math::cdf(boost::math::complement(boost::math::chi_squared(dfValue), q));
  result.iSquared = q > dfValue ? (q - dfValue) / q * 100.0 : 0.0;
  result.tauSquared = tauSquared;
  return result;
}

double tailP(double statistic, double df, Alternative alternative) {
  if (df == 0) return tailOf(StandardNormal, statistic, alternative);
  return tailOf(boost::math::students_t(df), statistic, alternative);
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

double power(double r, std::int64_t n, double alpha) {
  const auto nValue = static_cast<double>(n);
  const double zr = std::atanh(r) + r / (2 * (nValue - 1));
  const double t = boost::math::quantile(boost::math::complement(boost::math::students_t(nValue - 2), alpha / 2));
  const double rc = std::sqrt(t * t / (t * t + nValue - 2));
  const double root = std::sqrt(nValue - 3);
  const double critical = std::atanh(rc);
  return boost::math::cdf(StandardNormal, (zr - critical) * root) +
         boost::math::cdf(StandardNormal, (-zr - critical) * root);
}

std::optional<SampleSize> sampleSizeFor(double r, double target, double alpha) {
  // The power grows with n; double n until it reaches the target, then halve
  // the gap between the last n below and the first n at or above it.
  std::int64_t below = 3;
  std::int64_t reached = 4;
  while (power(r, reached, alpha) < target) {
    if (reached >= LargestSampleSizeSought) return std::nullopt;
    below = reached;
    reached = std::min(reached * 2, LargestSampleSizeSought);
  }
  while (reached - below > 1) {
    const std::int64_t middle = below + (reached - below) / 2;
    (power(r, middle, alpha) >= target ? reached : below) = middle;
  }
  return SampleSize{reached, power(r, reached, alpha)};
}

}  // namespace cli
