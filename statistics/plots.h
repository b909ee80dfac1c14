#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "statistics/inference.h"

// The pictures of the statistics, as SVG: a forest plot of an average of
// correlations, the power curve of the test of a correlation and the
// scatter plot of a table's two columns. Each is laid out for the width and
// the text size it will be shown at (CSS pixels), so that its text stays as
// large as the page's; each mark carries the values it stands for (data-*
// attributes) and the axis its scale, so that what the picture shows can be
// checked from the picture itself. The numbers on it are written as a paper
// prints them.
namespace statistics::plots {

struct Size {
  double width = 640;
  double fontSize = 16;
};

struct Study {
  std::string label;  // "" for "Study <i>"
  Sample sample;
};

// Each study's r with its interval at the level, the pooled estimate as a
// diamond (the fixed-effect one too, when the average asked for is a
// random-effects one) and the prediction interval of a random-effects
// average. `description` is the picture's text alternative.
std::string forestPlot(const std::vector<Study>& studies, const MetaAnalysis& average,
                       const std::optional<MetaAnalysis>& fixed, double level, const std::string& description,
                       Size size);

// A subgroup of studies with their pooled estimate.
struct Subgroup {
  std::string name;
  std::vector<Study> studies;  // each labelled: "" is "Study <i>" counted over the whole plot
  MetaAnalysis pooled;
};

// The test of the difference between the subgroups' estimates.
struct SubgroupTest {
  double q = 0;
  std::int64_t df = 0;
  double p = 0;
};

// The forest plot of subgroups: each subgroup's studies under its name and
// its pooled estimate as a diamond, then the estimate of all the studies (a
// random-effects one with its prediction interval), and the test of the
// difference between the subgroups beneath.
std::string subgroupForestPlot(const std::vector<Subgroup>& groups, const MetaAnalysis& overall,
                               const SubgroupTest& test, double level, const std::string& description, Size size);

// The power of the test of rho = rho0 (of a partial correlation, with the
// covariates) for the true correlation r over N, with
// the N asked about (and its power) marked, and the target power when there
// is one.
std::string powerCurve(double r, double rho0, std::int64_t covariates, double alpha, Alternative alternative,
                       PowerMethod method, std::int64_t markedN, std::optional<double> target,
                       const std::string& description, Size size);

// Above this many pairs a scatter plot shades a grid of squares by the
// pairs in each, instead of a point for each pair: the picture stays small.
inline constexpr std::size_t ScatterPointsAtMost = 2000;

// The pairs (x[i], y[i]) as points, in their order, or above
// ScatterPointsAtMost as a grid of squares shaded by their counts; with the
// least-squares line of y on x where `leastSquares`. The axes are named
// `xName` and `yName`.
std::string scatterPlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& xName,
                        const std::string& yName, bool leastSquares, const std::string& description, Size size);

// The bubble plot of a meta-regression on one moderator: each study's r
// against its moderator, the circle's area following its weight in the
// model, and the fitted r = tanh(fittedZ(moderator)) over the moderator's
// range; `intercept` and `slope` (on Fisher's z) are the curve's marks.
std::string bubblePlot(const std::vector<Study>& studies, const std::vector<double>& moderator,
                       const std::vector<double>& weights, const std::string& moderatorName,
                       const std::function<double(double)>& fittedZ, double intercept, double slope,
                       const std::string& description, Size size);

}  // namespace statistics::plots
