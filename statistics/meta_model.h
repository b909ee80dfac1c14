#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/inference.h"

// The meta-analytic model y = X beta + u + e: k estimates y with known
// sampling variances v (e ~ N(0, v)), a design matrix X of p columns (the
// first the intercept, the others moderators) and a between-study variance
// tau^2 (u ~ N(0, tau^2)), estimated by one of the usual estimators. Beta is
// the weighted least-squares fit with weights 1 / (v + tau^2); its tests are
// normal (z) or Knapp and Hartung's t with k - p degrees of freedom and
// their scaled variances. The definitions are those of the meta-analysis
// literature as metafor's rma.uni gives them (Viechtbauer, 2005, 2010), with
// tau^2 truncated at 0.
namespace statistics {

enum class Tau2Method {
  fixed,                        // none: tau^2 = 0 (a fixed-effect or common-effect model)
  dersimonianLaird,             // DerSimonian and Laird (1986): (QE - (k - p)) / tr(P)
  hedges,                       // Hedges (1983): from the residuals of ordinary least squares
  hunterSchmidt,                // Hunter and Schmidt (2004): (QE - k) / sum w
  sidikJonkman,                 // Sidik and Jonkman (2005): a rescaled start value
  maximumLikelihood,            // by Fisher scoring
  restrictedMaximumLikelihood,  // by Fisher scoring
  empiricalBayes,               // Morris (1983); its equation has Paule and Mandel's root
  pauleMandel,                  // Paule and Mandel (1982): the generalized Q equals k - p
};

enum class MetaTest { z, knappHartung };

// The estimator a word names: fixed, DL, REML, ML, PM, SJ, HE, HS or EB.
std::optional<Tau2Method> tau2MethodNamed(std::string_view word);

// The studies of a model: y, v and the rows of X (p numbers each, the first
// 1 for the intercept), row by row.
struct MetaData {
  std::vector<double> y;
  std::vector<double> v;
  std::size_t p = 1;
  std::vector<double> x;  // k rows of p; empty: the intercept alone
  std::size_t k() const { return y.size(); }
  double at(std::size_t row, std::size_t column) const { return x.empty() ? 1.0 : x[row * p + column]; }
};

// The studies of correlations on Fisher's z: y = atanh r, v = 1 / (n - 3).
MetaData zData(const std::vector<Sample>& samples);

struct MetaCoefficient {
  double estimate = 0;
  double se = 0;
  double statistic = 0;  // z, or t with the fit's testDf
  double p = 0;          // two-sided
  Interval interval;     // at the level
};

struct MetaFit {
  Tau2Method method = Tau2Method::fixed;
  MetaTest test = MetaTest::z;
  std::size_t k = 0;
  std::size_t p = 0;
  double tau2 = 0;
  int iterations = 0;  // of an iterative estimator
  std::vector<MetaCoefficient> coefficients;
  std::vector<double> covariance;  // of beta, p by p (scaled with Knapp and Hartung)
  std::int64_t testDf = 0;         // k - p with Knapp and Hartung; 0: normal
  // The residual heterogeneity: Q about the fixed-effect fit (weights 1 / v), k - p df.
  double qe = 0;
  std::int64_t qeDf = 0;
  std::optional<double> qeP;
  // The omnibus test of the moderators (every coefficient but the
  // intercept; the intercept alone when it is the only one): chi-square
  // with qmDf df, or with Knapp and Hartung F with qmDf and testDf df.
  double qm = 0;
  std::int64_t qmDf = 0;
  double qmP = 0;
  // I^2 (percent) and H^2: tau^2 against the typical sampling variance
  // (k - p) / tr(P) at tau^2 = 0; of a fixed-effect model, from QE.
  std::optional<double> i2;
  std::optional<double> h2;
  double typicalVariance = 0;
  // The share of tau^2 (percent) the moderators explain, against the same
  // model without them, at least 0; only with moderators and tau^2.
  std::optional<double> r2;
};

// A fit, or why there is none (collinear moderators, too few studies, an
// estimator that did not converge).
struct MetaOutcome {
  std::optional<MetaFit> fit;
  std::string problem;
};

// Fits the model at the level (0 < level < 1). `givenTau2`: tau^2 as
// estimated elsewhere (the method only names it).
MetaOutcome fitMetaModel(const MetaData& data, Tau2Method method, MetaTest test, double level,
                         std::optional<double> givenTau2 = std::nullopt);

// The typical sampling variance of I^2 and H^2, (k - p) / tr(P) with the
// weights 1 / v; k > p and X of full rank.
double typicalVariance(const MetaData& data);

// The interval of a new study's true effect for the intercept model, mean
// -/+ q sqrt(se^2 + tau^2), q normal or Student's t with testDf df.
Interval predictionInterval(const MetaFit& fit, double level);

// The Q-profile interval of tau^2 (Viechtbauer, 2007): the tau^2 at which
// the generalized Q, sum (y - X b)^2 / (v + tau^2), meets the chi-square
// quantiles with k - p df; a limit that Q at tau^2 = 0 does not reach is 0.
// With it, tau, I^2 and H^2 through the typical sampling variance.
struct HeterogeneityIntervals {
  Interval tau2, tau, i2, h2;
};
std::optional<HeterogeneityIntervals> qProfileIntervals(const MetaData& data, double typicalVariance, double level);

// Hunter and Schmidt's bare-bones meta-analysis of raw correlations: the
// mean r weighted by N, the observed variance of r about it (weighted by N),
// the variance expected from sampling error alone, (1 - mean^2)^2 / (mean N
// - 1), and what is left of the first for the true correlations, at least 0.
struct BareBones {
  std::int64_t k = 0;
  std::int64_t totalN = 0;
  double r = 0;
  double observedVariance = 0;
  double samplingVariance = 0;
  double residualVariance = 0;
  double residualSd = 0;
  double se = 0;                          // of the mean: sqrt(observed variance / k)
  Interval interval;                      // mean -/+ q se at the level
  Interval credibility;                   // mean -/+ z(.90) sd: 80% of the true correlations
  std::optional<double> samplingPercent;  // the share of the observed variance sampling error explains
};
BareBones bareBones(const std::vector<Sample>& samples, double level);

}  // namespace statistics
