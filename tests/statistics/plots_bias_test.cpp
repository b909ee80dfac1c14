// The funnel plot and the leave-one-out plot read back from their SVG: each
// mark where the axes' own scales put the values it says it stands for, and
// those the values computed; every word inside the picture, at a phone's
// width with large text too.
#include "statistics/plots_bias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <vector>


namespace statistics {
namespace {

using Attributes = std::map<std::string, std::string>;

Attributes attributesOf(const std::string& text) {
  Attributes attributes;
  const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute); a != std::sregex_iterator(); ++a) {
    attributes[(*a)[1]] = (*a)[2];
  }
  return attributes;
}

// The attributes of each element `tag` of an SVG, in order.
std::vector<Attributes> elements(const std::string& svg, const std::string& tag) {
  std::vector<Attributes> found;
  const std::regex element("<" + tag + R"(((?:\s+[\w-]+="[^"]*")*)\s*/?>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    found.push_back(attributesOf((*it)[1]));
  }
  return found;
}

// The groups of a class: their attributes and what they hold.
struct Group {
  Attributes attributes;
  std::string inside;
};

std::vector<Group> groups(const std::string& svg, const std::string& className) {
  std::vector<Group> found;
  const std::regex group("<g class=\"" + className + R"("((?:\s+[\w-]+="[^"]*")*)>(.*?)</g>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), group); it != std::sregex_iterator(); ++it) {
    found.push_back({attributesOf((*it)[1]), (*it)[2]});
  }
  return found;
}

double number(const Attributes& attributes, const std::string& name) {
  const auto it = attributes.find(name);
  EXPECT_NE(it, attributes.end()) << name;
  return it == attributes.end() ? NAN : std::stod(it->second);
}

// A scale read from an axis's data-* attributes; its ends, like every
// pixel, are written to a hundredth.
struct Scale {
  double from, to, start, end;
  double pixel(double value) const { return start + (value - from) / (to - from) * (end - start); }
};

Scale horizontal(const std::string& svg) {
  const Attributes axis = groups(svg, "axis").at(0).attributes;
  return {number(axis, "data-from"), number(axis, "data-to"), number(axis, "data-x-from"), number(axis, "data-x-to")};
}

// Every word lies inside the picture's width (its own: never below 16
// em), at most as wide as the pictures' font makes it (0.64 em a
// character, 0.72 bold, 0.2 em of box).
void expectWordsInside(const std::string& svg, double width, double fontSize) {
  const double drawn = number(elements(svg, "svg").at(0), "width");
  EXPECT_EQ(drawn, std::max(width, 16 * fontSize));
  width = drawn;
  const std::regex text(R"re(<text((?:\s+[\w-]+="[^"]*")*)>([^<]*)</text>)re");
  int count = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    const Attributes attributes = attributesOf((*it)[1]);
    if (attributes.count("transform")) continue;  // turned upright, along the height
    const std::string words = std::regex_replace((*it)[2].str(), std::regex("&[a-z]+;"), "&");
    std::size_t characters = 0;
    for (const char c : words) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const bool bold = attributes.count("font-weight") > 0;
    const double wide = (static_cast<double>(characters) * (bold ? 0.72 : 0.64) + 0.2) * fontSize;
    const double x = number(attributes, "x");
    const std::string anchor = attributes.at("text-anchor");
    const double left = anchor == "start" ? x : anchor == "end" ? x - wide : x - wide / 2;
    EXPECT_GE(left, -0.01) << words;
    EXPECT_LE(left + wide, width + 0.01) << words;
    ++count;
  }
  EXPECT_GT(count, 0);
}

// Six studies of Fisher's z and their standard errors, and two filled in.
const std::vector<plots::FunnelStudy> Funnel{
    {"Axelsson", 0.189, 0.0976, false},   {"Bruce", 0.354, 0.1387, false}, {"Cohen", 0.0, 0.1280, false},
    {"Jerant", -0.04, 0.0361, false},     {"Quine", 0.131, 0.0526, false}, {"O'Cleirigh & co", 0.5, 0.2, false},
    {"Filled 1", -0.3, 0.2, true},        {"Filled 2", -0.12, 0.1387, true}};
constexpr double PooledZ = 0.1076;
// The normal quantile of a 95% region, qnorm(0.975).
constexpr double Q95 = 1.959963984540054;

TEST(FunnelPlot, EachStudyIsItsZAgainstItsStandardErrorInTheRegionsFrame) {
  for (const plots::Size size : {plots::Size{640, 16}, plots::Size{360, 32}}) {
    const std::string svg = plots::funnelPlot(Funnel, PooledZ, 0.95, "described", size);
    const Scale x = horizontal(svg);
    const Attributes vertical = groups(svg, "axis vertical").at(0).attributes;
    const Scale y{number(vertical, "data-from"), number(vertical, "data-to"), number(vertical, "data-y-from"),
                  number(vertical, "data-y-to")};
    // The standard error grows downwards from 0 at the top.
    EXPECT_EQ(y.from, 0);
    EXPECT_GE(y.to, 0.2);
    EXPECT_LT(y.start, y.end);
    std::vector<Attributes> marks;
    for (const Attributes& circle : elements(svg, "circle")) {
      if (circle.at("class").rfind("study", 0) == 0) marks.push_back(circle);
    }
    ASSERT_EQ(marks.size(), Funnel.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const plots::FunnelStudy& study = Funnel[i];
      EXPECT_EQ(number(marks[i], "data-z"), study.z);
      EXPECT_EQ(number(marks[i], "data-se"), study.se);
      EXPECT_EQ(marks[i].at("data-label"), study.label == "O'Cleirigh & co" ? "O'Cleirigh &amp; co" : study.label);
      EXPECT_NEAR(number(marks[i], "cx"), x.pixel(study.z), 0.011) << i;
      EXPECT_NEAR(number(marks[i], "cy"), y.pixel(study.se), 0.011) << i;
      // The filled studies hollow.
      EXPECT_EQ(marks[i].at("class"), study.filled ? "study filled" : "study");
      EXPECT_EQ(marks[i].at("fill"), study.filled ? "#fff" : "#000");
    }
    // The region: its apex at the pooled z and a standard error of 0, its
    // base at the axis's end, z -/+ 1.96 se wide.
    const Group region = groups(svg, "region").at(0);
    EXPECT_EQ(number(region.attributes, "data-z"), PooledZ);
    EXPECT_EQ(number(region.attributes, "data-se-to"), y.to);
    const Attributes polygon = elements(region.inside, "polygon").at(0);
    std::vector<double> points;
    const std::string text = polygon.at("points");
    const std::regex coordinate(R"(-?[\d.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), coordinate); it != std::sregex_iterator(); ++it) {
      points.push_back(std::stod(it->str()));
    }
    ASSERT_EQ(points.size(), 6u);
    EXPECT_NEAR(points[0], x.pixel(PooledZ - Q95 * y.to), 0.011);
    EXPECT_NEAR(points[1], y.pixel(y.to), 0.011);
    EXPECT_NEAR(points[2], x.pixel(PooledZ), 0.011);
    EXPECT_NEAR(points[3], y.pixel(0), 0.011);
    EXPECT_NEAR(points[4], x.pixel(PooledZ + Q95 * y.to), 0.011);
    EXPECT_NEAR(points[5], y.pixel(y.to), 0.011);
    // Every study and the whole region within the axis.
    EXPECT_LE(x.from, PooledZ - Q95 * y.to);
    EXPECT_GE(x.to, 0.5);
    expectWordsInside(svg, size.width, size.fontSize * 0.875);
  }
}

TEST(LeaveOneOutPlot, EachRowIsTheAverageWithoutItsStudy) {
  const std::vector<Sample> samples{{0.187, 109}, {0.162, 749}, {0.34, 55}, {0.32, 107}, {0.27, 72}, {0.0, 65}};
  const std::vector<std::string> labels{"Axelsson et al. 2009", "Axelsson et al. 2011", "Bruce et al. 2010",
                                        "Christensen et al. 1999", "Christensen & Smith 1995", "Cohen et al. 2004"};
  std::vector<plots::LeftOut> rows;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<Sample> others = samples;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    rows.push_back({labels[i], randomEffectsAverage(others, AverageMethod::reml, 0.9)});
  }
  const MetaAnalysis all = randomEffectsAverage(samples, AverageMethod::reml, 0.9);
  for (const plots::Size size : {plots::Size{640, 16}, plots::Size{360, 32}}) {
    const std::string svg = plots::leaveOneOutPlot(rows, all, 0.9, "described", size);
    const Scale x = horizontal(svg);
    const std::vector<Group> marks = groups(svg, "left-out");
    ASSERT_EQ(marks.size(), rows.size());
    double lastY = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const MetaAnalysis& average = rows[i].average;
      EXPECT_EQ(marks[i].attributes.at("data-label"),
                i == 4 ? "Christensen &amp; Smith 1995" : labels[i]);
      EXPECT_EQ(number(marks[i].attributes, "data-r"), average.r);
      EXPECT_EQ(number(marks[i].attributes, "data-lower"), average.interval.lower);
      EXPECT_EQ(number(marks[i].attributes, "data-upper"), average.interval.upper);
      const Attributes line = elements(marks[i].inside, "line").at(0);
      EXPECT_NEAR(number(line, "x1"), x.pixel(average.interval.lower), 0.006);
      EXPECT_NEAR(number(line, "x2"), x.pixel(average.interval.upper), 0.006);
      const Attributes square = elements(marks[i].inside, "rect").at(0);
      EXPECT_NEAR(number(square, "x") + number(square, "width") / 2, x.pixel(average.r), 0.011);
      // A row below the one before.
      EXPECT_GT(number(line, "y1"), lastY);
      lastY = number(line, "y1");
    }
    const Group whole = groups(svg, "all").at(0);
    EXPECT_EQ(number(whole.attributes, "data-r"), all.r);
    const Attributes line = elements(whole.inside, "line").at(0);
    EXPECT_NEAR(number(line, "x1"), x.pixel(all.r), 0.006);
    EXPECT_NEAR(number(line, "x2"), x.pixel(all.r), 0.006);
    EXPECT_LE(x.from, all.interval.lower);
    EXPECT_NE(svg.find("<title id=\"plot-title\">Leave-one-out plot</title>"), std::string::npos);
    expectWordsInside(svg, size.width, size.fontSize * 0.875);
  }
}

}  // namespace
}  // namespace statistics
