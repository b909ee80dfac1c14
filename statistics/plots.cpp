#include "statistics/plots.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "conversion/number_text.h"
#include "statistics/apa.h"
#include "statistics/wide_sum.h"

namespace statistics::plots {

namespace {

// ---- Writing SVG ----

// The colour of what the statistics found (the pooled diamonds, the
// prediction interval, the target and the marked power), the window's
// accent.
constexpr std::string_view Accent = "#308cc6";

// `name="<accent>"`, then the rest of a mark's attributes.
std::string accented(std::string_view name, std::string_view rest = {}) {
  std::string attributes(name);
  attributes += "=\"";
  attributes += Accent;
  attributes += '"';
  if (!rest.empty()) {
    attributes += ' ';
    attributes += rest;
  }
  return attributes;
}

// A coordinate or a length, to a hundredth of a pixel.
void appendNumber(std::string& out, double value) {
  if (value < 0 && value <= -0.005) out += '-';
  char digits[64];
  out.append(digits, conversion::writeFixed(digits, std::end(digits), std::fabs(value), 2).ptr);
}

// A value a mark stands for, as the data forms write it.
void appendValue(std::string& out, double value) {
  char digits[32];
  out.append(digits, conversion::writeShortest(digits, std::end(digits), value).ptr);
}

// ` name="12.34"`: an attribute of pixels.
void appendPixels(std::string& out, std::string_view name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendNumber(out, value);
  out += '"';
}

// ` data-name="0.5"`: an attribute of a value a mark stands for.
void appendData(std::string& out, std::string_view name, double value) {
  out += " data-";
  out += name;
  out += "=\"";
  appendValue(out, value);
  out += '"';
}

// Text inside an element or an attribute, as XML asks.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

class Svg {
 public:
  Svg(double width, double height, double fontSize, std::string_view kind, const std::string& description)
      : m_fontSize(fontSize) {
    m_text += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot ";
    m_text += kind;
    m_text += '"';
    appendPixels(m_text, "width", width);
    appendPixels(m_text, "height", height);
    m_text += " viewBox=\"0 0 ";
    appendNumber(m_text, width);
    m_text += ' ';
    appendNumber(m_text, height);
    m_text += "\" role=\"img\" aria-labelledby=\"plot-title plot-description\" font-family=\"DejaVu Sans, sans-serif\" "
              "font-size=\"";
    appendNumber(m_text, fontSize);
    m_text += "\"><title id=\"plot-title\">";
    appendEscaped(m_text, kind == "forest" ? "Forest plot" : kind == "scatter" ? "Scatter plot" : "Power curve");
    m_text += "</title><desc id=\"plot-description\">";
    appendEscaped(m_text, description);
    m_text += "</desc><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
  }

  double fontSize() const { return m_fontSize; }

  void line(double x1, double y1, double x2, double y2, std::string_view attributes = "stroke=\"#000\"") {
    m_text += "<line";
    appendPixels(m_text, "x1", x1);
    appendPixels(m_text, "y1", y1);
    appendPixels(m_text, "x2", x2);
    appendPixels(m_text, "y2", y2);
    m_text += ' ';
    m_text += attributes;
    m_text += "/>";
  }

  // `anchor`: start, middle or end.
  void text(double x, double y, std::string_view content, std::string_view anchor = "start",
            std::string_view attributes = "") {
    m_text += "<text";
    appendPixels(m_text, "x", x);
    appendPixels(m_text, "y", y);
    m_text += " text-anchor=\"";
    m_text += anchor;
    m_text += '"';
    if (!attributes.empty()) {
      m_text += ' ';
      m_text += attributes;
    }
    m_text += '>';
    appendEscaped(m_text, content);
    m_text += "</text>";
  }

  // The start of a group that stands for values: <g class="..." data-name="value" ...>.
  void open(std::string_view className, std::initializer_list<std::pair<std::string_view, double>> values,
            std::string_view label = {}) {
    m_text += "<g class=\"";
    m_text += className;
    m_text += '"';
    for (const auto& [name, value] : values) appendData(m_text, name, value);
    if (!label.empty()) {
      m_text += " data-label=\"";
      appendEscaped(m_text, label);
      m_text += '"';
    }
    m_text += '>';
  }
  void close() { m_text += "</g>"; }

  std::string& raw() { return m_text; }

  std::string finish() {
    m_text += "</svg>";
    return std::move(m_text);
  }

 private:
  double m_fontSize;
  std::string m_text;
};

// A linear scale from values to pixels.
struct Scale {
  double from = 0, to = 1;    // values
  double start = 0, end = 1;  // pixels
  double operator()(double value) const { return start + (value - from) / (to - from) * (end - start); }
};

// A step of 1, 2, 2.5 or 5 times a power of ten, near `range` / `count`.
double niceStep(double range, int count) {
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

// At most how wide a text is at font size f: DejaVu Sans, the pictures'
// font, has digits of 0.64 em (0.7 bold) and most letters narrower; one
// browser's box adds about 0.15 em.
double textWidth(std::string_view text, double f, bool bold = false) {
  std::size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;  // not a UTF-8 continuation byte
  }
  return (static_cast<double>(characters) * (bold ? 0.72 : 0.64) + 0.2) * f;
}

// The distance between two lines of a picture's words: a browser's box of
// a line is up to 1.36 em tall.
constexpr double LineStep = 1.45;

// A box of a picture, in pixels, y downwards.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool inside(const Box& frame) const {
    return left >= frame.left && right <= frame.right && top >= frame.top && bottom <= frame.bottom;
  }
  bool meets(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// How far a browser's box of a line of the pictures' words reaches above
// and below its baseline (DejaVu Sans: 0.93 and 0.24 em, with room).
constexpr double TextAscent = 1.0, TextDescent = 0.3;

// The box of `lines` lines of words `wide` pixels wide, the first line's
// baseline at `baseline`.
Box textBox(double left, double baseline, double wide, int lines, double f) {
  return {left, baseline - TextAscent * f, left + wide, baseline + ((lines - 1) * LineStep + TextDescent) * f};
}

struct Point {
  double x = 0, y = 0;
};

// The highest and the lowest pixel (least and greatest y) of a polyline
// between x = from and x = to.
std::pair<double, double> curveSpan(const std::vector<Point>& curve, double from, double to) {
  double highest = std::numeric_limits<double>::infinity(), lowest = -highest;
  const auto take = [&](double y) {
    highest = std::min(highest, y);
    lowest = std::max(lowest, y);
  };
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    const Point a = curve[i], b = curve[i + 1];
    if (b.x < from || a.x > to) continue;
    // The segment's part within [from, to]: its ends, cut where they reach past.
    const auto at = [&](double x) { return b.x == a.x ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x); };
    take(at(std::max(a.x, from)));
    take(at(std::min(b.x, to)));
  }
  return {highest, lowest};
}

// Whether the polyline keeps `clear` pixels off the box: over the box's
// width (and `clear` to each side) it stays wholly above or wholly below.
bool clearOfCurve(const std::vector<Point>& curve, const Box& box, double clear) {
  const auto [highest, lowest] = curveSpan(curve, box.left - clear, box.right + clear);
  return lowest < box.top - clear || highest > box.bottom + clear;
}

// `text`, or as much of it as fits `room`, whole characters, with "…" after.
std::string fitted(std::string text, double room, double f, bool bold) {
  if (textWidth(text, f, bold) <= room) return text;
  while (!text.empty() && textWidth(text + "…", f, bold) > room) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  return text + "…";
}

// The axis along the bottom: its line, ticks and their labels, and the scale
// it shows, for the checks.
template <typename Label>
void axis(Svg& svg, const Scale& scale, double y, double step, const Label& label, std::string_view title) {
  const double f = svg.fontSize();
  std::string& out = svg.raw();
  out += "<g class=\"axis\"";
  appendData(out, "from", scale.from);
  appendData(out, "to", scale.to);
  appendPixels(out, "data-x-from", scale.start);
  appendPixels(out, "data-x-to", scale.end);
  out += '>';
  svg.line(scale.start, y, scale.end, y);
  const double first = std::ceil(scale.from / step - 1e-9) * step;
  for (double tick = first; tick <= scale.to + step * 1e-9; tick += step) {
    const double value = std::fabs(tick) < step * 1e-9 ? 0.0 : tick;
    svg.line(scale(value), y, scale(value), y + 0.35 * f);
    svg.text(scale(value), y + 1.4 * f, label(value), "middle");
  }
  if (!title.empty()) svg.text((scale.start + scale.end) / 2, y + (1.4 + LineStep) * f, title, "middle");
  svg.close();
}

std::string correlationLabel(double value) { return apa::bounded(value); }

// Past the largest N (2^63 - 1), where the axis of a huge N ends, the
// value's exact digits.
constexpr double BeyondN = 0x1p63;

std::string integerLabel(double value) {
  if (value >= BeyondN) {
    char digits[32];
    return {digits, conversion::writeFixed(digits, std::end(digits), value, 0).ptr};
  }
  return apa::integer(static_cast<std::int64_t>(std::llround(value)));
}

// "r [lower, upper]" as a paper prints it.
std::string intervalText(double r, Interval interval) {
  return apa::bounded(r) + " [" + apa::bounded(interval.lower) + ", " + apa::bounded(interval.upper) + "]";
}

}  // namespace

namespace {

// The forest plot laid out for a width and a text size: the scale, each
// row's words, where each row stands, and the marks drawn there.
class Forest {
 public:
  Forest(const std::vector<Study>& studies, const MetaAnalysis& average, const std::optional<MetaAnalysis>& fixed,
         double level, Size size)
      : m_studies(studies),
        m_average(average),
        m_fixed(fixed),
        m_f(size.fontSize * 0.875),
        m_width(std::max(size.width, 16 * m_f)),
        // Beside one another where there is room; on a narrow screen each
        // study's label and numbers stand above its line, which then spans
        // the width.
        m_wide(m_width >= 34 * m_f),
        m_margin(0.6 * m_f),
        m_percent(apa::percent(level)) {
    for (const Study& study : studies) {
      m_intervals.push_back(correlationInterval(study.sample, level));
      m_largestWeight = std::max(m_largestWeight, static_cast<double>(study.sample.n - 3));
    }
    fitScale();
    makeRows();
    placeRows();
  }

  std::string draw(const std::string& description) const {
    Svg svg(m_width, m_rowsEnd + 3.7 * m_f, m_f, "forest", description);
    svg.text(m_margin, 1.2 * m_f, "Study", "start", "font-weight=\"bold\"");
    svg.text(m_width - m_margin, 1.2 * m_f, "r [" + m_percent + "% CI]", "end", "font-weight=\"bold\"");
    nullLine(svg);
    for (std::size_t i = 0; i < m_studies.size(); ++i) study(svg, i);
    std::size_t index = m_studies.size();
    if (m_fixed) diamond(svg, *m_fixed, "fixed", index++);
    diamond(svg, m_average, m_average.method == AverageMethod::fixed ? "fixed" : "random", index++);
    if (m_average.prediction) prediction(svg, index);
    axis(svg, m_scale, m_rowsEnd + 0.4 * m_f, m_step, correlationLabel, "r");
    return svg.finish();
  }

 private:
  // A row's words: the label (the shorter one where the longer does not
  // fit), and the numbers. Wide, the label has the column left of the
  // scale; narrow, it shares a line with the numbers, or has a line of its
  // own above them.
  struct Row {
    std::string label;
    std::string numbers;
    bool bold = false;
    bool twoLines = false;
  };

  // The scale of r, from 0 and every limit shown, in round steps.
  void fitScale() {
    double low = m_average.interval.lower, high = m_average.interval.upper;
    for (const Interval& interval : m_intervals) {
      low = std::min(low, interval.lower);
      high = std::max(high, interval.upper);
    }
    if (m_average.prediction) {
      low = std::min(low, m_average.prediction->lower);
      high = std::max(high, m_average.prediction->upper);
    }
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    m_step = niceStep(std::max(high - low, 0.05), m_wide ? 5 : 4);
    m_scale.from = std::max(-1.0, std::floor(low / m_step) * m_step);
    m_scale.to = std::min(1.0, std::ceil(high / m_step) * m_step);
    if (m_wide) {
      m_scale.start = 0.3 * m_width;
      m_scale.end = 0.7 * m_width;
    } else {
      // Room at the ends for half of the axis's widest label.
      const double half =
          std::max(textWidth(correlationLabel(m_scale.from), m_f), textWidth(correlationLabel(m_scale.to), m_f)) / 2;
      m_scale.start = m_margin + half;
      m_scale.end = m_width - m_margin - half;
    }
    m_labelRoom = m_wide ? m_scale.start - m_margin - 0.5 * m_f : m_width - 2 * m_margin;
  }

  Row row(std::string_view longer, std::string_view shorter, std::string numbers, bool bold) const {
    Row made{std::string(longer), std::move(numbers), bold};
    const double beside = m_wide ? 0.0 : textWidth(made.numbers, m_f, bold) + m_f;
    const auto fits = [&](std::string_view text, double also) {
      return textWidth(text, m_f, bold) + also <= m_labelRoom;
    };
    if (fits(longer, beside)) return made;
    if (fits(shorter, beside)) {
      made.label = shorter;
      return made;
    }
    // A line of its own (narrow), the longer label where it fits there.
    made.twoLines = !m_wide;
    made.label = !m_wide && fits(longer, 0) ? std::string(longer) : fitted(std::string(shorter), m_labelRoom, m_f, bold);
    return made;
  }

  Row pooledRow(const MetaAnalysis& pooled) const {
    if (!pooled.label.empty()) return row(pooled.label, pooled.shortLabel, intervalText(pooled.r, pooled.interval), true);
    if (pooled.method == AverageMethod::fixed) {
      return row("Fixed effect", "Fixed", intervalText(pooled.r, pooled.interval), true);
    }
    const bool dl = pooled.method == AverageMethod::dersimonianLaird;
    return row(dl ? "Random effects (DL)" : "Random effects (REML)", dl ? "Random (DL)" : "Random (REML)",
               intervalText(pooled.r, pooled.interval), true);
  }

  std::string studyLabel(std::size_t i) const {
    return m_studies[i].label.empty() ? "Study " + apa::integer(static_cast<std::int64_t>(i + 1)) : m_studies[i].label;
  }

  // The studies, the pooled estimates, the prediction interval.
  void makeRows() {
    for (std::size_t i = 0; i < m_studies.size(); ++i) {
      m_rows.push_back(row(studyLabel(i), studyLabel(i), intervalText(m_studies[i].sample.r, m_intervals[i]), false));
    }
    if (m_fixed) m_rows.push_back(pooledRow(*m_fixed));
    m_rows.push_back(pooledRow(m_average));
    if (m_average.prediction) {
      // Appended piece by piece: GCC 12 at -O3 warns, wrongly, of an overlap
      // in "[" + text.
      std::string limits(1, '[');
      limits += apa::bounded(m_average.prediction->lower);
      limits += ", ";
      limits += apa::bounded(m_average.prediction->upper);
      limits += ']';
      m_rows.push_back(row(m_percent + "% prediction interval", m_percent + "% PI", limits, false));
    }
  }

  // Where each row begins; its words, then (narrow) its mark below them.
  void placeRows() {
    double next = Top * m_f;
    for (const Row& each : m_rows) {
      m_rowTops.push_back(next);
      next += m_wide ? 1.9 * m_f : (each.twoLines ? (3.0 + LineStep) * m_f : 3.0 * m_f);
    }
    m_rowsEnd = next;
  }

  double markY(std::size_t index) const {
    if (m_wide) return m_rowTops[index] + 0.95 * m_f;
    return m_rowTops[index] + (m_rows[index].twoLines ? (2.1 + LineStep) * m_f : 2.1 * m_f);
  }

  // The line of no correlation: wide, down the column of the marks; narrow,
  // where the words span the width, through each row's mark alone.
  void nullLine(Svg& svg) const {
    if (!(m_scale.from < 0 && m_scale.to > 0)) return;
    constexpr std::string_view Null = "stroke=\"#888\" stroke-dasharray=\"3 3\" class=\"null\"";
    if (m_wide) {
      svg.line(m_scale(0), Top * m_f, m_scale(0), m_rowsEnd, Null);
      return;
    }
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
      svg.line(m_scale(0), markY(index) - 0.55 * m_f, m_scale(0), markY(index) + 0.55 * m_f, Null);
    }
  }

  // The row's words: the label, and the numbers at the right end of the
  // same line or of the next.
  void words(Svg& svg, std::size_t index) const {
    const Row& each = m_rows[index];
    const double y = m_rowTops[index] + (m_wide ? 1.3 * m_f : 1.1 * m_f);
    const std::string_view weight = each.bold ? "font-weight=\"bold\"" : "";
    svg.text(m_margin, y, each.label, "start", weight);
    svg.text(m_width - m_margin, each.twoLines ? y + LineStep * m_f : y, each.numbers, "end", weight);
  }

  void study(Svg& svg, std::size_t i) const {
    const Study& study = m_studies[i];
    const Interval& interval = m_intervals[i];
    const double y = markY(i);
    svg.open("study", {{"r", study.sample.r}, {"lower", interval.lower}, {"upper", interval.upper}}, studyLabel(i));
    words(svg, i);
    svg.line(m_scale(interval.lower), y, m_scale(interval.upper), y);
    // The square's area follows the study's weight, N - 3.
    const double side = m_f * (0.35 + 0.75 * std::sqrt(static_cast<double>(study.sample.n - 3) / m_largestWeight));
    std::string& out = svg.raw();
    out += "<rect";
    appendPixels(out, "x", m_scale(study.sample.r) - side / 2);
    appendPixels(out, "y", y - side / 2);
    appendPixels(out, "width", side);
    appendPixels(out, "height", side);
    out += " fill=\"#000\"/>";
    svg.close();
  }

  void diamond(Svg& svg, const MetaAnalysis& pooled, std::string_view model, std::size_t index) const {
    const double y = markY(index);
    const double half = 0.45 * m_f;
    svg.open("pooled", {{"r", pooled.r}, {"lower", pooled.interval.lower}, {"upper", pooled.interval.upper}}, model);
    words(svg, index);
    std::string& out = svg.raw();
    out += "<polygon points=\"";
    for (const auto& [x, dy] :
         {std::pair{m_scale(pooled.interval.lower), 0.0}, std::pair{m_scale(pooled.r), -half},
          std::pair{m_scale(pooled.interval.upper), 0.0}, std::pair{m_scale(pooled.r), half}}) {
      appendNumber(out, x);
      out += ',';
      appendNumber(out, y + dy);
      out += ' ';
    }
    out.back() = '"';
    out += ' ' + accented("fill", "stroke=\"#000\"") + "/>";
    svg.close();
  }

  void prediction(Svg& svg, std::size_t index) const {
    const Interval& limits = *m_average.prediction;
    const double y = markY(index);
    svg.open("prediction", {{"lower", limits.lower}, {"upper", limits.upper}});
    words(svg, index);
    const double a = m_scale(limits.lower), b = m_scale(limits.upper);
    const std::string stroke = accented("stroke", "stroke-width=\"2\"");
    svg.line(a, y, b, y, stroke);
    svg.line(a, y - 0.35 * m_f, a, y + 0.35 * m_f, stroke);
    svg.line(b, y - 0.35 * m_f, b, y + 0.35 * m_f, stroke);
    svg.close();
  }

  // The first row's top, below the column heads, in font sizes.
  static constexpr double Top = 1.8;

  const std::vector<Study>& m_studies;
  const MetaAnalysis& m_average;
  const std::optional<MetaAnalysis>& m_fixed;
  double m_f, m_width;
  bool m_wide;
  double m_margin;
  std::string m_percent;
  std::vector<Interval> m_intervals;
  double m_largestWeight = 0;
  double m_step = 0;
  Scale m_scale;
  double m_labelRoom = 0;
  std::vector<Row> m_rows;
  std::vector<double> m_rowTops;
  double m_rowsEnd = 0;
};

}  // namespace

std::string forestPlot(const std::vector<Study>& studies, const MetaAnalysis& average,
                       const std::optional<MetaAnalysis>& fixed, double level, const std::string& description,
                       Size size) {
  return Forest(studies, average, fixed, level, size).draw(description);
}

std::string powerCurve(double r, double rho0, std::int64_t covariates, double alpha, Alternative alternative,
                       PowerMethod method, std::int64_t markedN, std::optional<double> target,
                       const std::string& description, Size size) {
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double height = std::clamp(0.62 * width, 14 * f, 24 * f);
  // Left: the title "Power" turned, and the labels "1.00"; right, half the
  // label of the axis's last N.
  const double left = 3.8 * f, top = 1.2 * f, bottom = 3.4 * f;

  // N from 4 (and the covariates) to a round number beyond the N marked.
  // (In doubles: twice a huge N leaves std::int64_t.)
  const double highest = std::max(2.0 * static_cast<double>(markedN), static_cast<double>(markedN) + 10);
  const double first = 4 + static_cast<double>(covariates);
  const double nStep = niceStep(highest - first, width >= 30 * f ? 6 : 4);
  Scale x;
  x.from = first;
  x.to = std::ceil(highest / nStep) * nStep;
  x.start = left;
  x.end = width - std::max(1.2 * f, textWidth(integerLabel(x.to), f) / 2 + 0.3 * f);
  Scale y;
  y.from = 0;
  y.to = 1;
  y.start = height - bottom;
  y.end = top;

  Svg svg(width, height, f, "power", description);
  // The power at 120 N over the axis, each N a whole number of pairs.
  std::string& out = svg.raw();
  out += "<polyline class=\"curve\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" points=\"";
  constexpr int Points = 120;
  std::int64_t previous = 0;
  std::vector<Point> curve;  // kept, so that the marked point's words keep off it
  for (int i = 0; i <= Points; ++i) {
    const double at = x.from + (x.to - x.from) * i / Points;
    if (at >= BeyondN) break;  // no N there
    const auto n = static_cast<std::int64_t>(std::llround(at));
    if (n <= previous || n < 4 + covariates) continue;
    previous = n;
    curve.push_back({x(static_cast<double>(n)), y(power(r, n - covariates, alpha, alternative, method, rho0))});
    appendNumber(out, curve.back().x);
    out += ',';
    appendNumber(out, curve.back().y);
    out += ' ';
  }
  out.back() = '"';
  out += "/>";

  // The power axis on the left.
  out += "<g class=\"axis vertical\">";
  svg.line(x.start, y.start, x.start, y.end);
  for (int i = 0; i <= 5; ++i) {
    const double value = i / 5.0;
    svg.line(x.start - 0.35 * f, y(value), x.start, y(value));
    svg.text(x.start - 0.5 * f, y(value) + 0.35 * f, apa::bounded(value), "end");
  }
  std::string turn = "transform=\"rotate(-90 ";
  appendNumber(turn, 1.1 * f);
  turn += ' ';
  appendNumber(turn, (y.start + y.end) / 2);
  turn += ")\"";
  svg.text(1.1 * f, (y.start + y.end) / 2, "Power", "middle", turn);
  svg.close();

  // The words' boxes kept clear of the lines and of one another.
  const double clear = 0.25 * f;
  std::vector<Box> taken;
  if (target) {
    // The target's words above its line at the right end, unless the curve
    // runs there (a high target): then above it at the left, where the
    // curve, short of the N that reaches the target, is below the line, or
    // below it at the right, where the curve is above.
    const double ty = y(*target);
    const std::string targetText = "target " + apa::bounded(*target);
    const double wide = textWidth(targetText, f);
    const Box atEnd = textBox(x.end - wide, ty - 0.4 * f, wide, 1, f);
    const Box atStart = textBox(x.start + 0.3 * f, ty - 0.4 * f, wide, 1, f);
    const Box underEnd = textBox(x.end - wide, ty + 1.3 * f, wide, 1, f);
    const bool atLeft = !clearOfCurve(curve, atEnd, clear) && clearOfCurve(curve, atStart, clear);
    const bool under = !atLeft && !clearOfCurve(curve, atEnd, clear) && clearOfCurve(curve, underEnd, clear);
    svg.open("target", {{"power", *target}});
    svg.line(x.start, ty, x.end, ty, accented("stroke", "stroke-dasharray=\"5 4\""));
    svg.text(atLeft ? atStart.left : x.end, under ? ty + 1.3 * f : ty - 0.4 * f, targetText, atLeft ? "start" : "end");
    svg.close();
    taken.push_back({x.start, ty - 1.0, x.end, ty + 1.0});
    taken.push_back(atLeft ? atStart : under ? underEnd : atEnd);
  }
  const double reached = power(r, markedN - covariates, alpha, alternative, method, rho0);
  svg.open("marked", {{"n", static_cast<double>(markedN)}, {"power", reached}});
  const double mx = x(static_cast<double>(markedN)), my = y(reached);
  svg.line(mx, y.start, mx, my, "stroke=\"#888\" stroke-dasharray=\"3 3\"");
  out += "<circle";
  appendPixels(out, "cx", mx);
  appendPixels(out, "cy", my);
  appendPixels(out, "r", 0.35 * f);
  out += ' ' + accented("fill", "stroke=\"#000\"") + "/>";
  // The words beside the point, on one line or two, in the first place
  // where their box stays inside the plot and off the axes, the curve and
  // the target's line and words: below and right of the point, then above
  // and left (both off a rising curve), then the other two; a side's words
  // move down or up past the curve over their width.
  const std::string nText = "N = " + apa::integer(markedN), powerText = "power " + apa::bounded(reached);
  const std::string both = nText + ", " + powerText;
  const double gap = 0.6 * f;
  const Box plot{x.start + 0.2 * f, 0.0, width - 0.3 * f, y.start - clear};
  const auto place = [&](int lines, bool right, bool below) -> std::optional<double> {
    const double wide = lines == 1 ? textWidth(both, f) : std::max(textWidth(nText, f), textWidth(powerText, f));
    const double from = right ? mx + gap : mx - gap - wide;
    const auto [curveTop, curveBottom] = curveSpan(curve, from - clear, from + wide + clear);
    const double tall = (TextAscent + (lines - 1) * LineStep + TextDescent) * f;
    double baseline = below ? std::max(my + 1.3 * f, curveBottom + clear + TextAscent * f)
                            : std::min(my - 0.6 * f, curveTop - clear - tall + TextAscent * f);
    // Further down (or up) past the target's line and words in the way.
    for (std::size_t moves = 0; moves <= taken.size(); ++moves) {
      const Box box = textBox(from, baseline, wide, lines, f);
      const auto met = std::find_if(taken.begin(), taken.end(), [&](const Box& other) { return box.meets(other); });
      if (met == taken.end()) {
        if (!box.inside(plot) || !clearOfCurve(curve, box, 0)) return std::nullopt;
        return baseline;
      }
      baseline = below ? met->bottom + clear + TextAscent * f : met->top - clear - tall + TextAscent * f;
    }
    return std::nullopt;
  };
  // Right and below, left and above, right and above, left and below.
  constexpr std::pair<bool, bool> Sides[] = {{true, true}, {false, false}, {true, false}, {false, true}};
  bool placed = false;
  for (const int lines : {1, 2}) {
    for (const auto& [right, below] : Sides) {
      const std::optional<double> baseline = placed ? std::nullopt : place(lines, right, below);
      if (!baseline) continue;
      placed = true;
      const double at = right ? mx + gap : mx - gap;
      const std::string_view anchor = right ? "start" : "end";
      if (lines == 1) {
        svg.text(at, *baseline, both, anchor);
      } else {
        svg.text(at, *baseline, nText, anchor);
        svg.text(at, *baseline + LineStep * f, powerText, anchor);
      }
    }
  }
  if (!placed) {
    // Nowhere clear (a picture at its least width): two lines below, within it.
    const double at = std::clamp(mx + gap, plot.left, std::max(plot.left, plot.right - textWidth(powerText, f)));
    svg.text(at, my + 1.3 * f, nText, "start");
    svg.text(at, my + (1.3 + LineStep) * f, powerText, "start");
  }
  svg.close();

  axis(svg, x, y.start, nStep, integerLabel, "N (pairs)");
  return svg.finish();
}

namespace {

// The number of decimals that show every tick of a step (1, 2, 2.5 or 5
// times a power of ten).
int stepDecimals(double step) {
  int decimals = 0;
  while (decimals < 15 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                              1e-9 * step * std::pow(10.0, decimals)) {
    ++decimals;
  }
  return decimals;
}

// A tick's label with the step's decimals, the minus sign U+2212.
std::string tickLabel(double value, int decimals) {
  char digits[64];
  const std::string magnitude(digits, conversion::writeFixed(digits, std::end(digits), std::fabs(value), decimals).ptr);
  const bool zero = magnitude.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "\u2212" + magnitude : magnitude;
}

// A scale over [low, high] in round steps, about `count` of them; its step.
double roundScale(Scale& scale, double low, double high, int count) {
  if (!(high > low)) {
    // One value alone (never from correlate, which refuses it): a unit around it.
    low -= 0.5;
    high += 0.5;
  }
  const double step = niceStep(high - low, count);
  scale.from = std::floor(low / step) * step;
  scale.to = std::ceil(high / step) * step;
  return step;
}

// The widest label of a scale's ticks.
double widestTick(const Scale& scale, double step, int decimals, double f) {
  double widest = 0;
  for (double tick = scale.from; tick <= scale.to + step * 1e-9; tick += step) {
    widest = std::max(widest, textWidth(tickLabel(tick, decimals), f));
  }
  return widest;
}

}  // namespace

std::string scatterPlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& xName,
                        const std::string& yName, bool leastSquares, const std::string& description, Size size) {
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double height = std::clamp(0.75 * width, 14 * f, 28 * f);
  const bool binned = x.size() > ScatterPointsAtMost;
  // The axes stand apart from the data by `gap`, so that the first labels
  // of the two keep off each other.
  const double gap = 0.6 * f;
  const double top = binned ? 2.4 * f : 1.0 * f, bottom = 3.4 * f + gap;

  const auto [lowX, highX] = std::minmax_element(x.begin(), x.end());
  const auto [lowY, highY] = std::minmax_element(y.begin(), y.end());
  const bool empty = x.empty();
  Scale sy;
  sy.start = height - bottom;
  sy.end = top;
  const double yStep = roundScale(sy, empty ? 0 : *lowY, empty ? 1 : *highY,
                                  std::clamp(static_cast<int>((sy.start - sy.end) / (2.4 * f)), 2, 6));
  const int yDecimals = stepDecimals(yStep);
  // Left: the turned title, then the widest of the labels.
  const double left = 2.2 * f + widestTick(sy, yStep, yDecimals, f) + 0.5 * f + gap;

  // As many steps along x as leave each label a gap to the next: a single
  // one where the labels are long (a large mean's many digits) and the
  // picture narrow.
  Scale sx;
  sx.start = left;
  double xStep = 0;
  int xDecimals = 0;
  for (int count = 6; count >= 1; --count) {
    xStep = roundScale(sx, empty ? 0 : *lowX, empty ? 1 : *highX, count);
    xDecimals = stepDecimals(xStep);
    const double widest = widestTick(sx, xStep, xDecimals, f);
    sx.end = width - std::max(1.2 * f, textWidth(tickLabel(sx.to, xDecimals), f) / 2 + 0.3 * f);
    const double ticks = std::round((sx.to - sx.from) / xStep);
    if ((sx.end - sx.start) / ticks >= widest + f) break;
  }

  Svg svg(width, height, f, "scatter", description);
  std::string& out = svg.raw();

  if (binned) {
    // A grid of squares about a font size wide, each shaded by the pairs in it.
    const auto columns = static_cast<std::size_t>(std::clamp((sx.end - sx.start) / (1.1 * f), 8.0, 48.0));
    const double cell = (sx.end - sx.start) / static_cast<double>(columns);
    const auto rows = static_cast<std::size_t>(std::max(1.0, std::round((sy.start - sy.end) / cell)));
    const double cellHeight = (sy.start - sy.end) / static_cast<double>(rows);
    std::vector<std::int64_t> counts(columns * rows, 0);
    const auto bin = [](double value, const Scale& scale, std::size_t bins) {
      const double at = (value - scale.from) / (scale.to - scale.from) * static_cast<double>(bins);
      return std::min(bins - 1, static_cast<std::size_t>(std::max(0.0, at)));
    };
    for (std::size_t i = 0; i < x.size(); ++i) ++counts[bin(y[i], sy, rows) * columns + bin(x[i], sx, columns)];
    const std::int64_t most = *std::max_element(counts.begin(), counts.end());
    out += "<g class=\"bins\" " + accented("fill");
    appendData(out, "columns", static_cast<double>(columns));
    appendData(out, "rows", static_cast<double>(rows));
    out += '>';
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < columns; ++column) {
        const std::int64_t count = counts[row * columns + column];
        if (count == 0) continue;
        out += "<rect";
        appendPixels(out, "x", sx.start + static_cast<double>(column) * cell);
        appendPixels(out, "y", sy.start - static_cast<double>(row + 1) * cellHeight);
        appendPixels(out, "width", cell);
        appendPixels(out, "height", cellHeight);
        // The fewest pairs still seen, the most the accent itself.
        appendPixels(out, "fill-opacity", 0.15 + 0.85 * static_cast<double>(count) / static_cast<double>(most));
        appendData(out, "count", static_cast<double>(count));
        out += "/>";
      }
    }
    out += "</g>";
    svg.text(width - 0.3 * f, 1.4 * f, "Shade: pairs in a square, up to " + apa::integer(most), "end",
             "class=\"legend\"");
  } else {
    out += "<g class=\"points\" ";
    out += accented("fill", "fill-opacity=\"0.75\" stroke=\"#000\" stroke-width=\"0.5\"") + '>';
    for (std::size_t i = 0; i < x.size(); ++i) {
      out += "<circle";
      appendPixels(out, "cx", sx(x[i]));
      appendPixels(out, "cy", sy(y[i]));
      appendPixels(out, "r", 0.3 * f);
      out += "/>";
    }
    out += "</g>";
  }

  if (leastSquares && x.size() >= 2) {
    // y = a + b x by least squares, drawn over the x of the data, cut where
    // it leaves the scale of y.
    WideSum sumX, sumY;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sumX += x[i];
      sumY += y[i];
    }
    const WideSum count(static_cast<double>(x.size()));
    const double meanX = sumX.over(count).value(), meanY = sumY.over(count).value();
    WideSum xx, xy;
    for (std::size_t i = 0; i < x.size(); ++i) {
      xx += WideSum::product(x[i] - meanX, x[i] - meanX);
      xy += WideSum::product(x[i] - meanX, y[i] - meanY);
    }
    const double slope = xy.value() / xx.value();
    const double intercept = meanY - slope * meanX;
    double from = *lowX, to = *highX;
    if (slope != 0) {
      const double a = (sy.from - intercept) / slope, b = (sy.to - intercept) / slope;
      from = std::max(from, std::min(a, b));
      to = std::min(to, std::max(a, b));
    }
    out += "<g class=\"fit\"";
    appendData(out, "slope", slope);
    appendData(out, "intercept", intercept);
    out += '>';
    svg.line(sx(from), sy(intercept + slope * from), sx(to), sy(intercept + slope * to),
             "stroke=\"#000\" stroke-width=\"2\"");
    out += "</g>";
  }

  // The y axis on the left, its scale for the checks.
  out += "<g class=\"axis vertical\"";
  appendData(out, "from", sy.from);
  appendData(out, "to", sy.to);
  appendPixels(out, "data-y-from", sy.start);
  appendPixels(out, "data-y-to", sy.end);
  out += '>';
  const double axisX = sx.start - gap;
  svg.line(axisX, sy.start, axisX, sy.end);
  for (double tick = sy.from; tick <= sy.to + yStep * 1e-9; tick += yStep) {
    const double value = std::fabs(tick) < yStep * 1e-9 ? 0.0 : tick;
    svg.line(axisX - 0.35 * f, sy(value), axisX, sy(value));
    svg.text(axisX - 0.5 * f, sy(value) + 0.35 * f, tickLabel(value, yDecimals), "end");
  }
  std::string turn = "transform=\"rotate(-90 ";
  appendNumber(turn, 1.1 * f);
  turn += ' ';
  appendNumber(turn, (sy.start + sy.end) / 2);
  turn += ")\"";
  svg.text(1.1 * f, (sy.start + sy.end) / 2, fitted(yName, sy.start - sy.end, f, false), "middle", turn);
  svg.close();

  axis(svg, sx, sy.start + gap, xStep, [&](double value) { return tickLabel(value, xDecimals); },
       fitted(xName, sx.end - sx.start, f, false));
  return svg.finish();
}

}  // namespace statistics::plots
