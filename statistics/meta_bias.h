#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/inference.h"

// How much an average of correlations rests on each study, and whether the
// small studies tell another story than the large ones: the fit of the
// model on Fisher's z (y = atanh r, v = 1 / (n - 3)) with one predictor or
// none, each study's influence on it, Egger's regression test, Begg and
// Mazumdar's rank correlation test, and Duval and Tweedie's trim and fill.
namespace statistics {

// The studies on Fisher's z.
struct Effects {
  std::vector<double> y;
  std::vector<double> v;
};

Effects effectsOf(std::span<const Sample> samples);

// The model y = b0 [+ b1 x] + u + e, u ~ N(0, tau^2) (0 for the fixed-effect
// method), e ~ N(0, v), as the meta-analytic model (meta_model.h) fits it
// with tau^2 by DerSimonian and Laird's estimator of the residual
// heterogeneity or by restricted maximum likelihood: what the diagnostics
// here take of it.
struct OnePredictorFit {
  std::int64_t k = 0;
  int p = 1;            // coefficients: 1, or 2 with a predictor
  double b0 = 0, b1 = 0;
  // The coefficients' covariances.
  double v00 = 0, v01 = 0, v11 = 0;
  double tauSquared = 0;
  // The residual heterogeneity, sum (y - fitted)^2 / v, with df k - p.
  double qe = 0;
  double sumWeights = 0;  // sum 1 / (v + tau^2)
};

// `x` empty: no predictor. At least p + 1 studies.
OnePredictorFit fitOnePredictor(std::span<const double> y, std::span<const double> v, std::span<const double> x,
                                AverageMethod method);

// One study's influence on the average (an intercept alone): what its
// leaving out changes.
struct Influence {
  double rstudent = 0;        // (y - mean without it) / sqrt(v + tau^2 without + se^2 without)
  double dffits = 0;          // (mean - mean without) / sqrt(hat (tau^2 without + v))
  double cooksDistance = 0;   // (mean - mean without)^2 / se^2
  double covarianceRatio = 0; // se^2 without / se^2
  double tauSquaredDeleted = 0;
  double qeDeleted = 0;
  double hat = 0;             // its weight's share, w / sum w
  double weight = 0;          // the same in percent
  double dfbetas = 0;         // (mean - mean without) / sqrt(1 / sum 1 / (v + tau^2 without)), all studies
  bool influential = false;
};

// For each of three or more studies: the diagnostics, and whether it is
// influential by any of the usual cut-offs: |DFFITS| > 3 sqrt(1 / (k - 1)),
// Cook's distance beyond the median of chi-square(1), hat > 3 / k, or
// |DFBETAS| > 1.
std::vector<Influence> influenceOf(const Effects& effects, AverageMethod method);

// Egger's regression test: y on its standard error sqrt(v) in the model of
// the method; the slope's z and p, and the intercept (the estimate at a
// standard error of 0) with its interval on z.
struct EggerTest {
  double z = 0;
  double p = 0;
  double slope = 0;
  double limit = 0;
  double limitSe = 0;
};

EggerTest eggerTest(const Effects& effects, AverageMethod method);

// Begg and Mazumdar's rank correlation: Kendall's tau of the standardized
// deviations from the fixed-effect mean, (y - mean) / sqrt(v - se^2), with
// v; p exact without ties up to RankExactUpTo studies, else from the
// normal distribution of S with its variance corrected for ties.
inline constexpr std::int64_t RankExactUpTo = 200;
struct RankTest {
  double tau = 0;
  double p = 0;
  bool exact = false;
};

RankTest rankTest(const Effects& effects);

// Duval and Tweedie's trim and fill, estimator L0: the side where studies
// are missing (left unless Egger's slope is negative: a positive one puts
// the small studies to the right), the number missing k0 and its standard
// error, and the fit of the studies with the k0 mirrored ones added.
struct TrimAndFill {
  bool left = true;
  std::int64_t k0 = 0;
  double k0Se = 0;
  Effects filled;  // the k0 studies added
  OnePredictorFit fit;  // of all k + k0
};

TrimAndFill trimAndFill(const Effects& effects, AverageMethod method);

}  // namespace statistics
