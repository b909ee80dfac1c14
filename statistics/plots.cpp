#include "statistics/plots.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>

#include "conversion/number_text.h"
#include "statistics/apa.h"
#include "statistics/svg_drawing.h"
#include "statistics/wide_sum.h"

namespace statistics::plots {

using namespace drawing;

namespace {

// The forest plot laid out for a width and a text size: the scale, each
// row's words, where each row stands, and the marks drawn there. Its rows,
// in order: the studies (under their subgroups' headings, each subgroup's
// pooled estimate after its studies), the pooled estimates of all, the
// prediction interval, and a note beneath.
class Forest {
 public:
  // What a row of the plot stands for.
  struct Entry {
    enum class Kind { heading, study, pooled, prediction, note } kind;
    const Study* study = nullptr;      // study
    std::size_t number = 0;            // study: its number from 1, for "Study 3"
    const MetaAnalysis* pooled = nullptr;  // pooled; prediction: the estimate it belongs to
    std::string_view model;            // pooled: "fixed", "random", or the subgroup's name
    std::string text;                  // heading, note; pooled: the subgroup's row label
  };

  Forest(std::vector<Entry> entries, const MetaAnalysis& overall, double level, Size size)
      : m_entries(std::move(entries)),
        m_overall(overall),
        m_f(size.fontSize * 0.875),
        m_width(std::max(size.width, 16 * m_f)),
        // Beside one another where there is room; on a narrow screen each
        // study's label and numbers stand above its line, which then spans
        // the width.
        m_wide(m_width >= 34 * m_f),
        m_margin(0.6 * m_f),
        m_percent(apa::percent(level)) {
    for (const Entry& entry : m_entries) {
      if (entry.kind != Entry::Kind::study) continue;
      m_intervals.push_back(correlationInterval(entry.study->sample, level));
      m_largestWeight = std::max(m_largestWeight, static_cast<double>(entry.study->sample.n - 3));
    }
    fitScale();
    makeRows();
    placeRows();
  }

  std::string draw(const std::string& description) const {
    Svg svg(m_width, m_rowsEnd + 3.7 * m_f, m_f, "forest", "Forest plot", description);
    svg.text(m_margin, 1.2 * m_f, "Study", "start", "font-weight=\"bold\"");
    svg.text(m_width - m_margin, 1.2 * m_f, "r [" + m_percent + "% CI]", "end", "font-weight=\"bold\"");
    nullLine(svg);
    std::size_t interval = 0;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
      const Entry& entry = m_entries[index];
      switch (entry.kind) {
        case Entry::Kind::study:
          study(svg, entry, m_intervals[interval++], index);
          break;
        case Entry::Kind::pooled:
          diamond(svg, entry, index);
          break;
        case Entry::Kind::prediction:
          prediction(svg, *entry.pooled->prediction, index);
          break;
        case Entry::Kind::heading:
        case Entry::Kind::note:
          svg.open(entry.kind == Entry::Kind::heading ? "heading" : "note", {},
                   entry.kind == Entry::Kind::heading ? entry.text : "");
          words(svg, index);
          svg.close();
          break;
      }
    }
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
    double low = m_overall.interval.lower, high = m_overall.interval.upper;
    for (const Interval& interval : m_intervals) {
      low = std::min(low, interval.lower);
      high = std::max(high, interval.upper);
    }
    for (const Entry& entry : m_entries) {
      const std::optional<Interval> shown = entry.kind == Entry::Kind::prediction ? entry.pooled->prediction
                                            : entry.kind == Entry::Kind::pooled && !entry.text.empty()
                                                ? std::optional(entry.pooled->interval)
                                                : std::nullopt;
      if (!shown) continue;
      low = std::min(low, shown->lower);
      high = std::max(high, shown->upper);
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
    const double beside = m_wide || made.numbers.empty() ? 0.0 : textWidth(made.numbers, m_f, bold) + m_f;
    const auto fits = [&](std::string_view text, double also) {
      return textWidth(text, m_f, bold) + also <= m_labelRoom;
    };
    if (fits(longer, beside)) return made;
    if (fits(shorter, beside)) {
      made.label = shorter;
      return made;
    }
    // A line of its own (narrow), the longer label where it fits there.
    made.twoLines = !m_wide && !made.numbers.empty();
    made.label = !m_wide && fits(longer, 0) ? std::string(longer) : fitted(std::string(shorter), m_labelRoom, m_f, bold);
    return made;
  }

  Row pooledRow(const Entry& entry) const {
    const MetaAnalysis& pooled = *entry.pooled;
    if (!entry.text.empty()) return row(entry.text, entry.text, intervalText(pooled.r, pooled.interval), true);
    if (!pooled.label.empty()) {
      return row(pooled.label, pooled.shortLabel, intervalText(pooled.r, pooled.interval), true);
    }
    if (pooled.method == AverageMethod::fixed) {
      return row("Fixed effect", "Fixed", intervalText(pooled.r, pooled.interval), true);
    }
    const bool dl = pooled.method == AverageMethod::dersimonianLaird;
    return row(dl ? "Random effects (DL)" : "Random effects (REML)", dl ? "Random (DL)" : "Random (REML)",
               intervalText(pooled.r, pooled.interval), true);
  }

  // A note has the whole width, on one line where it fits, else broken
  // after its first part: its label and numbers are its two parts.
  Row noteRow(const Entry& entry) const {
    const std::size_t colon = entry.text.find(": ");
    Row made{entry.text.substr(0, colon + 1), entry.text.substr(colon + 2), false, false};
    made.twoLines = textWidth(entry.text, m_f) > m_width - 2 * m_margin;
    return made;
  }

  static std::string studyLabel(const Entry& entry) {
    return entry.study->label.empty() ? "Study " + apa::integer(static_cast<std::int64_t>(entry.number))
                                      : entry.study->label;
  }

  void makeRows() {
    std::size_t interval = 0;
    for (const Entry& entry : m_entries) {
      switch (entry.kind) {
        case Entry::Kind::study: {
          const std::string label = studyLabel(entry);
          m_rows.push_back(row(label, label, intervalText(entry.study->sample.r, m_intervals[interval++]), false));
          break;
        }
        case Entry::Kind::pooled:
          m_rows.push_back(pooledRow(entry));
          break;
        case Entry::Kind::prediction: {
          // Appended piece by piece: GCC 12 at -O3 warns, wrongly, of an
          // overlap in "[" + text.
          std::string limits(1, '[');
          limits += apa::bounded(entry.pooled->prediction->lower);
          limits += ", ";
          limits += apa::bounded(entry.pooled->prediction->upper);
          limits += ']';
          m_rows.push_back(row(m_percent + "% prediction interval", m_percent + "% PI", limits, false));
          break;
        }
        case Entry::Kind::heading:
          m_rows.push_back(row(entry.text, entry.text, "", true));
          break;
        case Entry::Kind::note:
          m_rows.push_back(noteRow(entry));
          break;
      }
    }
  }

  // Where each row begins; its words, then (narrow) its mark below them. A
  // heading or a note has no mark.
  void placeRows() {
    double next = Top * m_f;
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
      const Row& each = m_rows[index];
      m_rowTops.push_back(next);
      if (wordsOnly(m_entries[index])) {
        next += each.twoLines ? (1.9 + LineStep) * m_f : 1.9 * m_f;
        continue;
      }
      next += m_wide ? 1.9 * m_f : (each.twoLines ? (3.0 + LineStep) * m_f : 3.0 * m_f);
    }
    m_rowsEnd = next;
  }

  static bool wordsOnly(const Entry& entry) {
    return entry.kind == Entry::Kind::heading || entry.kind == Entry::Kind::note;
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
      if (wordsOnly(m_entries[index])) continue;
      svg.line(m_scale(0), markY(index) - 0.55 * m_f, m_scale(0), markY(index) + 0.55 * m_f, Null);
    }
  }

  // The row's words: the label, and the numbers at the right end of the
  // same line or of the next.
  void words(Svg& svg, std::size_t index) const {
    const Row& each = m_rows[index];
    const double y = m_rowTops[index] + (m_wide ? 1.3 * m_f : 1.1 * m_f);
    const std::string_view weight = each.bold ? "font-weight=\"bold\"" : "";
    if (m_entries[index].kind == Entry::Kind::note) {
      if (each.twoLines) {
        svg.text(m_margin, y, each.label);
        svg.text(m_margin, y + LineStep * m_f, each.numbers);
      } else {
        svg.text(m_margin, y, m_entries[index].text);
      }
      return;
    }
    svg.text(m_margin, y, each.label, "start", weight);
    if (!each.numbers.empty()) {
      svg.text(m_width - m_margin, each.twoLines ? y + LineStep * m_f : y, each.numbers, "end", weight);
    }
  }

  void study(Svg& svg, const Entry& entry, const Interval& interval, std::size_t index) const {
    const Study& study = *entry.study;
    const double y = markY(index);
    svg.open("study", {{"r", study.sample.r}, {"lower", interval.lower}, {"upper", interval.upper}}, studyLabel(entry));
    words(svg, index);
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

  void diamond(Svg& svg, const Entry& entry, std::size_t index) const {
    const MetaAnalysis& pooled = *entry.pooled;
    const double y = markY(index);
    const double half = 0.45 * m_f;
    svg.open(entry.text.empty() ? "pooled" : "pooled subgroup",
             {{"r", pooled.r}, {"lower", pooled.interval.lower}, {"upper", pooled.interval.upper}}, entry.model);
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

  void prediction(Svg& svg, const Interval& limits, std::size_t index) const {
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

  std::vector<Entry> m_entries;
  const MetaAnalysis& m_overall;
  double m_f, m_width;
  bool m_wide;
  double m_margin;
  std::string m_percent;
  std::vector<Interval> m_intervals;  // of each study, in order
  double m_largestWeight = 0;
  double m_step = 0;
  Scale m_scale;
  double m_labelRoom = 0;
  std::vector<Row> m_rows;
  std::vector<double> m_rowTops;
  double m_rowsEnd = 0;
};

using Entry = Forest::Entry;

std::string_view modelOf(const MetaAnalysis& pooled) {
  return pooled.method == AverageMethod::fixed ? "fixed" : "random";
}

// The pooled estimate of all, then its prediction interval.
void appendPooled(std::vector<Entry>& entries, const MetaAnalysis& average, const std::optional<MetaAnalysis>& fixed) {
  if (fixed) entries.push_back({Entry::Kind::pooled, nullptr, 0, &*fixed, modelOf(*fixed), {}});
  entries.push_back({Entry::Kind::pooled, nullptr, 0, &average, modelOf(average), {}});
  if (average.prediction) entries.push_back({Entry::Kind::prediction, nullptr, 0, &average, {}, {}});
}

}  // namespace

std::string forestPlot(const std::vector<Study>& studies, const MetaAnalysis& average,
                       const std::optional<MetaAnalysis>& fixed, double level, const std::string& description,
                       Size size) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < studies.size(); ++i) entries.push_back({Entry::Kind::study, &studies[i], i + 1, nullptr, {}, {}});
  appendPooled(entries, average, fixed);
  return Forest(std::move(entries), average, level, size).draw(description);
}

std::string subgroupForestPlot(const std::vector<Subgroup>& groups, const MetaAnalysis& overall,
                               const SubgroupTest& test, double level, const std::string& description, Size size) {
  std::vector<Entry> entries;
  std::size_t number = 0;
  for (const Subgroup& group : groups) {
    entries.push_back({Entry::Kind::heading, nullptr, 0, nullptr, {}, group.name});
    for (const Study& study : group.studies) entries.push_back({Entry::Kind::study, &study, ++number, nullptr, {}, {}});
    entries.push_back({Entry::Kind::pooled, nullptr, 0, &group.pooled, group.name, "Subtotal: " + group.name});
  }
  appendPooled(entries, overall, std::nullopt);
  entries.push_back({Entry::Kind::note, nullptr, 0, nullptr, {},
                     "Test of subgroup differences: Q(" + apa::integer(test.df) + ") = " + apa::statistic(test.q) +
                         ", " + apa::p(test.p)});
  return Forest(std::move(entries), overall, level, size).draw(description);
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

  Svg svg(width, height, f, "power", "Power curve", description);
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

namespace {

// Each pair as a circle whose area follows its weight, the heaviest drawn
// first so that none hides a lighter one.
void bubbles(Svg& svg, const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& weights,
             const std::vector<std::string>* labels, const Scale& sx, const Scale& sy) {
  const double f = svg.fontSize();
  std::vector<std::size_t> order(x.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  const double heaviest = weights.empty() ? 1 : weights[order.front()];
  std::string& out = svg.raw();
  out += "<g class=\"bubbles\" ";
  out += accented("fill", "fill-opacity=\"0.45\" stroke=\"#000\" stroke-width=\"0.75\"") + '>';
  for (const std::size_t i : order) {
    out += "<circle";
    appendPixels(out, "cx", sx(x[i]));
    appendPixels(out, "cy", sy(y[i]));
    appendPixels(out, "r", f * (0.25 + 1.1 * std::sqrt(weights[i] / heaviest)));
    appendData(out, "x", x[i]);
    appendData(out, "y", y[i]);
    appendData(out, "weight", weights[i]);
    if (labels != nullptr) {
      out += " data-label=\"";
      appendEscaped(out, (*labels)[i]);
      out += '"';
    }
    out += "/>";
  }
  out += "</g>";
}

// The points of a fitted curve.
constexpr int CurvePoints = 64;

// The fitted curve of r = tanh(z(x)) over the x of the data, as a line
// through many points, cut where it leaves the scale of y.
void curve(Svg& svg, const std::function<double(double)>& z, std::span<const std::pair<std::string_view, double>> data,
           const Scale& sx, const Scale& sy, double from, double to) {
  std::string& out = svg.raw();
  out += "<g class=\"fit\"";
  for (const auto& [name, value] : data) appendData(out, name, value);
  out += "><polyline fill=\"none\" stroke=\"#000\" stroke-width=\"2\" points=\"";
  bool any = false;
  for (int i = 0; i <= CurvePoints; ++i) {
    const double x = from + (to - from) * i / CurvePoints;
    const double r = std::tanh(z(x));
    if (r < std::min(sy.from, sy.to) || r > std::max(sy.from, sy.to)) continue;
    if (any) out += ' ';
    any = true;
    appendNumber(out, sx(x));
    out += ',';
    appendNumber(out, sy(r));
  }
  out += "\"/></g>";
}

// What a plot of pairs draws besides its points: a bubble plot sizes each
// point by its weight and draws a curve it is given.
struct PairsDrawn {
  std::string_view kind = "scatter";
  std::string_view title = "Scatter plot";
  bool leastSquares = false;
  const std::vector<double>* weights = nullptr;
  const std::vector<std::string>* labels = nullptr;
  const std::function<double(double)>* curve = nullptr;
  std::span<const std::pair<std::string_view, double>> curveData = {};
};

std::string pairsPlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& xName,
                      const std::string& yName, const PairsDrawn& drawn, const std::string& description, Size size) {
  const bool leastSquares = drawn.leastSquares;
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double height = std::clamp(0.75 * width, 14 * f, 28 * f);
  const bool binned = drawn.weights == nullptr && x.size() > ScatterPointsAtMost;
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
  double yLow = empty ? 0 : *lowY, yHigh = empty ? 1 : *highY;
  if (drawn.curve != nullptr && !empty) {
    // The fitted curve within the picture too.
    for (int i = 0; i <= CurvePoints; ++i) {
      const double r = std::tanh((*drawn.curve)(*lowX + (*highX - *lowX) * i / CurvePoints));
      yLow = std::min(yLow, r);
      yHigh = std::max(yHigh, r);
    }
  }
  const double yStep = roundScale(sy, yLow, yHigh,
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

  Svg svg(width, height, f, drawn.kind, drawn.title, description);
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
  } else if (drawn.weights != nullptr) {
    bubbles(svg, x, y, *drawn.weights, drawn.labels, sx, sy);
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

  if (drawn.curve != nullptr && !empty) curve(svg, *drawn.curve, drawn.curveData, sx, sy, *lowX, *highX);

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

}  // namespace

std::string scatterPlot(const std::vector<double>& x, const std::vector<double>& y, const std::string& xName,
                        const std::string& yName, bool leastSquares, const std::string& description, Size size) {
  PairsDrawn drawn;
  drawn.leastSquares = leastSquares;
  return pairsPlot(x, y, xName, yName, drawn, description, size);
}

std::string bubblePlot(const std::vector<Study>& studies, const std::vector<double>& moderator,
                       const std::vector<double>& weights, const std::string& moderatorName,
                       const std::function<double(double)>& fittedZ, double intercept, double slope,
                       const std::string& description, Size size) {
  std::vector<double> r;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < studies.size(); ++i) {
    r.push_back(studies[i].sample.r);
    labels.push_back(studies[i].label.empty() ? "Study " + apa::integer(static_cast<std::int64_t>(i + 1))
                                              : studies[i].label);
  }
  PairsDrawn drawn;
  drawn.kind = "bubble";
  drawn.title = "Bubble plot";
  drawn.weights = &weights;
  drawn.labels = &labels;
  drawn.curve = &fittedZ;
  const std::pair<std::string_view, double> marks[] = {{"intercept", intercept}, {"slope", slope}};
  drawn.curveData = marks;
  return pairsPlot(moderator, r, moderatorName, "r", drawn, description, size);
}

}  // namespace statistics::plots
