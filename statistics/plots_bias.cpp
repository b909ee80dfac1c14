/*
 * Lays out and writes two SVG pictures of an average of correlations, each returned as a string.
 * The leave-one-out plot is built in two passes. The LeaveOneOut constructor measures every label
 * and interval text, picks a side-by-side or a stacked layout, fixes the r scale and stacks the
 * rows' tops. draw then writes each part at those positions. funnelPlot works in one pass: it
 * places studies by Fisher's z across and standard error down, with tick labels chosen in r and
 * mapped back to z. bottomAxis and correlationTicks serve both pictures.
 */
#include "statistics/plots_bias.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "conversion/number_text.h"
#include "statistics/apa.h"
#include "statistics/svg_drawing.h"

namespace statistics::plots {

namespace {

using drawing::appendData;
using drawing::appendEscaped;
using drawing::appendNumber;
using drawing::appendPixels;
using drawing::fitted;
using drawing::LineStep;
using drawing::Scale;
using drawing::Svg;
using drawing::textWidth;

// ` data-label="..."`: the name of what a mark stands for.
void appendLabel(std::string& out, std::string_view label) {
  out += " data-label=\"";
  appendEscaped(out, label);
  out += '"';
}

// The decimals that show every tick of a step of 1, 2, 2.5 or 5 times a
// power of ten below 1, and a tick with them.
int decimalsOf(double step) {
  int decimals = 0;
  // Raises the decimals until step times 10^decimals is within a relative 1e-9 of a whole number,
  // so binary rounding of a step such as 0.1 still ends the loop; 15 caps it. For 0.25: 0.25 and
  // 2.5 are off by 0.25 and 0.5, 25 is whole, so 2.
  while (decimals < 15 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                              1e-9 * step * std::pow(10.0, decimals)) {
    ++decimals;
  }
  return decimals;
}

std::string tickText(double value, int decimals) {
  char digits[64];
  // Writes the magnitude with fixed decimals into a stack buffer and copies up to the end pointer
  // writeFixed returns; the ticks passed here start at 0 and rise by a step.
  return {digits, conversion::writeFixed(digits, std::end(digits), std::fabs(value), decimals).ptr};
}

// The horizontal axis: its line, ticks at `ticks` (values of the scale)
// labelled `labels`, the title below, and the scale for the checks.
void bottomAxis(Svg& svg, const Scale& scale, double y, const std::vector<std::pair<double, std::string>>& ticks,
                std::string_view title) {
  const double f = svg.fontSize();
  std::string& out = svg.raw();
  out += "<g class=\"axis\"";
  appendData(out, "from", scale.from);
  appendData(out, "to", scale.to);
  appendPixels(out, "data-x-from", scale.start);
  appendPixels(out, "data-x-to", scale.end);
  out += '>';
  svg.line(scale.start, y, scale.end, y);
  // Each tick hangs 0.35 font sizes below the line, its label sits 1.4 below, and the title a
  // further LineStep lower, all centred on their x.
  for (const auto& [value, text] : ticks) {
    svg.line(scale(value), y, scale(value), y + 0.35 * f);
    svg.text(scale(value), y + 1.4 * f, text, "middle");
  }
  svg.text((scale.start + scale.end) / 2, y + (1.4 + LineStep) * f, title, "middle");
  svg.close();
}

// Ticks of r every `step` over [from, to], as r.
std::vector<std::pair<double, std::string>> correlationTicks(double from, double to, double step) {
  std::vector<std::pair<double, std::string>> ticks;
  // The first tick is the first multiple of step at or above from; the -1e-9 keeps a from that is
  // a multiple, but lands a hair above it in floating point, from losing its tick, and the end
  // gets the same slack. From -0.3 to 0.5 by 0.2 gives -0.2, 0, 0.2, 0.4.
  for (double tick = std::ceil(from / step - 1e-9) * step; tick <= to + step * 1e-9; tick += step) {
    // Repeated adding can leave about 1e-17 where 0 is meant (-0.2 + 0.2); snapping gives that
    // tick a plain 0 value and label.
    const double value = std::fabs(tick) < step * 1e-9 ? 0.0 : tick;
    ticks.emplace_back(value, apa::bounded(value));
  }
  return ticks;
}

// The constructor measures these "r [lower, upper]" strings to size the numbers column.
std::string intervalText(double r, double lower, double upper) {
  return apa::bounded(r) + " [" + apa::bounded(lower) + ", " + apa::bounded(upper) + "]";
}

// ---- The leave-one-out plot ----

class LeaveOneOut {
 public:
  // The initialiser list reads m_f to set m_width and m_margin, so m_f must stay declared before
  // them. rows and all are held by reference, so the object must be drawn while they are alive, as
  // leaveOneOutPlot does at once.
  LeaveOneOut(const std::vector<LeftOut>& rows, const MetaAnalysis& all, double level, Size size)
      : m_rows(rows),
        m_all(all),
        m_f(size.fontSize * 0.875),
        m_width(std::max(size.width, 16 * m_f)),
        m_margin(0.6 * m_f),
        m_percent(apa::percent(level)) {
    // The range starts from 0 and the overall interval, then widens to each row's interval, so the
    // scale reaches 0 and every interval end, within -1 and 1.
    double low = std::min(0.0, all.interval.lower), high = std::max(0.0, all.interval.upper);
    std::vector<std::string> numbers;
    for (const LeftOut& row : rows) {
      low = std::min(low, row.average.interval.lower);
      high = std::max(high, row.average.interval.upper);
      numbers.push_back(intervalText(row.average.r, row.average.interval.lower, row.average.interval.upper));
    }
    // numbers holds one text per row and then the overall one last: numbers[i] pairs with rows[i],
    // numbers.back() with the all-studies row.
    numbers.push_back(intervalText(all.r, all.interval.lower, all.interval.upper));
    // Beside one another where the labels, the marks (a third of the width
    // at least) and the numbers fit; else each row's words above its mark.
    double labels = textWidth(AllStudies, m_f, true), widest = textWidth(numbers.back(), m_f, true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      labels = std::max(labels, textWidth(rows[i].label, m_f));
      widest = std::max(widest, textWidth(numbers[i], m_f));
    }
    // A long label is held to 40% of the width; addRow shortens it with fitted so the marks keep
    // their room.
    labels = std::min(labels, 0.4 * m_width);
    widest = std::max(widest, textWidth("r [" + m_percent + "% CI]", m_f, true));
    // What remains for the marks after both margins, both text columns and a one-font-size gap on
    // each side. At width 600, f 14, labels 150 and widest 130: 600 - 16.8 - 150 - 130 - 28 =
    // 275.2, at least 200, so wide.
    const double marks = m_width - 2 * m_margin - labels - widest - 2 * m_f;
    m_wide = marks >= m_width / 3;
    const double step = drawing::niceStep(std::max(high - low, 0.05), m_wide ? 5 : 4);
    // The ends round out to whole steps, kept within -1 and 1; with low -0.12, high 0.47 and step
    // 0.1 the scale runs from -0.2 to 0.5.
    m_scale.from = std::max(-1.0, std::floor(low / step) * step);
    m_scale.to = std::min(1.0, std::ceil(high / step) * step);
    m_ticks = correlationTicks(m_scale.from, m_scale.to, step);
    // Half the wider end tick label: in the narrow layout the scale's ends are inset by it, so the
    // labels centred on both ends stay inside the margins.
    const double half = std::max(textWidth(m_ticks.front().second, m_f), textWidth(m_ticks.back().second, m_f)) / 2;
    if (m_wide) {
      m_scale.start = m_margin + labels + m_f;
      m_scale.end = m_width - m_margin - widest - m_f;
    } else {
      m_scale.start = m_margin + half;
      m_scale.end = m_width - m_margin - half;
    }
    // Room for a row's words: the label column when wide; the whole inner width when narrow, where
    // label and numbers share the line above the mark.
    m_labelRoom = m_wide ? labels : m_width - 2 * m_margin;
    // Rows start below the bold header, whose baseline is at 1.2 font sizes.
    m_next = Top * m_f;
    // The all-studies row is added last, so index rows.size() in m_words and m_tops is that row;
    // down, words and diamond rely on it.
    for (std::size_t i = 0; i < rows.size(); ++i) addRow(rows[i].label, numbers[i], false);
    addRow(std::string(AllStudies), numbers.back(), true);
  }

  std::string draw(const std::string& description) const {
    // The 3.7 font sizes below the rows hold the axis line, its tick labels and its title.
    const double height = m_rowsEnd + 3.7 * m_f;
    Svg svg(m_width, height, m_f, "leave-one-out", "Leave-one-out plot", description);
    svg.text(m_margin, 1.2 * m_f, "Left out", "start", "font-weight=\"bold\"");
    svg.text(m_width - m_margin, 1.2 * m_f, "r [" + m_percent + "% CI]", "end", "font-weight=\"bold\"");
    // The dashed line at r = 0 is drawn only when 0 lies strictly inside the scale. When no
    // interval goes below 0, the scale starts at 0 and the axis end marks it.
    if (m_scale.from < 0 && m_scale.to > 0) {
      down(svg, m_scale(0), "stroke=\"#888\" stroke-dasharray=\"3 3\" class=\"null\"");
    }
    // The average of all, down the rows.
    svg.open("all", {{"r", m_all.r}, {"lower", m_all.interval.lower}, {"upper", m_all.interval.upper}});
    // The all-studies group is written before the rows, so its line lies beneath their marks; SVG
    // paints later elements over earlier ones.
    down(svg, m_scale(m_all.r), drawing::accented("stroke", "stroke-width=\"2\""));
    words(svg, m_rows.size());
    diamond(svg, m_rows.size());
    svg.close();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
      const MetaAnalysis& average = m_rows[i].average;
      svg.open("left-out", {{"r", average.r}, {"lower", average.interval.lower}, {"upper", average.interval.upper}},
               m_rows[i].label);
      words(svg, i);
      const double y = markY(i);
      svg.line(m_scale(average.interval.lower), y, m_scale(average.interval.upper), y);
      // A filled square 0.6 font sizes wide, centred on r, drawn over the interval line.
      const double side = 0.6 * m_f;
      std::string& out = svg.raw();
      out += "<rect";
      appendPixels(out, "x", m_scale(average.r) - side / 2);
      appendPixels(out, "y", y - side / 2);
      appendPixels(out, "width", side);
      appendPixels(out, "height", side);
      out += " fill=\"#000\"/>";
      svg.close();
    }
    bottomAxis(svg, m_scale, m_rowsEnd + 0.4 * m_f, m_ticks, "r");
    return svg.finish();
  }

 private:
  static constexpr std::string_view AllStudies = "All studies";

  // A vertical line at x: wide, down the column of the marks; narrow, where
  // the words span the width, through each row's mark alone.
  void down(Svg& svg, double x, std::string_view attributes) const {
    if (m_wide) {
      svg.line(x, Top * m_f, x, m_rowsEnd, attributes);
      return;
    }
    // In the narrow layout one segment 1.1 font sizes long goes through each row's mark, the
    // all-studies row included, so the line never crosses words spanning the width.
    for (std::size_t index = 0; index <= m_rows.size(); ++index) {
      svg.line(x, markY(index) - 0.55 * m_f, x, markY(index) + 0.55 * m_f, attributes);
    }
  }

  // One row's texts as drawn. label may be shortened by fitted, and twoLines, set only in the
  // narrow layout, puts the numbers on a line of their own.
  struct Words {
    std::string label;
    std::string numbers;
    bool bold = false;
    bool twoLines = false;
  };

  void addRow(const std::string& label, std::string numbers, bool bold) {
    Words made{label, std::move(numbers), bold};
    // When narrow, the numbers share the label's line, so both, with a one-font-size gap, must fit
    // the room; when wide they have their own column.
    const double beside = m_wide ? 0.0 : textWidth(made.numbers, m_f, bold) + m_f;
    if (textWidth(label, m_f, bold) + beside > m_labelRoom) {
      made.twoLines = !m_wide;
      made.label = fitted(label, m_labelRoom, m_f, bold);
    }
    m_tops.push_back(m_next);
    // Row heights: 1.9 font sizes when wide; 3.0 when narrow, plus LineStep for a second line of
    // words. m_rowsEnd follows the last row's bottom.
    m_next += m_wide ? 1.9 * m_f : (made.twoLines ? (3.0 + LineStep) * m_f : 3.0 * m_f);
    m_rowsEnd = m_next;
    m_words.push_back(std::move(made));
  }

  double markY(std::size_t index) const {
    // Wide: halfway down the 1.9 row. Narrow: 2.1 font sizes below the top, under the words, and
    // lower by LineStep when the numbers took a second line.
    if (m_wide) return m_tops[index] + 0.95 * m_f;
    return m_tops[index] + (m_words[index].twoLines ? (2.1 + LineStep) * m_f : 2.1 * m_f);
  }

  void words(Svg& svg, std::size_t index) const {
    const Words& each = m_words[index];
    // Baselines sit 1.3 font sizes down when wide, 1.1 when narrow; with twoLines the
    // right-aligned numbers drop one LineStep, beneath the label.
    const double y = m_tops[index] + (m_wide ? 1.3 * m_f : 1.1 * m_f);
    const std::string_view weight = each.bold ? "font-weight=\"bold\"" : "";
    svg.text(m_margin, y, each.label, "start", weight);
    svg.text(m_width - m_margin, each.twoLines ? y + LineStep * m_f : y, each.numbers, "end", weight);
  }

  void diamond(Svg& svg, std::size_t index) const {
    const double y = markY(index);
    const double half = 0.45 * m_f;
    std::string& out = svg.raw();
    out += "<polygon points=\"";
    // Points go left end, top, right end, bottom: the overall interval across at the row's height,
    // and apexes at r 0.45 font sizes above and below.
    for (const auto& [x, dy] : {std::pair{m_scale(m_all.interval.lower), 0.0}, std::pair{m_scale(m_all.r), -half},
                                std::pair{m_scale(m_all.interval.upper), 0.0}, std::pair{m_scale(m_all.r), half}}) {
      appendNumber(out, x);
      out += ',';
      appendNumber(out, y + dy);
      out += ' ';
    }
    // The last point's trailing space becomes the closing quote of points.
    out.back() = '"';
    out += ' ' + drawing::accented("fill", "stroke=\"#000\"") + "/>";
  }

  static constexpr double Top = 1.8;

  const std::vector<LeftOut>& m_rows;
  const MetaAnalysis& m_all;
  double m_f, m_width;
  double m_margin;
  std::string m_percent;
  bool m_wide = true;
  std::vector<std::pair<double, std::string>> m_ticks;
  Scale m_scale;
  double m_labelRoom = 0;
  std::vector<Words> m_words;
  std::vector<double> m_tops;
  double m_next = 0, m_rowsEnd = 0;
};

}  // namespace

std::string leaveOneOutPlot(const std::vector<LeftOut>& rows, const MetaAnalysis& all, double level,
                            const std::string& description, Size size) {
  return LeaveOneOut(rows, all, level, size).draw(description);
}

// ---- The funnel plot ----

std::string funnelPlot(const std::vector<FunnelStudy>& studies, double pooledZ, double level,
                       const std::string& description, Size size) {
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double q = twoSidedQuantile(level);

  // The standard errors from 0 at the top, in round steps.
  double largest = 0;
  for (const FunnelStudy& study : studies) largest = std::max(largest, study.se);
  // With no studies, or no positive standard error, the axis falls back to 0 to 1, so the scale
  // never has zero length; the negated test also catches NaN.
  if (!(largest > 0)) largest = 1;
  const int yCount = 4;
  const double yStep = drawing::niceStep(largest, yCount);
  // The axis ends on the first whole step at or above the largest error: with largest 0.37 and a
  // step of 0.1, seTo is 0.4 and the labels run 0.0 to 0.4 with one decimal.
  const double seTo = std::ceil(largest / yStep - 1e-9) * yStep;
  const int yDecimals = decimalsOf(yStep);
  double widestY = 0;
  // widestY sizes the left margin for these labels; the loop steps exactly as the axis does below.
  for (double tick = 0; tick <= seTo + yStep * 1e-9; tick += yStep) {
    widestY = std::max(widestY, textWidth(tickText(tick, yDecimals), f));
  }

  // z over the studies and the region at its widest, ticks of r.
  double low = pooledZ - q * seTo, high = pooledZ + q * seTo;
  for (const FunnelStudy& study : studies) {
    low = std::min(low, study.z);
    high = std::max(high, study.z);
  }
  const double margin = 0.6 * f;
  // Left of the plot: the rotated title, the tick labels and the ticks.
  const double left = margin + LineStep * f + widestY + 0.9 * f;
  // right leaves half a "−.99" label. xCount asks for as many steps as such labels fit at 1.3
  // times their width, and at least 3.
  const double right = width - margin - textWidth("\u2212.99", f) / 2;
  const int xCount = std::max(3, static_cast<int>((right - left) / (textWidth("\u2212.99", f) * 1.3)));
  // Ticks fall at round r over the tanh of the z range, then are placed by atanh. The axis is
  // linear in z, so equal r steps are spaced unevenly, wider toward ±1.
  const std::vector<std::pair<double, std::string>> rTicks = correlationTicks(
      std::tanh(low), std::tanh(high), drawing::niceStep(std::max(std::tanh(high) - std::tanh(low), 0.05), xCount));
  Scale sx{low, high, left, right};
  std::vector<std::pair<double, std::string>> ticks;
  for (const auto& [r, text] : rTicks) {
    const double z = std::atanh(r);
    // A tick is kept only inside the z range, with 1e-12 slack for the round trip through tanh and
    // atanh, and never at |r| = 1, where atanh is infinite.
    if (z >= low - 1e-12 && z <= high + 1e-12 && std::fabs(r) < 1) ticks.emplace_back(z, text);
  }

  const double top = 1.0 * f;
  // The plot is 0.6 of its width tall, and at least 10 font sizes.
  const double plotHeight = std::max(10 * f, 0.6 * (right - left));
  const Scale sy{0, seTo, top, top + plotHeight};
  bool anyFilled = false;
  for (const FunnelStudy& study : studies) anyFilled = anyFilled || study.filled;
  const double axisY = sy.end + 0.4 * f;
  // Below the axis: tick labels, the title, one more line for the key when any study is filled,
  // and a 0.6 font-size margin.
  const double height = axisY + (1.4 + LineStep + (anyFilled ? LineStep : 0.0)) * f + 0.6 * f;

  Svg svg(width, height, f, "funnel", "Funnel plot", description);
  // The region of the level about the pooled z: z -/+ q se.
  std::string& out = svg.raw();
  out += "<g class=\"region\"";
  appendData(out, "z", pooledZ);
  appendData(out, "r", std::tanh(pooledZ));
  appendData(out, "level", level);
  appendData(out, "se-to", seTo);
  out += "><polygon points=\"";
  // A triangle with its apex at the pooled z where se is 0, widening to z ± q·seTo at the bottom.
  for (const auto& [x, y] : {std::pair{sx(pooledZ - q * seTo), sy(seTo)}, std::pair{sx(pooledZ), sy(0)},
                             std::pair{sx(pooledZ + q * seTo), sy(seTo)}}) {
    appendNumber(out, x);
    out += ',';
    appendNumber(out, y);
    out += ' ';
  }
  out.back() = '"';
  out += " fill=\"#e8f1f8\" stroke=\"#888\" stroke-dasharray=\"3 3\"/>";
  svg.line(sx(pooledZ), sy(0), sx(pooledZ), sy(seTo), drawing::accented("stroke", "stroke-width=\"2\""));
  svg.close();

  // Studies added by trim and fill are drawn hollow with a thicker stroke, the rest solid black;
  // each circle carries z, r = tanh z and se as data.
  for (const FunnelStudy& study : studies) {
    out += "<circle class=\"";
    out += study.filled ? "study filled" : "study";
    out += '"';
    appendData(out, "z", study.z);
    appendData(out, "r", std::tanh(study.z));
    appendData(out, "se", study.se);
    appendLabel(out, study.label);
    appendPixels(out, "cx", sx(study.z));
    appendPixels(out, "cy", sy(study.se));
    appendPixels(out, "r", 0.3 * f);
    out += study.filled ? " fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>" : " fill=\"#000\"/>";
  }

  // The vertical axis of the standard errors, 0 at the top.
  out += "<g class=\"axis vertical\"";
  appendData(out, "from", sy.from);
  appendData(out, "to", sy.to);
  appendPixels(out, "data-y-from", sy.start);
  appendPixels(out, "data-y-to", sy.end);
  out += '>';
  const double axisX = left - 0.4 * f;
  svg.line(axisX, sy.start, axisX, sy.end);
  for (double tick = 0; tick <= seTo + yStep * 1e-9; tick += yStep) {
    svg.line(axisX - 0.35 * f, sy(tick), axisX, sy(tick));
    // Labels end 0.5 font sizes left of the axis and sit 0.35 lower, so the text is level with its
    // tick.
    svg.text(axisX - 0.5 * f, sy(tick) + 0.35 * f, tickText(tick, yDecimals), "end");
  }
  const double titleX = margin + 1.0 * f;
  // The title turns -90 degrees about its own anchor, so it reads upward, centred on the axis,
  // shortened to the plot's height.
  std::string turn = "transform=\"rotate(-90 ";
  appendNumber(turn, titleX);
  turn += ' ';
  appendNumber(turn, (sy.start + sy.end) / 2);
  turn += ")\"";
  svg.text(titleX, (sy.start + sy.end) / 2, fitted("Standard error", plotHeight, f, false), "middle", turn);
  svg.close();

  // The title is centred on the plot's middle; twice the nearer distance from there to a margin
  // keeps it inside both.
  bottomAxis(svg, sx, axisY, ticks, fitted("r (z scale)", 2 * std::min((left + right) / 2 - margin, width - margin - (left + right) / 2), f, false));
  if (anyFilled) {
    // The key of the hollow marks.
    const double y = axisY + (1.4 + 2 * LineStep) * f;
    out += "<circle class=\"key\"";
    appendPixels(out, "cx", margin + 0.3 * f);
    appendPixels(out, "cy", y - 0.35 * f);
    appendPixels(out, "r", 0.3 * f);
    out += " fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>";
    svg.text(margin + 0.9 * f, y, fitted("Filled studies", width - 2 * margin - 0.9 * f, f, false));
  }
  return svg.finish();
}

}  // namespace statistics::plots
