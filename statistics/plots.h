#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "statistics/inference.h"

// The pictures of the statistics, as SVG: a forest plot of an average of
// correlations, the power of a test over N or over an effect, and the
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

// A function a curve is drawn from (the power at a number of pairs, or at
// an effect), held by reference for the one call that draws it.
template <typename Argument>
class Function {
 public:
  template <typename F>
    requires(!std::is_same_v<F, Function>)
  Function(const F& function)  // NOLINT: any callable, as a lambda is passed
      : m_object(&function),
        m_call([](const void* object, Argument at) { return (*static_cast<const F*>(object))(at); }) {}
  double operator()(Argument at) const { return m_call(m_object, at); }

 private:
  const void* m_object;
  double (*m_call)(const void*, Argument);
};
using PowerAtN = Function<std::int64_t>;
using PowerAtEffect = Function<double>;

// The N a curve over N marks: its words beside the point ("N = 50", or
// "N1 = 64" and "N2 = 128"; the power's follow) and the values its mark
// stands for (data-n = 50, or data-n1 and data-n2; data-power follows).
struct MarkedN {
  std::int64_t n = 0;
  std::vector<std::string> words;
  std::vector<std::pair<std::string, double>> data;
};

// The power over N, from `first` to a round N beyond the one marked (and
// its power), with the target power when there is one; `axisTitle` names
// N: "N (pairs)".
std::string powerOverN(PowerAtN power, std::int64_t first, const MarkedN& marked, std::optional<double> target,
                       std::string_view axisTitle, const std::string& description, Size size);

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

// The axis of a curve over an effect: round values around [from, to],
// within [least, most] (the effect's bounds: the power is drawn short of
// them), the null hypothesis's effect as a line up the plot.
struct EffectAxis {
  double from = -1, to = 1;
  double least = -1, most = 1;
  std::optional<double> null;
  std::string name = "\u03c1";       // beside a marked effect: "ρ = .39"
  std::string nullName = "\u03c10";  // at the null's line: "ρ0 = 0"
  std::string title = "\u03c1, the true correlation";
  // A value as the axis and the words write it; none: as a correlation, ".30".
  std::string (*label)(double) = nullptr;
};

// An effect a curve marks (data-effect, data-power, and data-name when it
// has one: "lower").
struct MarkedEffect {
  double effect = 0;
  std::string name;
};

// The power over an effect, each effect marked with its power, with the
// target power when there is one.
std::string powerOverEffect(PowerAtEffect power, const EffectAxis& effects, const std::vector<MarkedEffect>& marked,
                            std::optional<double> target, const std::string& description, Size size);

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
