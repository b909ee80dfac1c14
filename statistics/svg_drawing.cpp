/*
 * Builds the pieces of text the pictures' SVG is made of: pixel attributes to two decimals, data
 * values in shortest form, escaped text and labels printed by apa. The layout helpers estimate a
 * text's width by counting UTF-8 characters, pick tick steps and test a box against a polyline, so
 * a label can be placed clear of a curve.
 */
#include "statistics/svg_drawing.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "conversion/number_text.h"
#include "statistics/apa.h"

namespace statistics::plots::drawing {

std::string accented(std::string_view name, std::string_view rest) {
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

void appendNumber(std::string& out, double value) {
  // A value in (-0.005, 0) rounds to 0.00 and gets no sign: -0.004 gives "0.00", while -0.006
  // gives "-0.01".
  if (value < 0 && value <= -0.005) out += '-';
  char digits[64];
  out.append(digits, conversion::writeFixed(digits, std::end(digits), std::fabs(value), 2).ptr);
}

void appendValue(std::string& out, double value) {
  char digits[32];
  out.append(digits, conversion::writeShortest(digits, std::end(digits), value).ptr);
}

void appendPixels(std::string& out, std::string_view name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendNumber(out, value);
  out += '"';
}

void appendData(std::string& out, std::string_view name, double value) {
  out += " data-";
  out += name;
  out += "=\"";
  appendValue(out, value);
  out += '"';
}

// Only four characters are escaped, not the apostrophe, so attribute values must stay in double
// quotes.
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

double niceStep(double range, int count) {
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

// Each byte that starts a character is counted once, so "…" counts as one. Seven characters at f =
// 12 give (7 × 0.64 + 0.2) × 12 = 56.16.
double textWidth(std::string_view text, double f, bool bold) {
  std::size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;  // not a UTF-8 continuation byte
  }
  return (static_cast<double>(characters) * (bold ? 0.72 : 0.64) + 0.2) * f;
}

std::pair<double, double> curveSpan(const std::vector<Point>& curve, double from, double to) {
  // When no segment meets [from, to], the infinities are returned as they are, and clearOfCurve
  // then holds.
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

bool clearOfCurve(const std::vector<Point>& curve, const Box& box, double clear) {
  const auto [highest, lowest] = curveSpan(curve, box.left - clear, box.right + clear);
  // y grows downwards: a lowest point above the box's top means the curve is wholly above it, and
  // a highest point below its bottom means wholly below.
  return lowest < box.top - clear || highest > box.bottom + clear;
}

std::string fitted(std::string text, double room, double f, bool bold) {
  if (textWidth(text, f, bold) <= room) return text;
  // Drops whole characters: first the trailing continuation bytes, then their lead byte. If not
  // even one character fits beside "…", only "…" is returned.
  while (!text.empty() && textWidth(text + "…", f, bold) > room) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  return text + "…";
}

std::string correlationLabel(double value) { return apa::bounded(value); }

std::string integerLabel(double value) {
  // Values from 2^63 up do not fit in int64, so they are written with no decimals instead.
  if (value >= BeyondN) {
    char digits[32];
    return {digits, conversion::writeFixed(digits, std::end(digits), value, 0).ptr};
  }
  return apa::integer(static_cast<std::int64_t>(std::llround(value)));
}

std::string intervalText(double r, Interval interval) {
  return apa::bounded(r) + " [" + apa::bounded(interval.lower) + ", " + apa::bounded(interval.upper) + "]";
}

}  // namespace statistics::plots::drawing
