// The scatter plot read back from its SVG: each point where the axes' own
// scales put its pair, the least-squares line against lm's coefficients
// computed here, and many pairs as squares that count them all.
#include "statistics/plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "statistics/request.h"

namespace statistics {
namespace {

// The attributes of each element `tag` of an SVG, in order.
std::vector<std::map<std::string, std::string>> elements(const std::string& svg, const std::string& tag) {
  std::vector<std::map<std::string, std::string>> found;
  // The tag name must be followed by attributes or by the end of the tag, so "g" does not also
  // match a longer name that starts with g. Closing tags begin with "</" and never match. Values
  // are kept as written, so escaped text such as &amp; stays escaped, and the tests compare
  // against the escaped form.
  const std::regex element("<" + tag + R"(((?:\s+[\w-]+="[^"]*")*)\s*/?>)");
  const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    std::map<std::string, std::string> attributes;
    const std::string text = (*it)[1];
    for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute); a != std::sregex_iterator(); ++a) {
      // If an attribute is repeated, the later value replaces the earlier one.
      attributes[(*a)[1]] = (*a)[2];
    }
    found.push_back(attributes);
  }
  return found;
}

// A missing attribute fails the test through EXPECT_NE, and the function then returns NaN rather
// than dereferencing end(), so every later comparison on that value fails too. Text that is not a
// number makes std::stod throw.
double number(const std::map<std::string, std::string>& attributes, const std::string& name) {
  const auto it = attributes.find(name);
  EXPECT_NE(it, attributes.end()) << name;
  return it == attributes.end() ? NAN : std::stod(it->second);
}

// A linear scale read from an axis group's data-* attributes.
struct Scale {
  double from, to, start, end;
  // Linear map from data to pixels. With from 0, to 100, start 50 and end 650, the value 25 lands
  // at 50 + 0.25 * 600 = 200. A vertical axis whose end is above its start works the same way,
  // because the map stays linear.
  double pixel(double value) const { return start + (value - from) / (to - from) * (end - start); }
  // Inverse of pixel(): the tests use it to read a drawn coordinate back as a data value.
  double value(double pixel) const { return from + (pixel - start) / (end - start) * (to - from); }
};

struct Axes {
  Scale x, y;
};

Axes axesOf(const std::string& svg) {
  // Value-initialised to zeros. If the picture has no axis group, the scales stay zero, and
  // pixel() or value() divides 0 by 0 and gives NaN.
  Axes axes{};
  for (const auto& group : elements(svg, "g")) {
    const auto kind = group.find("class");
    if (kind == group.end()) continue;
    // The class must match exactly. The horizontal axis reads its pixel ends from data-x-*, the
    // vertical one from data-y-*. A later axis group of the same kind overwrites an earlier one.
    if (kind->second == "axis") {
      axes.x = {number(group, "data-from"), number(group, "data-to"), number(group, "data-x-from"),
                number(group, "data-x-to")};
    } else if (kind->second == "axis vertical") {
      axes.y = {number(group, "data-from"), number(group, "data-to"), number(group, "data-y-from"),
                number(group, "data-y-to")};
    }
  }
  return axes;
}

// Heights and weights of twelve people (the table of correlate's first case).
const std::vector<double> Height{151, 174, 138, 186, 128, 136, 179, 163, 152, 131, 166, 158};
const std::vector<double> Weight{63, 81, 56, 91, 47, 57, 76, 72, 62, 48, 70, 59};

TEST(ScatterPlot, EachPointIsItsPairOnTheAxesScales) {
  const std::string svg = plots::scatterPlot(Height, Weight, "height", "weight", false, "described", {640, 16});
  const Axes axes = axesOf(svg);
  // Each axis must cover the data's range: heights 128 to 186 and weights 47 to 91.
  EXPECT_LE(axes.x.from, 128);
  EXPECT_GE(axes.x.to, 186);
  EXPECT_LE(axes.y.from, 47);
  EXPECT_GE(axes.y.to, 91);
  // y grows upwards.
  EXPECT_GT(axes.y.start, axes.y.end);
  const auto circles = elements(svg, "circle");
  ASSERT_EQ(circles.size(), Height.size());
  for (std::size_t i = 0; i < circles.size(); ++i) {
    // Coordinates are written to a hundredth of a pixel, so rounding can shift them by up to
    // 0.005. The tolerance of 0.006 allows for that.
    EXPECT_NEAR(number(circles[i], "cx"), axes.x.pixel(Height[i]), 0.006) << i;
    EXPECT_NEAR(number(circles[i], "cy"), axes.y.pixel(Weight[i]), 0.006) << i;
  }
  // The fit flag passed above is false, so no fit group may appear.
  EXPECT_EQ(svg.find("class=\"fit\""), std::string::npos) << "no line was asked for";
}

TEST(ScatterPlot, TheLineIsLeastSquaresOfYOnX) {
  const std::string svg = plots::scatterPlot(Height, Weight, "height", "weight", true, "described", {360, 16});
  // lm(weight ~ height): b = Sxy / Sxx, a = mean(y) - b mean(x).
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < Height.size(); ++i) {
    sx += Height[i];
    sy += Weight[i];
  }
  // 12 is the number of pairs in Height and Weight.
  const double mx = sx / 12, my = sy / 12;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < Height.size(); ++i) {
    sxx += (Height[i] - mx) * (Height[i] - mx);
    sxy += (Height[i] - mx) * (Weight[i] - my);
  }
  // Closed-form simple regression. It is recomputed here so the test does not depend on the
  // plotting code's arithmetic.
  const double b = sxy / sxx, a = my - b * mx;
  std::map<std::string, std::string> fit;
  for (const auto& group : elements(svg, "g")) {
    if (group.count("class") && group.at("class") == "fit") fit = group;
  }
  ASSERT_FALSE(fit.empty());
  // Tolerances are relative to the size of each coefficient, so they stay tight whatever the scale
  // of the slope and intercept.
  EXPECT_NEAR(number(fit, "data-slope"), b, 1e-12 * std::fabs(b));
  EXPECT_NEAR(number(fit, "data-intercept"), a, 1e-11 * std::fabs(a));
  // The drawn segment lies on y = a + b x, over the data's x.
  const Axes axes = axesOf(svg);
  // Only the text after the fit group's class is searched, so the first line found is the fit's
  // own segment and not an axis or tick line drawn earlier.
  const std::size_t marker = svg.find("class=\"fit\"");
  const auto line = elements(svg.substr(marker), "line").front();
  // Each end's pixel x is mapped back to height. It must lie within the data's 128 to 186, with a
  // hundredth of slack, and its pixel y must lie on a + b x within 0.02 px.
  for (const auto& [px, py] : {std::pair{"x1", "y1"}, std::pair{"x2", "y2"}}) {
    const double x = axes.x.value(number(line, px));
    EXPECT_GE(x, 128 - 0.01);
    EXPECT_LE(x, 186 + 0.01);
    EXPECT_NEAR(number(line, py), axes.y.pixel(a + b * x), 0.02) << px;
  }
  // The segment must span at least 80% of the data's on-screen width, so a short stub on the line
  // would not pass.
  EXPECT_GT(number(line, "x2") - number(line, "x1"), 0.8 * (axes.x.pixel(186) - axes.x.pixel(128)));
}

TEST(ScatterPlot, IsAnImageWithItsTitleDescriptionAndAxesNames) {
  const std::string svg = plots::scatterPlot(Height, Weight, "height", "weight", true, "r = .96 & N = 12", {640, 16});
  EXPECT_NE(svg.find("role=\"img\""), std::string::npos);
  EXPECT_NE(svg.find("<title id=\"plot-title\">Scatter plot</title>"), std::string::npos);
  // The & in the description must come back as &amp;, so the text is escaped exactly once.
  EXPECT_NE(svg.find("<desc id=\"plot-description\">r = .96 &amp; N = 12</desc>"), std::string::npos);
  EXPECT_NE(svg.find(">height</text>"), std::string::npos);
  EXPECT_NE(svg.find(">weight</text>"), std::string::npos);
}

// Pairs enough to be shaded, spread unevenly over the plane.
void manyPairs(std::size_t n, std::vector<double>& x, std::vector<double>& y) {
  // Deterministic and uneven: x falls in [-5, 35) and y is 0.5 x plus a value in [0, 10). For i =
  // 1, x = 0.618034 * 40 - 5 = 19.72136 and y = 9.86068 + 4.1421 = 14.00278.
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    x.push_back(std::fmod(t * 0.618034, 1.0) * 40 - 5);
    y.push_back(0.5 * x.back() + std::fmod(t * 0.41421, 1.0) * 10);
  }
}

TEST(ScatterPlot, ManyPairsAreSquaresThatCountThemAll) {
  // Three sizes: exactly at the limit, one pair past it, and far beyond it.
  for (const std::size_t n : {plots::ScatterPointsAtMost, plots::ScatterPointsAtMost + 1, std::size_t{50000}}) {
    std::vector<double> x, y;
    manyPairs(n, x, y);
    const std::string svg = plots::scatterPlot(x, y, "x", "y", true, "described", {640, 16});
    const auto circles = elements(svg, "circle");
    const auto squares = elements(svg, "rect");
    // Counts are summed as doubles. They are whole numbers well below 2^53, so the total can be
    // compared with n exactly.
    double counted = 0;
    for (const auto& square : squares) {
      if (square.count("data-count")) counted += number(square, "data-count");
    }
    // At or below the limit every pair is drawn as a circle and no square carries a count. Above
    // it, no circles appear and the squares' counts must add up to n.
    if (n <= plots::ScatterPointsAtMost) {
      EXPECT_EQ(circles.size(), n);
      EXPECT_EQ(counted, 0);
    } else {
      EXPECT_TRUE(circles.empty()) << n;
      EXPECT_EQ(counted, static_cast<double>(n));
      // Small however many pairs there are.
      EXPECT_LT(svg.size(), 200000u) << n;
      // Each square inside the axes, where its pairs are.
      const Axes axes = axesOf(svg);
      for (const auto& square : squares) {
        if (!square.count("data-count")) continue;
        // The vertical axis starts at the bottom (larger pixel y) and ends at the top. A square's
        // top edge must therefore be at or below end, and its bottom edge at or above start, each
        // within 0.01 px.
        EXPECT_GE(number(square, "x"), axes.x.start - 0.01);
        EXPECT_LE(number(square, "x") + number(square, "width"), axes.x.end + 0.01);
        EXPECT_GE(number(square, "y"), axes.y.end - 0.01);
        EXPECT_LE(number(square, "y") + number(square, "height"), axes.y.start + 0.01);
      }
    }
  }
}

// The plan's curves read back from the page's answers: each mark is the
// answer (its N, or its correlation) where the axis puts it, at the power the
// inference's own function gives there, and the target where there is one.
using Attributes = std::map<std::string, std::string>;

struct PlanCase {
  // A request in the page's query form; answerJson turns it into the JSON answer read below.
  std::string request;
  std::string along;  // the mark's value along the axis: "n", "n1", "effect"
  // Computes the power the mark should show from the mark's own data-* values. The map holds the
  // answer's named values, so the alpha and compare-alpha cases can use the level the answer
  // found.
  std::function<double(const Attributes&, std::map<std::string, std::string>&)> power;  // at the mark
  // When set, exactly one target group must appear, carrying this power. When empty, none may
  // appear.
  std::optional<double> target;
  std::string null = {};  // a curve over the effect: its null's line, as its data-effect holds it
};

double data(const Attributes& mark, const std::string& name) { return number(mark, "data-" + name); }
// Truncates toward zero, so the mark's N must be written as a whole number for the power call to
// get the same N.
std::int64_t count(const Attributes& mark, const std::string& name) {
  return static_cast<std::int64_t>(data(mark, name));
}

TEST(PlanCurves, MarkTheAnswerAtThePowerThere) {
  // Here r34, r14 and r24 are zero and only r12, r13 and r23 carry values.
  const FourVariables shared{0.5, 0, 0.3, 0, 0.4, 0};  // r12, r34, r13, r14, r23, r24
  const FourVariables separate{0.5, 0.3, 0.4, 0.2, 0.1, 0.3};
  const PlanCase cases[] = {
      {"power?R=0.3&N=60&covariates=2&rho0=0.1", "n",
       [](const Attributes& m, auto&) {
         // Expected power uses the mark's N less 2, the covariates count in the request.
         return power(0.3, count(m, "n") - 2, 0.05, Alternative::twoSided, PowerMethod::exact, 0.1);
       },
       std::nullopt},
      {"n?R=0.3&method=approx", "n",
       [](const Attributes& m, auto&) {
         return power(0.3, count(m, "n"), 0.05, Alternative::twoSided, PowerMethod::approximate);
       },
       0.8},
      {"alpha?R=0.3&N=50&alternative=greater", "n",
       [](const Attributes& m, std::map<std::string, std::string>& values) {
         // At the level the answer found.
         return power(0.3, count(m, "n"), std::stod(values["alpha"]), Alternative::greater, PowerMethod::exact);
       },
       0.8},
      {"effect?N=50&rho0=0.2&power=0.9", "effect",
       [](const Attributes& m, auto&) {
         // N stays at the request's 50 and the effect varies along the curve, with 0.2 as the
         // null.
         return power(data(m, "effect"), 50, 0.05, Alternative::twoSided, PowerMethod::exact, 0.2);
       },
       0.9, "0.2"},
      {"compare-effect?R1=0.5&N1=100&N2=120", "effect",
       [](const Attributes& m, auto&) {
         return independentPower(0.5, 100, data(m, "effect"), 120, 0.05, Alternative::twoSided);
       },
       0.8, "0.5"},
      {"compare-alpha?R1=0.5&N1=100&R2=0.3&N2=130&alternative=less", "n1",
       [](const Attributes& m, std::map<std::string, std::string>& values) {
         return independentPower(0.5, count(m, "n1"), 0.3, count(m, "n2"), std::stod(values["alpha"]),
                                 Alternative::less);
       },
       0.8},
      {"dependent-effect?N=200&r13=0.3&r23=0.4&power=0.9", "effect",
       [&](const Attributes& m, auto&) {
         FourVariables rho = shared;
         // Only r12 is taken from the mark; r13 and r23 stay as in the request. The optional is
         // dereferenced, so this case needs dependentPower to return a value.
         rho.r12 = data(m, "effect");
         return *dependentPower(rho, true, 200, 0.05, Alternative::twoSided);
       },
       0.9, "0.3"},
      {"dependent-alpha?N=200&r12=0.5&r34=0.3&r13=0.4&r14=0.2&r23=0.1&r24=0.3", "n",
       [&](const Attributes& m, std::map<std::string, std::string>& values) {
         return *dependentPower(separate, false, count(m, "n"), std::stod(values["alpha"]), Alternative::twoSided);
       },
       0.8},
      {"compare-power?R1=0.5&N1=100&R2=0.3&N2=130", "n1",
       [](const Attributes& m, auto&) {
         return independentPower(0.5, count(m, "n1"), 0.3, count(m, "n2"), 0.05, Alternative::twoSided);
       },
       std::nullopt},
      {"compare-n?R1=0.5&R2=0.3&ratio=1.5&alternative=greater", "n1",
       [](const Attributes& m, auto&) {
         return independentPower(0.5, count(m, "n1"), 0.3, count(m, "n2"), 0.05, Alternative::greater);
       },
       0.8},
      {"dependent-power?N=200&r12=0.5&r13=0.3&r23=0.4", "n",
       [&](const Attributes& m, auto&) {
         return *dependentPower(shared, true, count(m, "n"), 0.05, Alternative::twoSided);
       },
       std::nullopt},
      {"dependent-n?r12=0.5&r34=0.3&r13=0.4&r14=0.2&r23=0.1&r24=0.3&power=0.9", "n",
       [&](const Attributes& m, auto&) {
         return *dependentPower(separate, false, count(m, "n"), 0.05, Alternative::twoSided);
       },
       0.9}};
  for (const PlanCase& plan : cases) {
    SCOPED_TRACE(plan.request);
    // Each answer must parse, report no problems and carry a picture before any mark is checked.
    const nlohmann::json answer = nlohmann::json::parse(answerJson(plan.request, {640, 16}));
    ASSERT_TRUE(answer["problems"].empty()) << answer.dump();
    ASSERT_TRUE(answer.contains("picture"));
    const std::string svg = answer["picture"];
    std::map<std::string, std::string> values;
    // Named values as strings. values[...] inserts an empty string for a missing name, and
    // std::stod then throws.
    for (const auto& each : answer["values"]) values[each["name"]] = each["data"];
    Scale along{};
    std::vector<Attributes> marks, targets;
    for (const auto& group : elements(svg, "g")) {
      if (group.count("class") && group.at("class") == "axis") {
        along = {data(group, "from"), data(group, "to"), data(group, "x-from"), data(group, "x-to")};
      }
      // Classes must match exactly; a group of class "marked" is one mark and "target" is the
      // target line.
      if (group.count("class") && group.at("class") == "marked") marks.push_back(group);
      if (group.count("class") && group.at("class") == "target") targets.push_back(group);
    }
    const auto circles = elements(svg, "circle");
    // Circles are matched to marks by order, so the picture may draw no circle other than the
    // marks.
    ASSERT_EQ(circles.size(), marks.size());
    ASSERT_FALSE(marks.empty());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const Attributes& mark = marks[i];
      EXPECT_NEAR(number(circles[i], "cx"), along.pixel(data(mark, plan.along)), 0.006);
      const double expected = plan.power(mark, values);
      // The tolerance is relative, 1e-9 of the expected power; an expected power of exactly 0
      // leaves no tolerance.
      EXPECT_NEAR(data(mark, "power"), expected, 1e-9 * expected);
      // The mark is the answer: its N (N1 and N2), its correlation, its power.
      for (const std::string name : {"n", "n1", "n2", "power"}) {
        if (mark.count("data-" + name) && values.count(name)) {
          EXPECT_NEAR(data(mark, name), std::stod(values[name]), 1e-12) << name;
        }
      }
      // data-name gives the answer value that the mark's effect must equal exactly.
      if (mark.count("data-name")) {
        EXPECT_EQ(data(mark, "effect"), std::stod(values[mark.at("data-name")]));
      }
    }
    ASSERT_EQ(targets.size(), plan.target ? 1u : 0u);
    if (plan.target) {
      EXPECT_EQ(data(targets[0], "power"), *plan.target);
    }
    if (!plan.null.empty()) {
      // Both sides' correlations, and the null's line.
      EXPECT_EQ(marks.size(), 2u);
      // The null's effect is compared as text, so the picture must write it exactly as the case's
      // string, for example "0.2".
      EXPECT_NE(svg.find("class=\"null\" data-effect=\"" + plan.null + "\""), std::string::npos);
    }
  }
}

// A subgroup forest read back: each study and each diamond where the axis's
// scale puts its values, under its subgroup's heading, in order, and the
// test of the difference beneath.
TEST(SubgroupForestPlot, EachSubgroupHasItsStudiesAndDiamondOnTheAxisScale) {
  // The second study has an empty label; it reads back below as "Study 2", its position.
  plots::Subgroup lab{"lab", {{"A", {0.5, 40}}, {"", {0.3, 60}}}, {}};
  plots::Subgroup field{"field & more", {{"C", {0.1, 100}}, {"D", {-0.2, 30}}, {"E", {0.15, 80}}}, {}};
  std::vector<Sample> all;
  // Each subgroup is pooled by REML at 95%. Its samples are also gathered so the overall average
  // below is pooled over all five studies.
  for (plots::Subgroup* group : {&lab, &field}) {
    std::vector<Sample> samples;
    for (const plots::Study& study : group->studies) samples.push_back(study.sample);
    group->pooled = randomEffectsAverage(samples, AverageMethod::reml, 0.95);
    all.insert(all.end(), samples.begin(), samples.end());
  }
  const MetaAnalysis overall = randomEffectsAverage(all, AverageMethod::reml, 0.95);
  // A narrow and a wide picture, both at font size 32, so the note is tested both wrapped and on
  // one line.
  for (const double width : {360.0, 1100.0}) {
    const std::string svg =
        plots::subgroupForestPlot({lab, field}, overall, {4.5, 1, 0.034}, 0.95, "described", {width, 32});
    const Scale x = axesOf(svg).x;
    std::vector<std::string> order;
    std::vector<double> marked;
    for (const auto& group : elements(svg, "g")) {
      const std::string kind = group.count("class") ? group.at("class") : "";
      if (kind == "heading" || kind == "study" || kind == "pooled subgroup" || kind == "pooled" || kind == "note") {
        // The note group has no data-label, so its entry is "note:".
        order.push_back(kind + ":" + (group.count("data-label") ? group.at("data-label") : ""));
      }
      if (kind == "study" || kind == "pooled subgroup" || kind == "pooled") marked.push_back(number(group, "data-r"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"heading:lab", "study:A", "study:Study 2", "pooled subgroup:lab",
                                               "heading:field &amp; more", "study:C", "study:D", "study:E",
                                               "pooled subgroup:field &amp; more", "pooled:random", "note:"}))
        << width;
    EXPECT_EQ(marked, (std::vector<double>{0.5, 0.3, lab.pooled.r, 0.1, -0.2, 0.15, field.pooled.r, overall.r}));
    // Each diamond's left and right corners are its interval on the axis's scale.
    const auto polygons = elements(svg, "polygon");
    // Three diamonds: one for each subgroup and one overall, in drawing order.
    ASSERT_EQ(polygons.size(), 3u);
    const MetaAnalysis* pooled[] = {&lab.pooled, &field.pooled, &overall};
    for (std::size_t i = 0; i < 3; ++i) {
      double left = 1e9, right = -1e9;
      std::string points = polygons[i].at("points");
      for (std::size_t at = 0; at < points.size();) {
        // std::stod stops at the comma of an "x,y" pair, so only x is read. For "10,5 20,8" it
        // reads 10, skips past the space, then reads 20.
        const double px = std::stod(points.substr(at));
        left = std::min(left, px);
        right = std::max(right, px);
        at = points.find(' ', at);
        at = at == std::string::npos ? points.size() : at + 1;
      }
      // One hundredth of a pixel, converted to data units, is the allowed error at each corner.
      EXPECT_NEAR(x.value(left), pooled[i]->interval.lower, 0.01 * (x.to - x.from) / (x.end - x.start)) << i;
      EXPECT_NEAR(x.value(right), pooled[i]->interval.upper, 0.01 * (x.to - x.from) / (x.end - x.start)) << i;
    }
    // On one line where it fits, else after its first part, in fewer words
    // where even that is wider than the picture.
    const std::string note = width > 1000 ? ">Test of subgroup differences: Q(1) = 4.50, p = .034</text>"
                                          : ">Between subgroups:</text>";
    EXPECT_NE(svg.find(note), std::string::npos) << width;
    EXPECT_NE(svg.find("Q(1) = 4.50, p = .034</text>"), std::string::npos) << width;
  }
}

// A bubble plot read back: each study's circle at its moderator and r on the
// axes' scales, larger for more weight, and every point of the fitted curve
// at tanh(intercept + slope x).
TEST(BubblePlot, EachStudyIsAtItsModeratorAndRAndTheCurveIsTheFit) {
  const std::vector<plots::Study> studies{{"A", {0.5, 40}}, {"", {0.3, 60}}, {"C", {0.1, 100}}, {"D", {-0.2, 30}}};
  const std::vector<double> year{1990, 1995, 2004, 2011}, weights{37, 57, 97, 27};
  const double intercept = 40.5, slope = -0.02;
  const std::function<double(double)> fit = [&](double x) { return intercept + slope * x; };
  const std::string svg = plots::bubblePlot(studies, year, weights, "year", fit, intercept, slope, "described", {360, 32});
  const Axes axes = axesOf(svg);
  const auto circles = elements(svg, "circle");
  ASSERT_EQ(circles.size(), 4u);
  std::map<std::string, double> radius;
  for (const auto& circle : circles) {
    const std::string label = circle.at("data-label");
    // Labels map back to studies; the empty label reads back as "Study 2".
    const std::size_t i = label == "A" ? 0 : label == "Study 2" ? 1 : label == "C" ? 2 : 3;
    // The tolerance is a hundredth of a pixel in data units. fabs is needed because the vertical
    // axis's end lies above its start, which makes end - start negative.
    EXPECT_NEAR(axes.x.value(number(circle, "cx")), year[i], 0.01 * (axes.x.to - axes.x.from) / std::fabs(axes.x.end - axes.x.start)) << label;
    EXPECT_NEAR(axes.y.value(number(circle, "cy")), studies[i].sample.r, 0.01 * (axes.y.to - axes.y.from) / std::fabs(axes.y.end - axes.y.start)) << label;
    radius[label] = number(circle, "r");
  }
  // The weights 97 > 57 > 37 > 27 require the radii C > Study 2 > A > D.
  EXPECT_GT(radius["C"], radius["Study 2"]);
  EXPECT_GT(radius["Study 2"], radius["A"]);
  EXPECT_GT(radius["A"], radius["D"]);
  const auto lines = elements(svg, "polyline");
  ASSERT_EQ(lines.size(), 1u);
  std::istringstream points(lines[0].at("points"));
  std::string point;
  int count = 0;
  while (points >> point) {
    // Each point is "x,y". std::stod reads x up to the comma, and y is parsed from the text after
    // it.
    const double px = std::stod(point), py = std::stod(point.substr(point.find(',') + 1));
    const double x = axes.x.value(px);
    EXPECT_GE(x, 1990 - 0.01);
    EXPECT_LE(x, 2011 + 0.01);
    // Within the hundredth of a pixel the picture writes, along both axes.
    const double along = 0.006 * (axes.x.to - axes.x.from) / std::fabs(axes.x.end - axes.x.start);
    const double dy = 0.006 * (axes.y.to - axes.y.from) / std::fabs(axes.y.end - axes.y.start);
    // y's own rounding plus |slope| times x's rounding bound the error. tanh's slope is at most 1,
    // so an error in x shifts the curve by no more than |slope| times that error. At x = 2000, the
    // fit is 40.5 - 40 = 0.5.
    EXPECT_NEAR(axes.y.value(py), std::tanh(fit(x)), dy + std::fabs(slope) * along) << point;
    ++count;
  }
  // More than 30 points are required, so the curve is sampled finely and not drawn as a few
  // straight pieces.
  EXPECT_GT(count, 30);
}

}  // namespace
}  // namespace statistics
