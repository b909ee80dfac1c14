/*
 * Turns correlation samples into Fisher's z effects and runs influence and small-study diagnostics
 * on them. Every diagnostic goes through fitOnePredictor, which wraps the meta-analytic model with
 * an intercept and at most one predictor. influenceOf refits with each study left out in turn.
 * eggerTest regresses y on its standard error, and rankTest correlates standardized deviations
 * with v. trimAndFill iterates the L0 estimator over a sorted, possibly mirrored copy, then refits
 * with the filled studies added. Each function expects y and v of equal length.
 */
#include "statistics/meta_bias.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <limits>
#include <numeric>

#include "statistics/correlation_methods.h"
#include "statistics/meta_model.h"

namespace statistics {

namespace {

using Policy = boost::math::policies::policy<boost::math::policies::promote_float<false>>;

}  // namespace

Effects effectsOf(std::span<const Sample> samples) {
  Effects effects;
  for (const Sample& sample : samples) {
    effects.y.push_back(std::atanh(sample.r));
    // The sampling variance of z is positive and finite only for n above 3.
    effects.v.push_back(1.0 / static_cast<double>(sample.n - 3));
  }
  return effects;
}

OnePredictorFit fitOnePredictor(std::span<const double> y, std::span<const double> v, std::span<const double> x,
                                AverageMethod method) {
  MetaData data;
  data.y.assign(y.begin(), y.end());
  data.v.assign(v.begin(), v.end());
  if (!x.empty()) {
    data.p = 2;
    // The design is row-major, and each study gives the row [1, x].
    for (const double each : x) {
      data.x.push_back(1);
      data.x.push_back(each);
    }
  }
  // Fixed and DerSimonian-Laird map to their own estimators; any other AverageMethod falls to
  // REML.
  const Tau2Method tau2 = method == AverageMethod::fixed              ? Tau2Method::fixed
                          : method == AverageMethod::dersimonianLaird ? Tau2Method::dersimonianLaird
                                                                      : Tau2Method::restrictedMaximumLikelihood;
  OnePredictorFit fit;
  fit.k = static_cast<std::int64_t>(y.size());
  fit.p = static_cast<int>(data.p);
  const MetaOutcome outcome = fitMetaModel(data, tau2, MetaTest::z, 0.95);
  if (!outcome.fit) {
    // No fit (a predictor without variance): nothing it gives is a number.
    const double none = std::numeric_limits<double>::quiet_NaN();
    fit.b0 = fit.b1 = fit.v00 = fit.v01 = fit.v11 = fit.tauSquared = fit.qe = fit.sumWeights = none;
    return fit;
  }
  const MetaFit& model = *outcome.fit;
  // The covariance is row-major p by p: [0] is var b0, [1] is cov b0 b1 and [3] is var b1. With no
  // predictor, b1, v01 and v11 keep their zero defaults.
  fit.b0 = model.coefficients[0].estimate;
  fit.v00 = model.covariance[0];
  if (data.p == 2) {
    fit.b1 = model.coefficients[1].estimate;
    fit.v01 = model.covariance[1];
    fit.v11 = model.covariance[3];
  }
  fit.tauSquared = model.tau2;
  fit.qe = model.qe;
  // These are the random-effects weights at the fitted tau^2; influenceOf divides by this sum for
  // each study's hat.
  for (const double each : v) fit.sumWeights += 1 / (each + model.tau2);
  return fit;
}

std::vector<Influence> influenceOf(const Effects& effects, AverageMethod method) {
  const std::size_t k = effects.y.size();
  // The full fit is made once. Each pass of the loop then refits on fresh copies with study i
  // erased, so k studies cost k + 1 fits.
  const OnePredictorFit full = fitOnePredictor(effects.y, effects.v, {}, method);
  const auto kValue = static_cast<double>(k);
  const boost::math::chi_squared_distribution<double, Policy> chiSquare(1.0);
  std::vector<Influence> result;
  std::vector<double> y, v;
  for (std::size_t i = 0; i < k; ++i) {
    y.assign(effects.y.begin(), effects.y.end());
    v.assign(effects.v.begin(), effects.v.end());
    y.erase(y.begin() + static_cast<std::ptrdiff_t>(i));
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    const OnePredictorFit without = fitOnePredictor(y, v, {}, method);
    Influence each;
    const double change = full.b0 - without.b0;
    // The deleted fit supplies the mean, tau^2 and se^2. For example, y = 0.5, mean without 0.3, v
    // = 0.04, tau^2 = 0 and v00 = 0.01 give 0.2 / sqrt(0.05) ≈ 0.89.
    each.rstudent = (effects.y[i] - without.b0) / std::sqrt(effects.v[i] + without.tauSquared + without.v00);
    each.hat = 1 / (effects.v[i] + full.tauSquared) / full.sumWeights;
    each.weight = 100 * each.hat;
    each.dffits = change / std::sqrt(each.hat * (without.tauSquared + effects.v[i]));
    each.cooksDistance = change * change / full.v00;
    each.covarianceRatio = without.v00 / full.v00;
    each.tauSquaredDeleted = without.tauSquared;
    each.qeDeleted = without.qe;
    double weights = 0;
    // The deleted tau^2 is used, but summed over all k studies, the left-out one included.
    for (const double vi : effects.v) weights += 1 / (vi + without.tauSquared);
    each.dfbetas = change * std::sqrt(weights);
    // The chi-square(1) cdf above 0.5 places Cook's distance beyond that distribution's median.
    // With k = 3 the hat cut-off is 1, which a share of positive weights cannot exceed.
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
  // The standard errors are the predictor: b1 is Egger's slope, and b0 is the estimate at a
  // standard error of 0.
  const OnePredictorFit fit = fitOnePredictor(effects.y, effects.v, standardErrors(effects), method);
  EggerTest test;
  test.slope = fit.b1;
  test.z = fit.b1 / std::sqrt(fit.v11);
  test.p = twoSidedP(test.z);
  test.limit = fit.b0;
  test.limitSe = std::sqrt(fit.v00);
  return test;
}

RankTest rankTest(const Effects& effects) {
  const OnePredictorFit fixed = fitOnePredictor(effects.y, effects.v, {}, AverageMethod::fixed);
  std::vector<double> standardized;
  for (std::size_t i = 0; i < effects.y.size(); ++i) {
    // v - v00 is the variance of a deviation from the fixed mean. With positive v and two or more
    // studies, v00 = 1 / sum w is below each v.
    standardized.push_back((effects.y[i] - fixed.b0) / std::sqrt(effects.v[i] - fixed.v00));
  }
  const Kendall kendallTau = kendall(standardized, effects.v);
  const auto k = static_cast<std::int64_t>(effects.y.size());
  RankTest test;
  test.tau = kendallTau.tau;
  test.exact = !kendallTau.ties && k <= RankExactUpTo;
  // The exact p is used only without ties and up to RankExactUpTo studies; otherwise the normal z
  // is used.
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
  // The sort runs ascending on sign * y, so the studies to trim sit at the end, and ties keep
  // their input order.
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
  // There are at most 101 fits. The loop stops once the rounded L0 repeats k0; otherwise the last
  // k0 stands.
  for (int iteration = 0; iteration <= 100; ++iteration) {
    const std::span<const double> kept(y.data(), k - k0), keptV(v.data(), k - k0);
    // The mean is taken of the k - k0 smallest studies only.
    estimate = fitOnePredictor(kept, keptV, {}, method).b0;
    std::vector<double> distance(k);
    // Distances and ranks cover all k studies, the trimmed ones included.
    for (std::size_t i = 0; i < k; ++i) distance[i] = std::fabs(y[i] - estimate);
    const std::vector<double> ranks = midRanks(distance);
    double above = 0;
    for (std::size_t i = 0; i < k; ++i) {
      if (y[i] - estimate > 0) above += ranks[i];
    }
    // L0 = (4 T - k(k + 1)) / (2k - 1), with T the rank sum above the mean. For example, k = 10
    // and T = 40 give 50 / 19 ≈ 2.63, which rounds to 3.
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
    // Each trimmed study is reflected about the estimate on the sorted scale, then sign returns it
    // to the original direction. For example, an estimate of 0.2 and y of 0.5 give -0.1 on the
    // left side.
    const double mirrored = sign * (2 * estimate - y[i]);
    result.filled.y.push_back(mirrored);
    result.filled.v.push_back(v[i]);
    allY.push_back(mirrored);
    allV.push_back(v[i]);
  }
  // The refit covers the k original studies in their original sign, plus the k0 filled ones.
  result.fit = fitOnePredictor(allY, allV, {}, method);
  return result;
}

}  // namespace statistics
