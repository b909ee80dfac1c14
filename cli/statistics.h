#pragma once

#include <cstdint>
#include <vector>

// What is done with Fisher's z after converting: a confidence interval for a
// correlation, the test of two independent correlations and the fixed-effect
// average of several. All work through z = atanh(r), whose sampling
// distribution is close to normal with variance 1 / (N - 3). The normal
// distribution comes from Boost.Math, so tail probabilities keep their digits.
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

// The fixed-effect average of one or more samples: the z of each weighted by
// n - 3, the interval from the standard error 1 / sqrt(sum of (n - 3)). The
// caller keeps the sum of the n within std::int64_t.
Average fixedEffectAverage(const std::vector<Sample>& samples, double level);

}  // namespace cli
