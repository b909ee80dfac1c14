#include "cli/statistics.h"

#include <boost/math/distributions/normal.hpp>
#include <cmath>

namespace cli {

namespace {

const boost::math::normal StandardNormal;

Interval intervalAround(double z, double standardError, double level) {
  const double halfWidth = twoSidedQuantile(level) * standardError;
  return {std::tanh(z - halfWidth), std::tanh(z + halfWidth)};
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

Average fixedEffectAverage(const std::vector<Sample>& samples, double level) {
  double weightedSum = 0;
  double totalWeight = 0;
  std::int64_t totalN = 0;
  for (const Sample& sample : samples) {
    const auto weight = static_cast<double>(sample.n - 3);
    weightedSum += weight * std::atanh(sample.r);
    totalWeight += weight;
    totalN += sample.n;
  }
  const double meanZ = weightedSum / totalWeight;
  return {std::tanh(meanZ), intervalAround(meanZ, 1.0 / std::sqrt(totalWeight), level), totalN};
}

}  // namespace cli
