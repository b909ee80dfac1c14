#include "statistics/meta_model.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "statistics/apa.h"

namespace statistics {

namespace {

using Policy = boost::math::policies::policy<boost::math::policies::promote_float<false>>;

// A column whose part not explained by the columns before it is below this
// share of its own weighted sum of squares is taken as their combination.
constexpr double Collinear = 1e-10;

// The inverse of a symmetric positive definite matrix (n by n, row by row)
// through its Cholesky factor; nothing where a pivot shows a column to be a
// combination of the others.
std::optional<std::vector<double>> inverseOf(const std::vector<double>& a, std::size_t n) {
  std::vector<double> l(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t m = 0; m < j; ++m) d -= l[j * n + m] * l[j * n + m];
    if (!(d > Collinear * a[j * n + j])) return std::nullopt;
    l[j * n + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (std::size_t m = 0; m < j; ++m) s -= l[i * n + m] * l[j * n + m];
      l[i * n + j] = s / l[j * n + j];
    }
  }
  // L^-1, lower triangular, then (L^-1)' L^-1.
  std::vector<double> li(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    li[j * n + j] = 1.0 / l[j * n + j];
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = 0;
      for (std::size_t m = j; m < i; ++m) s -= l[i * n + m] * li[m * n + j];
      li[i * n + j] = s / l[i * n + i];
    }
  }
  std::vector<double> inverse(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = 0;
      for (std::size_t m = i; m < n; ++m) s += li[m * n + i] * li[m * n + j];
      inverse[i * n + j] = inverse[j * n + i] = s;
    }
  }
  return inverse;
}

// The weighted least-squares fit of y on X with the weights w, and the sums
// the estimators of tau^2 take from it (P = W - W X (X'WX)^-1 X'W).
struct Solved {
  std::vector<double> b;
  std::vector<double> inverse;  // (X'WX)^-1
  double sumW = 0;
  double sumW2 = 0;
  double q = 0;     // y'Py = sum w e^2
  double yPPy = 0;  // sum w^2 e^2
  double trP = 0;   // with traces only
  double trPP = 0;
  std::vector<double> residuals;  // with residuals only
};

template <typename Weight>
std::optional<Solved> solve(const MetaData& data, Weight weight, bool traces, bool residuals = false) {
  const std::size_t k = data.k(), p = data.p;
  std::vector<double> a(p * p, 0.0), c(p, 0.0), row(p);
  Solved s;
  for (std::size_t i = 0; i < k; ++i) {
    const double w = weight(i);
    for (std::size_t j = 0; j < p; ++j) row[j] = data.at(i, j);
    for (std::size_t j = 0; j < p; ++j) {
      c[j] += w * row[j] * data.y[i];
      for (std::size_t m = 0; m <= j; ++m) a[j * p + m] += w * row[j] * row[m];
    }
    s.sumW += w;
    s.sumW2 += w * w;
  }
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t m = 0; m < j; ++m) a[m * p + j] = a[j * p + m];
  }
  std::optional<std::vector<double>> inverse = inverseOf(a, p);
  if (!inverse) return std::nullopt;
  s.inverse = std::move(*inverse);
  s.b.assign(p, 0.0);
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t m = 0; m < p; ++m) s.b[j] += s.inverse[j * p + m] * c[m];
  }
  std::vector<double> b2, b3;
  if (traces) {
    b2.assign(p * p, 0.0);
    b3.assign(p * p, 0.0);
  }
  if (residuals) s.residuals.resize(k);
  for (std::size_t i = 0; i < k; ++i) {
    const double w = weight(i);
    double fitted = 0;
    for (std::size_t j = 0; j < p; ++j) fitted += data.at(i, j) * s.b[j];
    const double e = data.y[i] - fitted;
    if (residuals) s.residuals[i] = e;
    s.q += w * e * e;
    s.yPPy += w * w * e * e;
    if (traces) {
      for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t m = 0; m < p; ++m) {
          const double xx = data.at(i, j) * data.at(i, m);
          b2[j * p + m] += w * w * xx;
          b3[j * p + m] += w * w * w * xx;
        }
      }
    }
  }
  if (traces) {
    // tr(P) = sum w - tr(A^-1 X'W^2X); tr(PP) = sum w^2 - 2 tr(A^-1 X'W^3X)
    // + tr((A^-1 X'W^2X)^2).
    std::vector<double> m2(p * p, 0.0);
    double t2 = 0, t3 = 0;
    for (std::size_t i = 0; i < p; ++i) {
      for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t m = 0; m < p; ++m) m2[i * p + j] += s.inverse[i * p + m] * b2[m * p + j];
        t3 += s.inverse[i * p + j] * b3[j * p + i];
      }
    }
    for (std::size_t i = 0; i < p; ++i) t2 += m2[i * p + i];
    double t22 = 0;
    for (std::size_t i = 0; i < p; ++i) {
      for (std::size_t j = 0; j < p; ++j) t22 += m2[i * p + j] * m2[j * p + i];
    }
    s.trP = s.sumW - t2;
    s.trPP = s.sumW2 - 2 * t3 + t22;
  }
  return s;
}

std::optional<Solved> solveAt(const MetaData& data, double tau2, bool traces, bool residuals = false) {
  return solve(
      data, [&](std::size_t i) { return 1.0 / (data.v[i] + tau2); }, traces, residuals);
}

// Two ends of a bracket that agree to the last bits (the same stop as
// Boost's eps_tolerance, without its float arithmetic from the C library).
struct LastBits {
  bool operator()(double a, double b) const {
    return std::fabs(a - b) <= 4 * std::numeric_limits<double>::epsilon() * std::fmin(std::fabs(a), std::fabs(b));
  }
};

// The root above 0 of a function that falls, from a value above 0 at 0:
// a bracket by doubling, then TOMS 748 to the last bits.
template <typename Function>
std::optional<double> fallingRoot(Function f, double guess) {
  double low = 0, high = std::max(guess, 1e-4);
  const double fLow = f(low);
  if (!(fLow > 0)) return std::nullopt;
  double fHigh = f(high);
  for (int doubling = 0; fHigh > 0; ++doubling) {
    if (doubling == 200 || !std::isfinite(fHigh)) return std::nullopt;
    low = high;
    high *= 2;
    fHigh = f(high);
  }
  if (fHigh == 0) return high;
  std::uintmax_t iterations = 300;
  const auto [a, b] = boost::math::tools::toms748_solve(f, low, high, low == 0 ? fLow : f(low), fHigh, LastBits(),
                                                        iterations, Policy());
  return a + (b - a) / 2;
}

struct Estimate {
  Estimate(double value = 0, int steps = 0, std::string why = {})
      : tau2(value), iterations(steps), problem(std::move(why)) {}
  double tau2;
  int iterations;
  std::string problem;
};

// The estimators of tau^2 (the fit at 0 exists: X has full rank).
Estimate estimateTau2(const MetaData& data, Tau2Method method) {
  const auto k = static_cast<double>(data.k()), p = static_cast<double>(data.p);
  const Solved fixed = *solveAt(data, 0.0, true);
  const double dersimonianLaird = std::max(0.0, (fixed.q - (k - p)) / fixed.trP);
  switch (method) {
    case Tau2Method::fixed:
      return {};
    case Tau2Method::dersimonianLaird:
      return {dersimonianLaird};
    case Tau2Method::hunterSchmidt:
      return {std::max(0.0, (fixed.q - k) / fixed.sumW)};
    case Tau2Method::hedges: {
      // The residual sum of squares of ordinary least squares less what the
      // sampling variances give it, sum v (1 - h), over k - p.
      const Solved ols = *solve(
          data, [](std::size_t) { return 1.0; }, false);
      double expected = 0;
      for (std::size_t i = 0; i < data.k(); ++i) {
        double h = 0;
        for (std::size_t j = 0; j < data.p; ++j) {
          for (std::size_t m = 0; m < data.p; ++m) h += data.at(i, j) * ols.inverse[j * data.p + m] * data.at(i, m);
        }
        expected += data.v[i] * (1.0 - h);
      }
      return {std::max(0.0, (ols.q - expected) / (k - p))};
    }
    case Tau2Method::sidikJonkman: {
      // From the spread of y about its plain mean, rescaled once by the Q
      // of the fit at that value.
      double mean = 0;
      for (double y : data.y) mean += y;
      mean /= k;
      double start = 0;
      for (double y : data.y) start += (y - mean) * (y - mean);
      start /= k;
      if (!(start > 0)) return {};
      return {start * solveAt(data, start, false)->q / (k - p)};
    }
    case Tau2Method::empiricalBayes:
    case Tau2Method::pauleMandel: {
      // Paule and Mandel's generalized Q = k - p; Morris's empirical Bayes
      // equation, sum w (k/(k - p) e^2 - v - tau^2) = 0, is the same
      // multiplied out, and so has the same root.
      if (fixed.q <= k - p) return {};
      const std::optional<double> root =
          fallingRoot([&](double tau2) { return solveAt(data, tau2, false)->q - (k - p); }, dersimonianLaird);
      if (!root) return {0, 0, "the estimate of tau^2 was not found"};
      return {*root};
    }
    case Tau2Method::maximumLikelihood:
    case Tau2Method::restrictedMaximumLikelihood:
      break;
  }
  // Fisher scoring from the DerSimonian-Laird value, kept at 0 or above:
  // the score of ML is sum w^2 e^2 - sum w, of REML y'PPy - tr(P); their
  // information sum w^2 and tr(PP).
  const bool restricted = method == Tau2Method::restrictedMaximumLikelihood;
  double tau2 = dersimonianLaird, last = std::numeric_limits<double>::infinity();
  for (int iteration = 1; iteration <= 1000; ++iteration) {
    const Solved s = *solveAt(data, tau2, true);
    const double step = restricted ? (s.yPPy - s.trP) / s.trPP : (s.yPPy - s.sumW) / s.sumW2;
    const double next = std::max(0.0, tau2 + step);
    const double change = std::fabs(next - tau2);
    // Settled: the step is below the last digits, or has stopped shrinking
    // there (the score is as exact as it can be).
    const bool settled =
        change <= 4 * std::numeric_limits<double>::epsilon() * next || (change >= last && change <= 1e-9 * next);
    tau2 = next;
    last = change;
    if (tau2 == 0 && step <= 0) return {0, iteration};
    if (settled) return {tau2, iteration};
  }
  return {0, 1000, restricted ? "REML did not converge" : "ML did not converge"};
}

double normalQuantile(double level) { return twoSidedQuantile(level); }

// Student's t quantile of the two-sided level, from its tail: the root of
// P(T > t) = (1 - level) / 2 (Boost's own inverse takes trigonometric
// functions from the C library).
double criticalValue(std::int64_t df, double level) {
  if (df == 0) return normalQuantile(level);
  const boost::math::students_t_distribution<double, Policy> t(static_cast<double>(df));
  const double tail = (1 - level) / 2;
  return *fallingRoot([&](double x) { return boost::math::cdf(boost::math::complement(t, x)) - tail; },
                      normalQuantile(level));
}

double twoSidedTail(double statistic, std::int64_t df) {
  if (df == 0) return twoSidedP(statistic);
  return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(
                               boost::math::students_t_distribution<double, Policy>(static_cast<double>(df)),
                               std::fabs(statistic))));
}

double chiSquareUpper(double x, std::int64_t df) {
  return boost::math::cdf(
      boost::math::complement(boost::math::chi_squared_distribution<double, Policy>(static_cast<double>(df)), x));
}

}  // namespace

std::optional<Tau2Method> tau2MethodNamed(std::string_view word) {
  constexpr std::pair<std::string_view, Tau2Method> Names[] = {{"fixed", Tau2Method::fixed},
                                                               {"DL", Tau2Method::dersimonianLaird},
                                                               {"REML", Tau2Method::restrictedMaximumLikelihood},
                                                               {"ML", Tau2Method::maximumLikelihood},
                                                               {"PM", Tau2Method::pauleMandel},
                                                               {"SJ", Tau2Method::sidikJonkman},
                                                               {"HE", Tau2Method::hedges},
                                                               {"HS", Tau2Method::hunterSchmidt},
                                                               {"EB", Tau2Method::empiricalBayes}};
  for (const auto& [name, method] : Names) {
    if (name == word) return method;
  }
  return std::nullopt;
}

MetaData zData(const std::vector<Sample>& samples) {
  MetaData data;
  data.y.reserve(samples.size());
  data.v.reserve(samples.size());
  for (const Sample& sample : samples) {
    data.y.push_back(std::atanh(sample.r));
    data.v.push_back(1.0 / static_cast<double>(sample.n - 3));
  }
  return data;
}

MetaOutcome fitMetaModel(const MetaData& data, Tau2Method method, MetaTest test, double level,
                         std::optional<double> givenTau2) {
  const std::size_t k = data.k(), p = data.p;
  if (k < p + (method == Tau2Method::fixed && test == MetaTest::z ? 0 : 1)) {
    return {std::nullopt,
            p == 1 ? "needs at least two studies"
                   : "needs more studies than coefficients (" + apa::integer(static_cast<std::int64_t>(p)) + ")"};
  }
  if (!solveAt(data, 0.0, false)) {
    return {std::nullopt, "the moderators are collinear: a column is a combination of the others"};
  }
  MetaFit fit;
  fit.method = method;
  fit.test = test;
  fit.k = k;
  fit.p = p;
  if (givenTau2) {
    fit.tau2 = *givenTau2;
  } else {
    const Estimate estimate = estimateTau2(data, method);
    if (!estimate.problem.empty()) return {std::nullopt, estimate.problem};
    fit.tau2 = estimate.tau2;
    fit.iterations = estimate.iterations;
  }
  // Weights of a tau^2 that is not a number would fit nothing.
  if (!(fit.tau2 >= 0 && std::isfinite(fit.tau2))) return {std::nullopt, "the estimate of tau^2 was not found"};
  const Solved fixed = *solveAt(data, 0.0, true);
  const std::int64_t residualDf = static_cast<std::int64_t>(k - p);
  fit.qe = fixed.q;
  fit.qeDf = residualDf;
  if (residualDf > 0) fit.qeP = chiSquareUpper(fit.qe, residualDf);
  if (residualDf > 0) {
    const auto df = static_cast<double>(residualDf);
    fit.typicalVariance = df / fixed.trP;
    if (method == Tau2Method::fixed) {
      fit.i2 = fit.qe > df ? (fit.qe - df) / fit.qe * 100.0 : 0.0;
      fit.h2 = fit.qe / df;
    } else {
      fit.i2 = 100.0 * fit.tau2 / (fit.typicalVariance + fit.tau2);
      fit.h2 = (fit.typicalVariance + fit.tau2) / fit.typicalVariance;
    }
  }

  const Solved at = *solveAt(data, fit.tau2, false);
  // Knapp and Hartung scale the variances by the generalized Q over k - p.
  const double scale = test == MetaTest::knappHartung ? at.q / static_cast<double>(residualDf) : 1.0;
  fit.testDf = test == MetaTest::knappHartung ? residualDf : 0;
  fit.covariance = at.inverse;
  for (double& c : fit.covariance) c *= scale;
  const double critical = criticalValue(fit.testDf, level);
  for (std::size_t j = 0; j < p; ++j) {
    MetaCoefficient coefficient;
    coefficient.estimate = at.b[j];
    coefficient.se = std::sqrt(fit.covariance[j * p + j]);
    coefficient.statistic = coefficient.estimate / coefficient.se;
    coefficient.p = twoSidedTail(coefficient.statistic, fit.testDf);
    coefficient.interval = {coefficient.estimate - critical * coefficient.se,
                            coefficient.estimate + critical * coefficient.se};
    fit.coefficients.push_back(coefficient);
  }

  // The omnibus test: b_m' V_mm^-1 b_m over the moderators.
  const std::size_t first = p > 1 ? 1 : 0;
  const std::size_t m = p - first;
  std::vector<double> block(m * m);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) block[i * m + j] = fit.covariance[(first + i) * p + first + j];
  }
  if (const std::optional<std::vector<double>> blockInverse = inverseOf(block, m)) {
    double qm = 0;
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < m; ++j) qm += at.b[first + i] * (*blockInverse)[i * m + j] * at.b[first + j];
    }
    fit.qmDf = static_cast<std::int64_t>(m);
    if (test == MetaTest::knappHartung) {
      fit.qm = qm / static_cast<double>(m);
      fit.qmP = boost::math::cdf(boost::math::complement(
          boost::math::fisher_f_distribution<double, Policy>(static_cast<double>(m), static_cast<double>(residualDf)),
          fit.qm));
    } else {
      fit.qm = qm;
      fit.qmP = chiSquareUpper(qm, fit.qmDf);
    }
  }

  if (p > 1 && method != Tau2Method::fixed) {
    MetaData alone;
    alone.y = data.y;
    alone.v = data.v;
    const Estimate without = estimateTau2(alone, method);
    if (without.problem.empty()) {
      fit.r2 = without.tau2 > 0 ? std::max(0.0, 100.0 * (without.tau2 - fit.tau2) / without.tau2) : 0.0;
    }
  }
  return {fit, {}};
}

double typicalVariance(const MetaData& data) {
  return static_cast<double>(data.k() - data.p) / solveAt(data, 0.0, true)->trP;
}

Interval predictionInterval(const MetaFit& fit, double level) {
  const MetaCoefficient& mean = fit.coefficients.front();
  const double half = criticalValue(fit.testDf, level) * std::sqrt(mean.se * mean.se + fit.tau2);
  return {mean.estimate - half, mean.estimate + half};
}

std::optional<HeterogeneityIntervals> qProfileIntervals(const MetaData& data, double typicalVariance, double level) {
  const std::int64_t df = static_cast<std::int64_t>(data.k()) - static_cast<std::int64_t>(data.p);
  if (df < 1 || !(typicalVariance > 0)) return std::nullopt;
  const boost::math::chi_squared_distribution<double, Policy> chi(static_cast<double>(df));
  const double tail = (1 - level) / 2;
  // The lower limit meets the upper quantile, the upper limit the lower one;
  // each the root of its tail.
  const std::optional<double> upperQuantile = fallingRoot(
      [&](double x) { return boost::math::cdf(boost::math::complement(chi, x)) - tail; }, static_cast<double>(df));
  const std::optional<double> lowerQuantile =
      fallingRoot([&](double x) { return tail - boost::math::cdf(chi, x); }, static_cast<double>(df));
  if (!upperQuantile || !lowerQuantile) return std::nullopt;
  const std::optional<Solved> atZero = solveAt(data, 0.0, false);
  if (!atZero) return std::nullopt;
  const auto limit = [&](double quantile) -> std::optional<double> {
    if (atZero->q <= quantile) return 0.0;
    return fallingRoot([&](double tau2) { return solveAt(data, tau2, false)->q - quantile; }, typicalVariance);
  };
  const std::optional<double> lower = limit(*upperQuantile), upper = limit(*lowerQuantile);
  if (!lower || !upper) return std::nullopt;
  HeterogeneityIntervals intervals;
  intervals.tau2 = {*lower, *upper};
  intervals.tau = {std::sqrt(*lower), std::sqrt(*upper)};
  const auto i2 = [&](double tau2) { return 100.0 * tau2 / (typicalVariance + tau2); };
  const auto h2 = [&](double tau2) { return (typicalVariance + tau2) / typicalVariance; };
  intervals.i2 = {i2(*lower), i2(*upper)};
  intervals.h2 = {h2(*lower), h2(*upper)};
  return intervals;
}

BareBones bareBones(const std::vector<Sample>& samples, double level) {
  BareBones result;
  double weightedR = 0;
  for (const Sample& sample : samples) {
    result.totalN += sample.n;
    weightedR += static_cast<double>(sample.n) * sample.r;
  }
  result.k = static_cast<std::int64_t>(samples.size());
  const auto totalN = static_cast<double>(result.totalN), k = static_cast<double>(result.k);
  result.r = weightedR / totalN;
  double spread = 0;
  for (const Sample& sample : samples) {
    const double d = sample.r - result.r;
    spread += static_cast<double>(sample.n) * d * d;
  }
  result.observedVariance = spread / totalN;
  const double oneLess = 1 - result.r * result.r;
  result.samplingVariance = oneLess * oneLess / (totalN / k - 1);
  result.residualVariance = std::max(0.0, result.observedVariance - result.samplingVariance);
  result.residualSd = std::sqrt(result.residualVariance);
  result.se = std::sqrt(result.observedVariance / k);
  const double q = normalQuantile(level);
  result.interval = {result.r - q * result.se, result.r + q * result.se};
  const double eighty = normalQuantile(0.8);
  result.credibility = {result.r - eighty * result.residualSd, result.r + eighty * result.residualSd};
  if (result.observedVariance > 0) result.samplingPercent = 100.0 * result.samplingVariance / result.observedVariance;
  return result;
}

}  // namespace statistics
