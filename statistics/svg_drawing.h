#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statistics/inference.h"

// The pieces every picture of the statistics is drawn with: SVG's marks with
// the values they stand for, linear scales and their axes, and the room a
// text takes in the pictures' font.
namespace statistics::plots::drawing {

// The colour of what the statistics found (the pooled diamonds, the
// prediction interval, the target and the marked power), the window's
// accent.
inline constexpr std::string_view Accent = "#308cc6";

// `name="<accent>"`, then the rest of a mark's attributes.
std::string accented(std::string_view name, std::string_view rest = {});

// A coordinate or a length, to a hundredth of a pixel.
void appendNumber(std::string& out, double value);

// A value a mark stands for, as the data forms write it.
void appendValue(std::string& out, double value);

// ` name="12.34"`: an attribute of pixels.
void appendPixels(std::string& out, std::string_view name, double value);

// ` data-name="0.5"`: an attribute of a value a mark stands for.
void appendData(std::string& out, std::string_view name, double value);

// Text inside an element or an attribute, as XML asks.
void appendEscaped(std::string& out, std::string_view text);

class Svg {
 public:
  Svg(double width, double height, double fontSize, std::string_view kind, std::string_view title,
      const std::string& description)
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
    appendEscaped(m_text, title);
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
double niceStep(double range, int count);

// At most how wide a text is at font size f: DejaVu Sans, the pictures'
// font, has digits of 0.64 em (0.7 bold) and most letters narrower; one
// browser's box adds about 0.15 em.
double textWidth(std::string_view text, double f, bool bold = false);

// The distance between two lines of a picture's words: a browser's box of
// a line is up to 1.36 em tall.
inline constexpr double LineStep = 1.45;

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
inline constexpr double TextAscent = 1.0, TextDescent = 0.3;

// The box of `lines` lines of words `wide` pixels wide, the first line's
// baseline at `baseline`.
inline Box textBox(double left, double baseline, double wide, int lines, double f) {
  return {left, baseline - TextAscent * f, left + wide, baseline + ((lines - 1) * LineStep + TextDescent) * f};
}

struct Point {
  double x = 0, y = 0;
};

// The highest and the lowest pixel (least and greatest y) of a polyline
// between x = from and x = to.
std::pair<double, double> curveSpan(const std::vector<Point>& curve, double from, double to);

// Whether the polyline keeps `clear` pixels off the box: over the box's
// width (and `clear` to each side) it stays wholly above or wholly below.
bool clearOfCurve(const std::vector<Point>& curve, const Box& box, double clear);

// `text`, or as much of it as fits `room`, whole characters, with "…" after.
std::string fitted(std::string text, double room, double f, bool bold);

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

// A correlation as a paper prints it.
std::string correlationLabel(double value);

// Past the largest N (2^63 - 1), where the axis of a huge N ends, the
// value's exact digits.
inline constexpr double BeyondN = 0x1p63;

std::string integerLabel(double value);

// "r [lower, upper]" as a paper prints it.
std::string intervalText(double r, Interval interval);

}  // namespace statistics::plots::drawing
