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
    // A subgroup's: "Subtotal: lab", or its name alone where that is too long.
    if (!entry.text.empty()) return row(entry.text, entry.model, intervalText(pooled.r, pooled.interval), true);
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
    const double room = m_width - 2 * m_margin;
    made.twoLines = textWidth(entry.text, m_f) > room;
    // At the least width and large text, the first part in fewer words.
    if (textWidth(made.label, m_f) > room) made.label = "Between subgroups:";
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

namespace {

// The power axis on the left, from 0 to 1, with its turned title.
void powerAxis(Svg& svg, const Scale& x, const Scale& y) {
  const double f = svg.fontSize();
  std::string& out = svg.raw();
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
}

// The curve's points as a polyline; kept, so that the words keep off it.
void polyline(Svg& svg, const std::vector<Point>& curve) {
  std::string& out = svg.raw();
  out += "<polyline class=\"curve\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" points=\"";
  for (const Point& point : curve) {
    appendNumber(out, point.x);
    out += ',';
    appendNumber(out, point.y);
    out += ' ';
  }
  out.back() = '"';
  out += "/>";
}

// Where the target power's words stand: their box, at which end, their baseline.
struct TargetPlace {
  Box box;
  bool atLeft = false;
  double baseline = 0;
};

// The target's words in the first place clear of the curve and of what is
// taken (with `loose`, else of the curve alone): above its line at the
// right end, above it at the left (a high target, the curve at the right:
// short of what reaches the target, it is below the line), below it at the
// right, below it at the left.
std::optional<TargetPlace> targetPlace(double f, const Scale& x, const Scale& y, const std::vector<Point>& curve,
                                       double target, const std::vector<Box>& taken, bool loose) {
  const double clear = 0.25 * f;
  const double ty = y(target);
  const double wide = textWidth("target " + apa::bounded(target), f);
  const TargetPlace places[] = {{textBox(x.end - wide, ty - 0.4 * f, wide, 1, f), false, ty - 0.4 * f},
                                {textBox(x.start + 0.3 * f, ty - 0.4 * f, wide, 1, f), true, ty - 0.4 * f},
                                {textBox(x.end - wide, ty + 1.3 * f, wide, 1, f), false, ty + 1.3 * f},
                                {textBox(x.start + 0.3 * f, ty + 1.3 * f, wide, 1, f), true, ty + 1.3 * f}};
  for (const TargetPlace& place : places) {
    if (clearOfCurve(curve, place.box, clear) &&
        (loose || std::none_of(taken.begin(), taken.end(), [&](const Box& other) { return place.box.meets(other); }))) {
      return place;
    }
  }
  return std::nullopt;
}

// The target power's dashed line across the plot, its words where
// targetPlace finds room (else where the curve is not; else at the right
// end), unless `withWords` is false (they stand elsewhere). Its line and
// words are taken.
void targetLine(Svg& svg, const Scale& x, const Scale& y, const std::vector<Point>& curve, double target,
                std::vector<Box>& taken, bool withWords = true) {
  const double f = svg.fontSize();
  const double ty = y(target);
  std::optional<TargetPlace> chosen = targetPlace(f, x, y, curve, target, taken, false);
  if (!chosen) chosen = targetPlace(f, x, y, curve, target, taken, true);
  if (!chosen) {
    const double wide = textWidth("target " + apa::bounded(target), f);
    chosen = TargetPlace{textBox(x.end - wide, ty - 0.4 * f, wide, 1, f), false, ty - 0.4 * f};
  }
  svg.open("target", {{"power", target}});
  svg.line(x.start, ty, x.end, ty, accented("stroke", "stroke-dasharray=\"5 4\""));
  if (withWords) {
    svg.text(chosen->atLeft ? chosen->box.left : x.end, chosen->baseline, "target " + apa::bounded(target),
             chosen->atLeft ? "start" : "end");
  }
  svg.close();
  taken.push_back({x.start, ty - 1.0, x.end, ty + 1.0});
  if (withWords) taken.push_back(chosen->box);
}

// The height of a polyline at x, where it spans x.
std::optional<double> curveAt(const std::vector<Point>& curve, double x) {
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    const Point a = curve[i], b = curve[i + 1];
    if (a.x <= x && x <= b.x) return b.x == a.x ? a.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
  }
  return std::nullopt;
}

// A marked point of a curve (its group opened by the caller): the dashed
// line down to the axis, the dot, and `pieces` of words beside it, on one
// line (joined by commas) or a line each, in the first place where their
// box stays inside `plot` and off the curve and what is taken: below and
// right of the point, then above and left (both off a rising curve; of a
// falling one, below and left, then above and right), then the other two;
// a side's words move down or up past the curve over their width, and past
// what is taken in the way. Their box is taken then.
void markPoint(Svg& svg, double mx, double my, double axisY, const std::vector<std::string>& pieces,
               const std::vector<Point>& curve, const Box& plot, std::vector<Box>& taken) {
  const double f = svg.fontSize();
  const double clear = 0.25 * f;
  std::string& out = svg.raw();
  svg.line(mx, axisY, mx, my, "stroke=\"#888\" stroke-dasharray=\"3 3\"");
  out += "<circle";
  appendPixels(out, "cx", mx);
  appendPixels(out, "cy", my);
  appendPixels(out, "r", 0.35 * f);
  out += ' ' + accented("fill", "stroke=\"#000\"") + "/>";
  std::string joined;
  double widest = 0;
  for (const std::string& piece : pieces) {
    joined += (joined.empty() ? "" : ", ") + piece;
    widest = std::max(widest, textWidth(piece, f));
  }
  const int many = static_cast<int>(pieces.size());
  const double gap = 0.6 * f;
  const auto place = [&](int lines, bool right, bool below) -> std::optional<std::pair<double, Box>> {
    const double wide = lines == 1 ? textWidth(joined, f) : widest;
    const double from = right ? mx + gap : mx - gap - wide;
    const auto [curveTop, curveBottom] = curveSpan(curve, from - clear, from + wide + clear);
    const double tall = (TextAscent + (lines - 1) * LineStep + TextDescent) * f;
    double baseline = below ? std::max(my + 1.3 * f, curveBottom + clear + TextAscent * f)
                            : std::min(my - 0.6 * f, curveTop - clear - tall + TextAscent * f);
    for (std::size_t moves = 0; moves <= taken.size(); ++moves) {
      const Box box = textBox(from, baseline, wide, lines, f);
      const auto met = std::find_if(taken.begin(), taken.end(), [&](const Box& other) { return box.meets(other); });
      if (met == taken.end()) {
        if (!box.inside(plot) || !clearOfCurve(curve, box, 0)) return std::nullopt;
        return std::pair{baseline, box};
      }
      baseline = below ? met->bottom + clear + TextAscent * f : met->top - clear - tall + TextAscent * f;
    }
    return std::nullopt;
  };
  // Right and below, left and above, right and above, left and below; on
  // a falling curve, right and left the other way round.
  constexpr std::pair<bool, bool> Sides[] = {{true, true}, {false, false}, {true, false}, {false, true}};
  const std::optional<double> before = curveAt(curve, mx - 0.5 * f), after = curveAt(curve, mx + 0.5 * f);
  const bool falling = before && after && *after > *before;
  for (const int lines : {1, many}) {
    for (auto [right, below] : Sides) {
      right = right != falling;
      const auto placed = place(lines, right, below);
      if (!placed) continue;
      const double at = right ? mx + gap : mx - gap;
      const std::string_view anchor = right ? "start" : "end";
      const double baseline = placed->first;
      if (lines == 1) {
        svg.text(at, baseline, joined, anchor);
      } else {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          svg.text(at, baseline + static_cast<double>(i) * LineStep * f, pieces[i], anchor);
        }
      }
      taken.push_back(placed->second);
      return;
    }
    if (many == 1) break;
  }
  // Nowhere clear (a picture at its least width): a line each below, within it.
  const double at = std::clamp(mx + gap, plot.left, std::max(plot.left, plot.right - widest));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    svg.text(at, my + (1.3 + static_cast<double>(i) * LineStep) * f, pieces[i], "start");
  }
}

}  // namespace

std::string powerOverN(PowerAtN power, std::int64_t first, const MarkedN& marked, std::optional<double> target,
                       std::string_view axisTitle, const std::string& description, Size size) {
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double height = std::clamp(0.62 * width, 14 * f, 24 * f);
  // Left: the title "Power" turned, and the labels "1.00"; right, half the
  // label of the axis's last N.
  const double left = 3.8 * f, top = 1.2 * f, bottom = 3.4 * f;

  // N from the first to a round number beyond the N marked.
  // (In doubles: twice a huge N leaves std::int64_t.)
  const double highest = std::max(2.0 * static_cast<double>(marked.n), static_cast<double>(marked.n) + 10);
  const double nStep = niceStep(highest - static_cast<double>(first), width >= 30 * f ? 6 : 4);
  Scale x;
  x.from = static_cast<double>(first);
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
  constexpr int Points = 120;
  std::int64_t previous = 0;
  std::vector<Point> curve;
  for (int i = 0; i <= Points; ++i) {
    const double at = x.from + (x.to - x.from) * i / Points;
    if (at >= BeyondN) break;  // no N there
    const auto n = static_cast<std::int64_t>(std::llround(at));
    if (n <= previous || n < first) continue;
    previous = n;
    curve.push_back({x(static_cast<double>(n)), y(power(n))});
  }
  polyline(svg, curve);
  powerAxis(svg, x, y);

  // The words' boxes kept clear of the lines and of one another.
  std::vector<Box> taken;
  if (target) targetLine(svg, x, y, curve, *target, taken);
  const double reached = power(marked.n);
  std::string& out = svg.raw();
  out += "<g class=\"marked\"";
  for (const auto& [name, value] : marked.data) appendData(out, name, value);
  appendData(out, "power", reached);
  out += '>';
  std::vector<std::string> pieces = marked.words;
  pieces.push_back("power " + apa::bounded(reached));
  const Box plot{x.start + 0.2 * f, 0.0, width - 0.3 * f, y.start - 0.25 * f};
  markPoint(svg, x(static_cast<double>(marked.n)), y(reached), y.start, pieces, curve, plot, taken);
  svg.close();

  axis(svg, x, y.start, nStep, integerLabel, axisTitle);
  return svg.finish();
}

std::string powerCurve(double r, double rho0, std::int64_t covariates, double alpha, Alternative alternative,
                       PowerMethod method, std::int64_t markedN, std::optional<double> target,
                       const std::string& description, Size size) {
  const auto at = [&](std::int64_t n) { return power(r, n - covariates, alpha, alternative, method, rho0); };
  return powerOverN(at, 4 + covariates,
                    {markedN, {"N = " + apa::integer(markedN)}, {{"n", static_cast<double>(markedN)}}}, target,
                    "N (pairs)", description, size);
}

std::string powerOverEffect(PowerAtEffect power, const EffectAxis& effects, const std::vector<MarkedEffect>& marked,
                            std::optional<double> target, const std::string& description, Size size) {
  const double f = size.fontSize * 0.875;
  const double width = std::max(size.width, 16 * f);
  const double left = 3.8 * f, bottom = 3.4 * f;
  const auto label = [&](double value) { return effects.label ? effects.label(value) : correlationLabel(value); };

  // The effects from a round value to a round value around those asked for,
  // within the effect's own bounds.
  // As many steps as leave each tick's label a gap to the next. The first
  // tick stands at the axes' corner: the power's axis stands apart by
  // `gap`, so that their labels keep off each other.
  Scale x;
  double step = 0, gap = 0;
  for (int count = width >= 30 * f ? 5 : 4; count >= 1; --count) {
    step = niceStep(effects.to - effects.from, count);
    x.from = std::max(effects.least, std::floor(effects.from / step - 1e-9) * step);
    x.to = std::min(effects.most, std::ceil(effects.to / step + 1e-9) * step);
    gap = std::max(0.0, textWidth(label(x.from), f) / 2 - 0.3 * f);
    x.start = left + gap;
    x.end = width - std::max(1.2 * f, textWidth(label(x.to), f) / 2 + 0.3 * f);
    double widest = 0;
    for (double tick = std::ceil(x.from / step - 1e-9) * step; tick <= x.to + step * 1e-9; tick += step) {
      widest = std::max(widest, textWidth(label(std::fabs(tick) < step * 1e-9 ? 0.0 : tick), f));
    }
    if ((x.end - x.start) / std::round((x.to - x.from) / step) >= widest + 0.5 * f) break;
  }

  // The power at 120 effects over the axis, short of the bounds themselves
  // (a correlation of 1 has no test), and at each effect marked.
  constexpr int Points = 120;
  const double inside = 1e-6 * (effects.most - effects.least);
  std::vector<Point> values;  // effect, power
  for (int i = 0; i <= Points; ++i) {
    const double at = std::clamp(x.from + (x.to - x.from) * i / Points, effects.least + inside, effects.most - inside);
    values.push_back({at, power(at)});
  }
  std::vector<double> reached;
  for (const MarkedEffect& mark : marked) reached.push_back(power(mark.effect));

  // Each effect marked and the null's stand on lines up the plot, their
  // words above it, in rows: a word goes into the first row where it keeps
  // off the others. The target's words go there too where the plot has no
  // room for them by its line.
  struct Upright {
    double at;
    std::string words;
    double from = 0;
    std::size_t row = 0;
  };
  std::vector<Upright> uprights;
  std::vector<std::vector<std::pair<double, double>>> rows;  // each row's words, from and to
  const auto stack = [&](Upright& upright) {
    const double wide = textWidth(upright.words, f);
    upright.from =
        std::clamp(upright.at - wide / 2, x.start + 0.2 * f, std::max(x.start + 0.2 * f, width - 0.3 * f - wide));
    std::size_t row = 0;
    while (row < rows.size() && std::any_of(rows[row].begin(), rows[row].end(), [&](const auto& other) {
             return upright.from < other.second + 0.5 * f && other.first < upright.from + wide + 0.5 * f;
           })) {
      ++row;
    }
    if (row == rows.size()) rows.emplace_back();
    rows[row].emplace_back(upright.from, upright.from + wide);
    upright.row = row;
  };
  Scale y;
  std::vector<Point> curve;
  std::vector<Box> taken;  // the marked points, which the target's words keep off
  double height = 0;
  bool targetAbove = false;
  for (const bool above : {false, true}) {
    targetAbove = above;
    uprights.clear();
    rows.clear();
    if (effects.null) {
      uprights.push_back(
          {x(*effects.null), effects.nullName + " = " + (*effects.null == 0 ? "0" : label(*effects.null))});
    }
    for (const MarkedEffect& mark : marked) {
      uprights.push_back({x(mark.effect), effects.name + " = " + label(mark.effect)});
    }
    if (above && target) {
      const std::string words = "target " + apa::bounded(*target);
      uprights.push_back({width - 0.3 * f - textWidth(words, f) / 2, words});
    }
    for (Upright& upright : uprights) stack(upright);
    const double top = 1.2 * f + static_cast<double>(rows.size()) * LineStep * f;
    height = std::clamp(0.62 * width, 14 * f, 24 * f) + top - 1.2 * f;
    y = {0, 1, height - bottom, top};
    curve.clear();
    for (const Point& value : values) curve.push_back({x(value.x), y(value.y)});
    taken.clear();
    for (std::size_t i = 0; i < marked.size(); ++i) {
      const double mx = x(marked[i].effect), my = y(reached[i]);
      taken.push_back({mx - 0.4 * f, my - 0.4 * f, mx + 0.4 * f, my + 0.4 * f});
    }
    if (!target || targetPlace(f, x, y, curve, *target, taken, false)) break;
  }

  Svg svg(width, height, f, "power effect", "Power curve", description);
  polyline(svg, curve);
  Scale apart = x;
  apart.start -= gap;
  powerAxis(svg, apart, y);

  std::string& out = svg.raw();
  // An upright's line, from the axis to the top, and its words above the plot.
  const auto stand = [&](const Upright& upright) {
    svg.line(upright.at, y.start, upright.at, y.end - 0.2 * f, "stroke=\"#888\" stroke-dasharray=\"3 3\"");
    svg.text(upright.from,
             y.end - (0.2 + TextDescent) * f - static_cast<double>(rows.size() - 1 - upright.row) * LineStep * f,
             upright.words, "start");
  };
  std::size_t next = 0;
  if (effects.null) {
    out += "<g class=\"null\"";
    appendData(out, "effect", *effects.null);
    out += '>';
    stand(uprights[next++]);
    svg.close();
  }
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const MarkedEffect& mark = marked[i];
    out += "<g class=\"marked\"";
    appendData(out, "effect", mark.effect);
    appendData(out, "power", reached[i]);
    if (!mark.name.empty()) {
      out += " data-name=\"";
      appendEscaped(out, mark.name);
      out += '"';
    }
    out += '>';
    stand(uprights[next++]);
    out += "<circle";
    appendPixels(out, "cx", x(mark.effect));
    appendPixels(out, "cy", y(reached[i]));
    appendPixels(out, "r", 0.35 * f);
    out += ' ' + accented("fill", "stroke=\"#000\"") + "/>";
    svg.close();
  }
  if (target) {
    targetLine(svg, x, y, curve, *target, taken, !targetAbove);
    if (targetAbove) {
      // Its words with the others above the plot, in its group.
      out.resize(out.size() - 4);  // "</g>"
      const Upright& words = uprights.back();
      svg.text(words.from,
               y.end - (0.2 + TextDescent) * f - static_cast<double>(rows.size() - 1 - words.row) * LineStep * f,
               words.words, "start");
      svg.close();
    }
  }
  axis(svg, x, y.start, step, label, effects.title);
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
