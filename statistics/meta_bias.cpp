#include "statistics/meta_bias.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <limits>
#include <numeric>

#include "statistics/correlation_methods.h"

namespace statistics {

namespace {

using Policy = boost::math::policies::policy<boost::math::policies::promote_float<false>>;

// The weighted sums of a fit with weights w: of w, w x, w x^2 (the matrix
// X'WX), and of the weighted y.
struct Sums {
  double s0 = 0, s1 = 0, s2 = 0;  // sum w, sum w x, sum w x^2
  double t0 = 0, t1 = 0;          // sum w y, sum w x y
};

// The coefficients and their covariances, (X'WX)^-1 and (X'WX)^-1 X'Wy.
struct Solved {
  double b0 = 0, b1 = 0, v00 = 0, v01 = 0, v11 = 0;
};

Solved solve(const Sums& s, int p) {
  if (p == 1) return {s.t0 / s.s0, 0, 1 / s.s0, 0, 0};
  const double det = s.s0 * s.s2 - s.s1 * s.s1;
  Solved solved;
  solved.v00 = s.s2 / det;
  solved.v01 = -s.s1 / det;
  solved.v11 = s.s0 / det;
  solved.b0 = solved.v00 * s.t0 + solved.v01 * s.t1;
  solved.b1 = solved.v01 * s.t0 + solved.v11 * s.t1;
  return solved;
}

// tr((X'WX)^-1 M) for a symmetric M = [m00 m01; m01 m11].
double traceWith(const Solved& inverse, int p, double m00, double m01, double m11) {
  if (p == 1) return inverse.v00 * m00;
  return inverse.v00 * m00 + 2 * inverse.v01 * m01 + inverse.v11 * m11;
}

// What the REML score and the DerSimonian-Laird estimator need of a fit at
// tau^2: the residuals' weighted sums and the traces of P = W - WX(X'WX)^-1X'W.
struct AtTau {
  Sums sums;
  Solved solved;
  double weightedResidualSquares = 0;  // sum w e^2
  double scoreSquares = 0;             // y'PPy = sum (w e)^2
  double traceP = 0;
  double tracePP = 0;
};

AtTau atTau(std::span<const double> y, std::span<const double> v, std::span<const double> x, int p, double tau2) {
  AtTau at;
  double w2 = 0, w2x = 0, w2xx = 0, w3 = 0, w3x = 0, w3xx = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double w = 1 / (v[i] + tau2);
    const double xi = p == 2 ? x[i] : 0.0;
    at.sums.s0 += w;
    at.sums.s1 += w * xi;
    at.sums.s2 += w * xi * xi;
    at.sums.t0 += w * y[i];
    at.sums.t1 += w * xi * y[i];
    w2 += w * w;
    w2x += w * w * xi;
    w2xx += w * w * xi * xi;
    w3 += w * w * w;
    w3x += w * w * w * xi;
    w3xx += w * w * w * xi * xi;
  }
  at.solved = solve(at.sums, p);
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double w = 1 / (v[i] + tau2);
    const double e = y[i] - at.solved.b0 - (p == 2 ? at.solved.b1 * x[i] : 0.0);
    at.weightedResidualSquares += w * e * e;
    at.scoreSquares += w * e * w * e;
  }
  // tr P = sum w - tr(A^-1 B), tr PP = sum w^2 - 2 tr(A^-1 C) + tr((A^-1 B)^2),
  // A = X'WX, B = X'W^2X, C = X'W^3X.
  const double ab = traceWith(at.solved, p, w2, w2x, w2xx);
  at.traceP = at.sums.s0 - ab;
  double abab = ab * ab;
  if (p == 2) {
    const Solved& a = at.solved;
    const double m00 = a.v00 * w2 + a.v01 * w2x, m01 = a.v00 * w2x + a.v01 * w2xx;
    const double m10 = a.v01 * w2 + a.v11 * w2x, m11 = a.v01 * w2x + a.v11 * w2xx;
    abab = m00 * m00 + 2 * m01 * m10 + m11 * m11;
  }
  at.tracePP = w2 - 2 * traceWith(at.solved, p, w3, w3x, w3xx) + abab;
  return at;
}

// The REML tau^2 by Fisher scoring, tau^2 += (y'PPy - tr P) / tr PP, from
// the DerSimonian-Laird value; a step that would leave 0 is halved.
double remlTauSquared(std::span<const double> y, std::span<const double> v, std::span<const double> x, int p,
                      double start) {
  double tau2 = std::max(0.0, start);
  for (int iteration = 0; iteration < 1000; ++iteration) {
    const AtTau at = atTau(y, v, x, p, tau2);
    double change = (at.scoreSquares - at.traceP) / at.tracePP;
    while (tau2 + change < 0 && std::fabs(change) > 1e-300) change /= 2;
    const double next = tau2 + change;
    if (next <= 0 && tau2 <= 0) return 0.0;
    const bool settled = std::fabs(next - tau2) <= 4 * std::numeric_limits<double>::epsilon() * next;
    tau2 = next;
    if (settled) break;
  }
  return tau2;
}

}  // namespace

Effects effectsOf(std::span<const Sample> samples) {
  Effects effects;
  for (const Sample& sample : samples) {
    effects.y.push_back(std::atanh(sample.r));
    effects.v.push_back(1.0 / static_cast<double>(sample.n - 3));
  }
  return effects;
}

MetaFit fitMetaModel(std::span<const double> y, std::span<const double> v, std::span<const double> x,
                     AverageMethod method) {
  const int p = x.empty() ? 1 : 2;
  const AtTau fixed = atTau(y, v, x, p, 0.0);
  MetaFit fit;
  fit.k = static_cast<std::int64_t>(y.size());
  fit.p = p;
  fit.qe = fixed.weightedResidualSquares;
  double tau2 = 0;
  if (method != AverageMethod::fixed) {
    tau2 = std::max(0.0, (fit.qe - static_cast<double>(fit.k - p)) / fixed.traceP);
    if (method == AverageMethod::reml) tau2 = remlTauSquared(y, v, x, p, tau2);
  }
  const AtTau at = tau2 == 0 ? fixed : atTau(y, v, x, p, tau2);
  fit.tauSquared = tau2;
  fit.b0 = at.solved.b0;
  fit.b1 = at.solved.b1;
  fit.v00 = at.solved.v00;
  fit.v01 = at.solved.v01;
  fit.v11 = at.solved.v11;
  fit.sumWeights = at.sums.s0;
  return fit;
}

std::vector<Influence> influenceOf(const Effects& effects, AverageMethod method) {
  const std::size_t k = effects.y.size();
  const MetaFit full = fitMetaModel(effects.y, effects.v, {}, method);
  const auto kValue = static_cast<double>(k);
  const boost::math::chi_squared_distribution<double, Policy> chiSquare(1.0);
  std::vector<Influence> result;
  std::vector<double> y, v;
  for (std::size_t i = 0; i < k; ++i) {
    y.assign(effects.y.begin(), effects.y.end());
    v.assign(effects.v.begin(), effects.v.end());
    y.erase(y.begin() + static_cast<std::ptrdiff_t>(i));
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    const MetaFit without = fitMetaModel(y, v, {}, method);
    Influence each;
    const double change = full.b0 - without.b0;
    each.rstudent = (effects.y[i] - without.b0) / std::sqrt(effects.v[i] + without.tauSquared + without.v00);
    each.hat = 1 / (effects.v[i] + full.tauSquared) / full.sumWeights;
    each.weight = 100 * each.hat;
    each.dffits = change / std::sqrt(each.hat * (without.tauSquared + effects.v[i]));
    each.cooksDistance = change * change / full.v00;
    each.covarianceRatio = without.v00 / full.v00;
    each.tauSquaredDeleted = without.tauSquared;
    each.qeDeleted = without.qe;
    double weights = 0;
    for (const double vi : effects.v) weights += 1 / (vi + without.tauSquared);
    each.dfbetas = change * std::sqrt(weights);
    each.influential = std::fabs(each.dffits) > 3 * std::sqrt(1 / (kValue - 1)) ||
                       boost::math::cdf(chiSquare, each.cooksDistance) > 0.5 || each.hat > 3 / kValue ||
                       std::fabs(each.dfbetas) > 1;
    result.push_back(each);
  }
  return result;
}

namespace {

std::vector<double> standardErrors(const Effects& effects) {
  std::vector<double> se;
  for (const double v : effects.v) se.push_back(std::sqrt(v));
  return se;
}

}  // namespace

EggerTest eggerTest(const Effects& effects, AverageMethod method) {
  const MetaFit fit = fitMetaModel(effects.y, effects.v, standardErrors(effects), method);
  EggerTest test;
  test.slope = fit.b1;
  test.z = fit.b1 / std::sqrt(fit.v11);
  test.p = twoSidedP(test.z);
  test.limit = fit.b0;
  test.limitSe = std::sqrt(fit.v00);
  return test;
}

RankTest rankTest(const Effects& effects) {
  const MetaFit fixed = fitMetaModel(effects.y, effects.v, {}, AverageMethod::fixed);
  std::vector<double> standardized;
  for (std::size_t i = 0; i < effects.y.size(); ++i) {
    standardized.push_back((effects.y[i] - fixed.b0) / std::sqrt(effects.v[i] - fixed.v00));
  }
  const Kendall kendallTau = kendall(standardized, effects.v);
  const auto k = static_cast<std::int64_t>(effects.y.size());
  RankTest test;
  test.tau = kendallTau.tau;
  test.exact = !kendallTau.ties && k <= RankExactUpTo;
  test.p = test.exact ? kendallExactP(k, kendallTau.concordant, Alternative::twoSided) : twoSidedP(kendallTau.z);
  return test;
}

TrimAndFill trimAndFill(const Effects& effects, AverageMethod method) {
  TrimAndFill result;
  // Left also where the slope is not defined (every study of one N).
  result.left = !(eggerTest(effects, method).slope < 0);
  // On the left side as it is; the right mirrored, so that the missing
  // studies are always below and the largest y the ones trimmed.
  const double sign = result.left ? 1.0 : -1.0;
  const std::size_t k = effects.y.size();
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sign * effects.y[a] < sign * effects.y[b]; });
  std::vector<double> y(k), v(k);
  for (std::size_t i = 0; i < k; ++i) {
    y[i] = sign * effects.y[order[i]];
    v[i] = effects.v[order[i]];
  }
  const auto kValue = static_cast<double>(k);
  std::size_t k0 = 0;
  double estimate = 0, raw = 0;
  for (int iteration = 0; iteration <= 100; ++iteration) {
    const std::span<const double> kept(y.data(), k - k0), keptV(v.data(), k - k0);
    estimate = fitMetaModel(kept, keptV, {}, method).b0;
    std::vector<double> distance(k);
    for (std::size_t i = 0; i < k; ++i) distance[i] = std::fabs(y[i] - estimate);
    const std::vector<double> ranks = midRanks(distance);
    double above = 0;
    for (std::size_t i = 0; i < k; ++i) {
      if (y[i] - estimate > 0) above += ranks[i];
    }
    raw = (4 * above - kValue * (kValue + 1)) / (2 * kValue - 1);
    const auto next = static_cast<std::size_t>(std::max(0.0, std::round(raw)));
    if (next == k0) break;
    // Never all of them: a fit needs what is left.
    k0 = std::min(next, k - 2);
  }
  result.k0 = static_cast<std::int64_t>(k0);
  // Duval and Tweedie's (2000) variance of L0 with the estimate as it came.
  const double n = kValue, m = raw;
  result.k0Se = std::sqrt(16 *
                          (n * (n + 1) * (2 * n + 1) + 10 * m * m * m + 27 * m * m + 17 * m - 18 * n * m * m -
                           18 * n * m + 6 * n * n * m) /
                          24) /
                (2 * n - 1);
  std::vector<double> allY = effects.y, allV = effects.v;
  for (std::size_t i = k - k0; i < k; ++i) {
    const double mirrored = sign * (2 * estimate - y[i]);
    result.filled.y.push_back(mirrored);
    result.filled.v.push_back(v[i]);
    allY.push_back(mirrored);
    allV.push_back(v[i]);
  }
  result.fit = fitMetaModel(allY, allV, {}, method);
  return result;
}

}  // namespace statistics
