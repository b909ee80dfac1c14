#include "statistics/plots_bias.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "statistics/apa.h"
#include "statistics/plots_svg.h"

namespace statistics::plots {

namespace {

using svg::appendEscaped;
using svg::appendNumber;
using svg::appendValue;
using svg::textWidth;

// The distance between two lines of words, and how far a line's box reaches
// above and below its baseline, in font sizes (as plots.cpp lays them out).
constexpr double LineStep = 1.45;

struct Scale {
  double from = 0, to = 1;    // values
  double start = 0, end = 1;  // pixels
  double operator()(double value) const { return start + (value - from) / (to - from) * (end - start); }
};

// An SVG being written: the elements the two pictures draw.
class Writer {
 public:
  Writer(double width, double height, double f, std::string_view kind, std::string_view title,
         const std::string& description)
      : m_f(f) {
    m_out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot ";
    m_out += kind;
    m_out += '"';
    pixels("width", width);
    pixels("height", height);
    m_out += " viewBox=\"0 0 ";
    appendNumber(m_out, width);
    m_out += ' ';
    appendNumber(m_out, height);
    m_out += "\" role=\"img\" aria-labelledby=\"plot-title plot-description\" font-family=\"DejaVu Sans, sans-serif\" "
             "font-size=\"";
    appendNumber(m_out, f);
    m_out += "\"><title id=\"plot-title\">";
    appendEscaped(m_out, title);
    m_out += "</title><desc id=\"plot-description\">";
    appendEscaped(m_out, description);
    m_out += "</desc><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
  }

  double f() const { return m_f; }
  std::string& raw() { return m_out; }

  void pixels(std::string_view name, double value) {
    m_out += ' ';
    m_out += name;
    m_out += "=\"";
    appendNumber(m_out, value);
    m_out += '"';
  }
  void data(std::string_view name, double value) {
    m_out += " data-";
    m_out += name;
    m_out += "=\"";
    appendValue(m_out, value);
    m_out += '"';
  }
  void label(std::string_view text) {
    m_out += " data-label=\"";
    appendEscaped(m_out, text);
    m_out += '"';
  }

  void line(double x1, double y1, double x2, double y2, std::string_view attributes = "stroke=\"#000\"") {
    m_out += "<line";
    pixels("x1", x1);
    pixels("y1", y1);
    pixels("x2", x2);
    pixels("y2", y2);
    m_out += ' ';
    m_out += attributes;
    m_out += "/>";
  }

  void text(double x, double y, std::string_view content, std::string_view anchor = "start",
            std::string_view attributes = {}) {
    m_out += "<text";
    pixels("x", x);
    pixels("y", y);
    m_out += " text-anchor=\"";
    m_out += anchor;
    m_out += '"';
    if (!attributes.empty()) {
      m_out += ' ';
      m_out += attributes;
    }
    m_out += '>';
    appendEscaped(m_out, content);
    m_out += "</text>";
  }

  // <g class="..." data-name="value" ... data-label="...">
  void open(std::string_view className, std::initializer_list<std::pair<std::string_view, double>> values,
            std::string_view labelText = {}) {
    m_out += "<g class=\"";
    m_out += className;
    m_out += '"';
    for (const auto& [name, value] : values) data(name, value);
    if (!labelText.empty()) label(labelText);
    m_out += '>';
  }
  void close() { m_out += "</g>"; }

  std::string finish() {
    m_out += "</svg>";
    return std::move(m_out);
  }

 private:
  double m_f;
  std::string m_out;
};

// `text`, or as much of it as fits `room`, whole characters, with "…" after.
std::string fitted(std::string text, double room, double f) {
  if (textWidth(text, f) <= room) return text;
  while (!text.empty() && textWidth(text + "\u2026", f) > room) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  return text + "\u2026";
}

// The horizontal axis: its line, ticks at `ticks` (values of the scale)
// labelled `labels`, the title below, and the scale for the checks.
void bottomAxis(Writer& svg, const Scale& scale, double y, const std::vector<std::pair<double, std::string>>& ticks,
                std::string_view title) {
  const double f = svg.f();
  std::string& out = svg.raw();
  out += "<g class=\"axis\"";
  svg.data("from", scale.from);
  svg.data("to", scale.to);
  svg.pixels("data-x-from", scale.start);
  svg.pixels("data-x-to", scale.end);
  out += '>';
  svg.line(scale.start, y, scale.end, y);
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
  for (double tick = std::ceil(from / step - 1e-9) * step; tick <= to + step * 1e-9; tick += step) {
    const double value = std::fabs(tick) < step * 1e-9 ? 0.0 : tick;
    ticks.emplace_back(value, apa::bounded(value));
  }
  return ticks;
}

std::string intervalText(double r, double lower, double upper) {
  return apa::bounded(r) + " [" + apa::bounded(lower) + ", " + apa::bounded(upper) + "]";
}

// ---- The leave-one-out plot ----

class LeaveOneOut {
 public:
  LeaveOneOut(const std::vector<LeftOut>& rows, const MetaAnalysis& all, double level, Size size)
      : m_rows(rows),
        m_all(all),
        m_f(size.fontSize * 0.875),
        m_width(std::max(size.width, 16 * m_f)),
        m_wide(m_width >= 34 * m_f),
        m_margin(0.6 * m_f),
        m_percent(apa::percent(level)) {
    double low = std::min(0.0, all.interval.lower), high = std::max(0.0, all.interval.upper);
    for (const LeftOut& row : rows) {
      low = std::min(low, row.average.interval.lower);
      high = std::max(high, row.average.interval.upper);
    }
    const double step = svg::niceStep(std::max(high - low, 0.05), m_wide ? 5 : 4);
    m_scale.from = std::max(-1.0, std::floor(low / step) * step);
    m_scale.to = std::min(1.0, std::ceil(high / step) * step);
    m_ticks = correlationTicks(m_scale.from, m_scale.to, step);
    if (m_wide) {
      m_scale.start = 0.3 * m_width;
      m_scale.end = 0.7 * m_width;
    } else {
      const double half = std::max(textWidth(m_ticks.front().second, m_f), textWidth(m_ticks.back().second, m_f)) / 2;
      m_scale.start = m_margin + half;
      m_scale.end = m_width - m_margin - half;
    }
    m_labelRoom = m_wide ? m_scale.start - m_margin - 0.5 * m_f : m_width - 2 * m_margin;
    m_next = Top * m_f;
    for (const LeftOut& row : rows) {
      addRow("Without " + row.label, intervalText(row.average.r, row.average.interval.lower, row.average.interval.upper),
             false);
    }
    addRow("All studies", intervalText(all.r, all.interval.lower, all.interval.upper), true);
  }

  std::string draw(const std::string& description) const {
    const double height = m_rowsEnd + 3.7 * m_f;
    Writer svg(m_width, height, m_f, "leave-one-out", "Leave-one-out plot", description);
    svg.text(m_margin, 1.2 * m_f, "Left out", "start", "font-weight=\"bold\"");
    svg.text(m_width - m_margin, 1.2 * m_f, "r [" + m_percent + "% CI]", "end", "font-weight=\"bold\"");
    if (m_scale.from < 0 && m_scale.to > 0) {
      svg.line(m_scale(0), Top * m_f, m_scale(0), m_rowsEnd, "stroke=\"#888\" stroke-dasharray=\"3 3\" class=\"null\"");
    }
    // The average of all, down the rows.
    svg.open("all", {{"r", m_all.r}, {"lower", m_all.interval.lower}, {"upper", m_all.interval.upper}});
    svg.line(m_scale(m_all.r), Top * m_f, m_scale(m_all.r), m_rowsEnd, "stroke=\"#308cc6\" stroke-width=\"2\"");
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
      const double side = 0.6 * m_f;
      std::string& out = svg.raw();
      out += "<rect";
      svg.pixels("x", m_scale(average.r) - side / 2);
      svg.pixels("y", y - side / 2);
      svg.pixels("width", side);
      svg.pixels("height", side);
      out += " fill=\"#000\"/>";
      svg.close();
    }
    bottomAxis(svg, m_scale, m_rowsEnd + 0.4 * m_f, m_ticks, "r");
    return svg.finish();
  }

 private:
  struct Words {
    std::string label;
    std::string numbers;
    bool bold = false;
    bool twoLines = false;
  };

  void addRow(const std::string& label, std::string numbers, bool bold) {
    Words made{label, std::move(numbers), bold};
    const double beside = m_wide ? 0.0 : textWidth(made.numbers, m_f, bold) + m_f;
    if (textWidth(label, m_f, bold) + beside > m_labelRoom) {
      made.twoLines = !m_wide;
      made.label = fitted(label, m_labelRoom, bold ? m_f * 0.72 / 0.64 : m_f);
    }
    m_tops.push_back(m_next);
    m_next += m_wide ? 1.9 * m_f : (made.twoLines ? (3.0 + LineStep) * m_f : 3.0 * m_f);
    m_rowsEnd = m_next;
    m_words.push_back(std::move(made));
  }

  double markY(std::size_t index) const {
    if (m_wide) return m_tops[index] + 0.95 * m_f;
    return m_tops[index] + (m_words[index].twoLines ? (2.1 + LineStep) * m_f : 2.1 * m_f);
  }

  void words(Writer& svg, std::size_t index) const {
    const Words& each = m_words[index];
    const double y = m_tops[index] + (m_wide ? 1.3 * m_f : 1.1 * m_f);
    const std::string_view weight = each.bold ? "font-weight=\"bold\"" : "";
    svg.text(m_margin, y, each.label, "start", weight);
    svg.text(m_width - m_margin, each.twoLines ? y + LineStep * m_f : y, each.numbers, "end", weight);
  }

  void diamond(Writer& svg, std::size_t index) const {
    const double y = markY(index);
    const double half = 0.45 * m_f;
    std::string& out = svg.raw();
    out += "<polygon points=\"";
    for (const auto& [x, dy] : {std::pair{m_scale(m_all.interval.lower), 0.0}, std::pair{m_scale(m_all.r), -half},
                                std::pair{m_scale(m_all.interval.upper), 0.0}, std::pair{m_scale(m_all.r), half}}) {
      appendNumber(out, x);
      out += ',';
      appendNumber(out, y + dy);
      out += ' ';
    }
    out.back() = '"';
    out += " fill=\"#308cc6\" stroke=\"#000\"/>";
  }

  static constexpr double Top = 1.8;

  const std::vector<LeftOut>& m_rows;
  const MetaAnalysis& m_all;
  double m_f, m_width;
  bool m_wide;
  double m_margin;
  std::string m_percent;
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
  if (!(largest > 0)) largest = 1;
  const int yCount = 4;
  const double yStep = svg::niceStep(largest, yCount);
  const double seTo = std::ceil(largest / yStep - 1e-9) * yStep;
  const int yDecimals = svg::stepDecimals(yStep);
  double widestY = 0;
  for (double tick = 0; tick <= seTo + yStep * 1e-9; tick += yStep) {
    widestY = std::max(widestY, textWidth(svg::tickLabel(tick, yDecimals), f));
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
  const double right = width - margin - textWidth("\u2212.99", f) / 2;
  const int xCount = std::max(2, static_cast<int>((right - left) / (textWidth("\u2212.99", f) * 1.6)));
  const std::vector<std::pair<double, std::string>> rTicks = correlationTicks(
      std::tanh(low), std::tanh(high), svg::niceStep(std::max(std::tanh(high) - std::tanh(low), 0.05), xCount));
  Scale sx{low, high, left, right};
  std::vector<std::pair<double, std::string>> ticks;
  for (const auto& [r, text] : rTicks) {
    const double z = std::atanh(r);
    if (z >= low - 1e-12 && z <= high + 1e-12 && std::fabs(r) < 1) ticks.emplace_back(z, text);
  }

  const double top = 1.0 * f;
  const double plotHeight = std::max(10 * f, 0.6 * (right - left));
  const Scale sy{0, seTo, top, top + plotHeight};
  bool anyFilled = false;
  for (const FunnelStudy& study : studies) anyFilled = anyFilled || study.filled;
  const double axisY = sy.end + 0.4 * f;
  const double height = axisY + (1.4 + LineStep + (anyFilled ? LineStep : 0.0)) * f + 0.6 * f;

  Writer svg(width, height, f, "funnel", "Funnel plot", description);
  // The region of the level about the pooled z: z -/+ q se.
  std::string& out = svg.raw();
  out += "<g class=\"region\"";
  svg.data("z", pooledZ);
  svg.data("r", std::tanh(pooledZ));
  svg.data("level", level);
  svg.data("se-to", seTo);
  out += "><polygon points=\"";
  for (const auto& [x, y] : {std::pair{sx(pooledZ - q * seTo), sy(seTo)}, std::pair{sx(pooledZ), sy(0)},
                             std::pair{sx(pooledZ + q * seTo), sy(seTo)}}) {
    appendNumber(out, x);
    out += ',';
    appendNumber(out, y);
    out += ' ';
  }
  out.back() = '"';
  out += " fill=\"#e8f1f8\" stroke=\"#888\" stroke-dasharray=\"3 3\"/>";
  svg.line(sx(pooledZ), sy(0), sx(pooledZ), sy(seTo), "stroke=\"#308cc6\" stroke-width=\"2\"");
  svg.close();

  for (const FunnelStudy& study : studies) {
    out += "<circle class=\"";
    out += study.filled ? "study filled" : "study";
    out += '"';
    svg.data("z", study.z);
    svg.data("r", std::tanh(study.z));
    svg.data("se", study.se);
    svg.label(study.label);
    svg.pixels("cx", sx(study.z));
    svg.pixels("cy", sy(study.se));
    svg.pixels("r", 0.3 * f);
    out += study.filled ? " fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>" : " fill=\"#000\"/>";
  }

  // The vertical axis of the standard errors, 0 at the top.
  out += "<g class=\"axis vertical\"";
  svg.data("from", sy.from);
  svg.data("to", sy.to);
  svg.pixels("data-y-from", sy.start);
  svg.pixels("data-y-to", sy.end);
  out += '>';
  const double axisX = left - 0.4 * f;
  svg.line(axisX, sy.start, axisX, sy.end);
  for (double tick = 0; tick <= seTo + yStep * 1e-9; tick += yStep) {
    svg.line(axisX - 0.35 * f, sy(tick), axisX, sy(tick));
    svg.text(axisX - 0.5 * f, sy(tick) + 0.35 * f, svg::tickLabel(tick, yDecimals), "end");
  }
  const double titleX = margin + 1.0 * f;
  std::string turn = "transform=\"rotate(-90 ";
  appendNumber(turn, titleX);
  turn += ' ';
  appendNumber(turn, (sy.start + sy.end) / 2);
  turn += ")\"";
  svg.text(titleX, (sy.start + sy.end) / 2, fitted("Standard error", plotHeight, f), "middle", turn);
  svg.close();

  bottomAxis(svg, sx, axisY, ticks, fitted("r (on Fisher\u2019s z)", right - left + 2 * margin, f));
  if (anyFilled) {
    // The key of the hollow marks.
    const double y = axisY + (1.4 + 2 * LineStep) * f;
    out += "<circle class=\"key\"";
    svg.pixels("cx", margin + 0.3 * f);
    svg.pixels("cy", y - 0.35 * f);
    svg.pixels("r", 0.3 * f);
    out += " fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>";
    svg.text(margin + 0.9 * f, y, fitted("Filled by trim and fill", width - 2 * margin - 0.9 * f, f));
  }
  return svg.finish();
}

}  // namespace statistics::plots
