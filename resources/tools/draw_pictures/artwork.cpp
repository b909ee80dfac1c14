/*
 * Draws the application's pictures in code with QPainter: the badge emblem at any icon size, the
 * 34 x 33 corner emblem, the main window banner and the splash banner. Each comes back as a
 * transparent premultiplied image whose logical size is multiplied by an integer scale.
 * paintEmblem decides how much detail to draw from the badge's width in device pixels. iconSvg
 * writes the 256-pixel emblem again as SVG from the same constants, so both renderings share
 * geometry and colours. Text runs go through drawRun, whose returned advance places the next run,
 * and font() throws when Qt resolves a different family, so a missing font stops the drawing.
 */
#include "artwork.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "quenmar/identity.h"

namespace {

// Palette shared by the emblem and the banners. The banners are transparent
// and sit on the windows' #EEEEEE background, so the text colours are dark.
const QColor badgeTop(0x4d, 0x93, 0xe6);
const QColor badgeBottom(0x1c, 0x56, 0xa3);
const QColor badgeEdge(0x15, 0x45, 0x85);
const QColor tickShadow(0x0e, 0x3a, 0x73);
const QColor wordmarkColour(0x1d, 0x4f, 0x91);
const QColor formulaColour(0x44, 0x4c, 0x57);
const QColor taglineColour(0x55, 0x5b, 0x63);

// Geometry of the emblem in units of the badge's width, origin top-left.
constexpr double cornerRadius = 0.22;
// The tick's three points in badge-width units: a short arm down to the right, then a long arm up
// to the right.
const QPolygonF tick{QPointF(0.25, 0.52), QPointF(0.42, 0.69), QPointF(0.76, 0.32)};
// The curve stops at r = ±0.96, short of ±1 where artanh diverges.
constexpr double curveHalfRange = 0.96;

// The curve z = artanh(r) across the badge, the picture's hint at the transform.
QPolygonF fisherCurve() {
  QPolygonF points;
  // zMax = atanh(0.96), about 1.946, scales z so the curve's ends reach y 0.5 ± 0.34.
  const double zMax = std::atanh(curveHalfRange);
  // There are 49 points evenly spaced in r. x maps r linearly onto 0.16 to 0.84, and larger z
  // moves up, since y is subtracted. For example, i = 24 gives r = 0 at the centre (0.5, 0.5).
  for (int i = 0; i <= 48; ++i) {
    const double r = -curveHalfRange + 2.0 * curveHalfRange * i / 48.0;
    points << QPointF(0.16 + 0.68 * (r + curveHalfRange) / (2.0 * curveHalfRange), 0.5 - 0.34 * std::atanh(r) / zMax);
  }
  return points;
}

QFont font(const QString& family, int pixelSize, bool bold, bool italic) {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  f.setItalic(italic);
  f.setHintingPreference(QFont::PreferVerticalHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  // QFontInfo reports the family actually matched, so any substitution throws instead of rendering
  // with another font.
  if (QFontInfo(f).family() != family) {
    throw std::runtime_error("font family not installed: " + family.toStdString());
  }
  return f;
}

QImage canvas(int width, int height, int scale) {
  // The image is scale times the logical size, and callers scale their painter by the same factor.
  QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The tick for badges of a few pixels: an antialiased stroke would smear over
// three pixels, so it becomes a staircase two pixels high with 45 degree arms,
// centred in the badge. `pixel` is one device pixel in painter units.
void paintPixelTick(QPainter& p, int badgePixels, double pixel) {
  const int shortArm = std::max(1, static_cast<int>(std::lround((tick[1].x() - tick[0].x()) * badgePixels)));
  const int longArm = std::max(2, static_cast<int>(std::lround((tick[2].x() - tick[1].x()) * badgePixels)));
  // For a 16-pixel badge: shortArm = round(0.17 × 16) = 3, longArm = round(0.34 × 16) = 5, left =
  // (16 − 9) / 2 = 3 and joint = (16 − 7 + 1) / 2 + 5 = 10.
  const int left = (badgePixels - (shortArm + longArm + 1)) / 2;
  const int joint = (badgePixels - (longArm + 2) + 1) / 2 + longArm;
  // Each of the shortArm + longArm + 1 columns gets one white block one pixel wide and two high.
  // Rows step down by one up to the joint at column shortArm, then step up by one. In the 16-pixel
  // case the rows run 7, 8, 9, 10, then 9 down to 5, across columns 3 to 11.
  for (int c = 0; c <= shortArm + longArm; ++c) {
    const int y = c <= shortArm ? joint - shortArm + c : joint - (c - shortArm);
    p.fillRect(QRectF((left + c) * pixel, y * pixel, pixel, 2 * pixel), Qt::white);
  }
}

// Paints the emblem into `box` (logical units). `devicePixels` is the badge's
// width on the device: small renderings drop the fine lines, and the smallest
// draws its tick on the pixel grid.
void paintEmblem(QPainter& p, const QRectF& box, double devicePixels) {
  const double w = box.width();
  // One device pixel in painter units, whatever scale the painter carries.
  const double hairline = w / devicePixels;  // one device pixel
  // Detail levels by device width: from 40 the drop shadow, grid lines and curve; from 30 the
  // tick's shadow; below 24 the pixel-grid tick. For example, the corner emblem at scale 1 is 31
  // pixels wide and gets the tick shadow but no curve, while at scale 2 (62) it gets everything.
  const bool detailed = devicePixels >= 40;

  p.save();
  // From here on, drawing uses badge coordinates with the origin at the box's top-left; the final
  // restore undoes this and the render hint.
  p.translate(box.topLeft());
  p.setRenderHint(QPainter::Antialiasing);

  QPainterPath badge;
  badge.addRoundedRect(QRectF(0, 0, w, w), cornerRadius * w, cornerRadius * w);

  if (devicePixels >= 40) {
    // A soft drop shadow in two passes, which stays inside the icon box.
    for (int pass = 1; pass <= 2; ++pass) {
      // Two copies of the badge, 1.2% and 2.4% of the width lower and each at alpha 34, overlap
      // into a darker band under the bottom edge.
      p.fillPath(badge.translated(0, pass * 0.012 * w), QColor(0, 0, 0, 34));
    }
  }

  QLinearGradient fill(0, 0, 0, w);
  fill.setColorAt(0, badgeTop);
  fill.setColorAt(1, badgeBottom);
  p.fillPath(badge, fill);

  // The gloss and the fine lines are clipped to the rounded badge. The inner restore drops the
  // clip before the edge is stroked.
  p.save();
  p.setClipPath(badge);
  QLinearGradient gloss(0, 0, 0, 0.55 * w);
  gloss.setColorAt(0, QColor(255, 255, 255, 70));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, 0, w, 0.55 * w), gloss);

  if (detailed) {
    // Line widths are held to at least one device pixel so they do not vanish at small sizes.
    const double line = std::max(hairline, 0.012 * w);
    p.setPen(QPen(QColor(255, 255, 255, 46), line, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(0.12 * w, 0.5 * w), QPointF(0.88 * w, 0.5 * w));
    p.drawLine(QPointF(0.5 * w, 0.12 * w), QPointF(0.5 * w, 0.88 * w));
    QPolygonF curve = fisherCurve();
    for (QPointF& point : curve) {
      // The curve is in badge-width units, so multiplying by w gives painter coordinates.
      point *= w;
    }
    p.setPen(QPen(QColor(255, 255, 255, 90), std::max(hairline, 0.03 * w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(curve);
  }
  p.restore();

  const double edge = std::max(hairline, 0.012 * w);
  p.setPen(QPen(badgeEdge, edge));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so the rectangle is inset by half the pen width to keep the
  // stroke inside the badge. The corner radius shrinks by the same amount so the corners stay
  // concentric.
  const double inset = edge / 2;
  p.drawRoundedRect(QRectF(inset, inset, w - edge, w - edge), cornerRadius * w - inset, cornerRadius * w - inset);

  if (devicePixels < 24) {
    // The rounded device width is the pixel count the staircase is laid out for.
    paintPixelTick(p, static_cast<int>(std::lround(devicePixels)), hairline);
  } else {
    QPolygonF mark = tick;
    for (QPointF& point : mark) {
      point *= w;
    }
    const double tickWidth = 0.13 * w;
    if (devicePixels >= 30) {
      p.setPen(QPen(tickShadow, tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The shadow is drawn first, 3% of the width lower, so the white tick covers all but its
      // lower edge.
      p.setOpacity(0.45);
      p.drawPolyline(mark.translated(0, 0.03 * w));
      p.setOpacity(1);
    }
    p.setPen(QPen(Qt::white, tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(mark);
  }
  p.restore();
}

// Draws `text` with its baseline starting at `origin`; returns the advance.
double drawRun(QPainter& p, const QFont& f, QPointF origin, const QString& text) {
  p.setFont(f);
  p.drawText(origin, text);
  // The advance is measured with the same font, so adding the returned widths places runs edge to
  // edge.
  return QFontMetricsF(f).horizontalAdvance(text);
}

// A tall parenthesis from `top` to `bottom`, bulging left or right.
void drawParenthesis(QPainter& p, double x, double top, double bottom, bool opening, double width) {
  // The control point lies 0.13 of the height to the side: left for an opening parenthesis, right
  // for a closing one. The pen keeps its current colour but takes the given width.
  const double bulge = opening ? -0.26 * (bottom - top) / 2 : 0.26 * (bottom - top) / 2;
  QPainterPath path(QPointF(x, top));
  path.quadTo(QPointF(x + bulge, (top + bottom) / 2), QPointF(x, bottom));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(p.pen().color(), width, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(path);
}

// z = ½ ln((1 + r) / (1 − r)) with a stacked fraction whose bar lies on
// `axis`, ending at `right`. Returns the left edge.
double paintFormula(QPainter& p, double right, double axis) {
  const QString serif = QStringLiteral("DejaVu Serif");
  const QFont upright = font(serif, 17, false, false);
  const QFont slanted = font(serif, 17, false, true);
  const QFont smallUpright = font(serif, 12, false, false);
  const QFont smallSlanted = font(serif, 12, false, true);
  const QFontMetricsF big(upright);
  const QFontMetricsF small(smallUpright);
  const QFontMetricsF smallItalic(smallSlanted);

  const QString numerator = QStringLiteral("1 + ");
  const QString denominator = QStringLiteral("1 \u2212 ");
  const double numeratorWidth = small.horizontalAdvance(numerator) + smallItalic.horizontalAdvance(QStringLiteral("r"));
  const double denominatorWidth =
      small.horizontalAdvance(denominator) + smallItalic.horizontalAdvance(QStringLiteral("r"));
  // The fraction is as wide as its wider line plus 4, rounded to whole pixels. total adds every
  // piece from z to the closing gap, so the formula can be right-aligned at `right`.
  const double fractionWidth = std::round(std::max(numeratorWidth, denominatorWidth) + 4);
  const double parenGap = 5;
  const QString head = QStringLiteral(" = \u00bd ln");
  const double total = QFontMetricsF(slanted).horizontalAdvance(QStringLiteral("z")) + big.horizontalAdvance(head) + 3 +
                       parenGap + fractionWidth + parenGap;

  // Whole pixels for the bar and the baselines keep the formula sharp at 1x.
  // The main line sits so that the bar meets it half an x-height up, on the
  // maths axis.
  const double barTop = std::round(axis - 0.5);
  const double baseline = std::round(barTop + 0.5 + big.xHeight() / 2);
  // The numerator's baseline is 3 above the bar. The denominator's is placed so that its capitals
  // start 4 below barTop.
  const double numeratorBaseline = barTop - 3;
  const double denominatorBaseline = barTop + 4 + std::round(small.capHeight());

  p.setPen(formulaColour);
  double x = std::round(right - total);
  const double left = x;
  x += drawRun(p, slanted, QPointF(x, baseline), QStringLiteral("z"));
  x += drawRun(p, upright, QPointF(x, baseline), head);
  x += 3;

  // The parentheses reach 2.5 above the numerator's capitals and 2.5 below the denominator's
  // baseline.
  const double parenTop = numeratorBaseline - small.capHeight() - 2.5;
  const double parenBottom = denominatorBaseline + 2.5;
  // The opening curve sits at 0.8 of the 5-unit gap before the fraction, and the closing one at
  // 0.2 of the gap after it, so each bulges away from the fraction.
  drawParenthesis(p, x + parenGap * 0.8, parenTop, parenBottom, true, 1.3);
  x += parenGap;

  // Each line of the fraction is centred in the fraction width from its own rounded start.
  double nx = std::round(x + (fractionWidth - numeratorWidth) / 2);
  nx += drawRun(p, smallUpright, QPointF(nx, numeratorBaseline), numerator);
  drawRun(p, smallSlanted, QPointF(nx, numeratorBaseline), QStringLiteral("r"));
  double dx = std::round(x + (fractionWidth - denominatorWidth) / 2);
  dx += drawRun(p, smallUpright, QPointF(dx, denominatorBaseline), denominator);
  drawRun(p, smallSlanted, QPointF(dx, denominatorBaseline), QStringLiteral("r"));

  // The bar leaves one unit free at each end, inside the parentheses.
  p.fillRect(QRectF(x + 1, barTop, fractionWidth - 2, 1.0), formulaColour);
  x += fractionWidth;
  drawParenthesis(p, x + parenGap * 0.2, parenTop, parenBottom, false, 1.3);
  return left;
}

// SVG takes colours as #rrggbb.
QString svgColour(const QColor& c) { return c.name(QColor::HexRgb); }

// All numbers in the SVG are written with two decimals.
QString svgNumber(double value) { return QString::number(value, 'f', 2); }

// Scales badge-unit points by w, shifts each y by offsetY and joins them as "x,y x,y" for a points
// attribute.
QString svgPoints(const QPolygonF& polygon, double w, double offsetY = 0) {
  QStringList parts;
  for (const QPointF& point : polygon) {
    parts << svgNumber(point.x() * w) + u',' + svgNumber(point.y() * w + offsetY);
  }
  return parts.join(u' ');
}

}  // namespace

QImage drawIcon(int size) {
  QImage image = canvas(size, size, 1);
  QPainter p(&image);
  // The margin is 1/16 of the size on every side, and the badge's device width is what remains.
  // For example, size 16 leaves 14 pixels, which takes the pixel-grid tick.
  const double margin = size / 16.0;
  paintEmblem(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin), size - 2 * margin);
  return image;
}

QImage drawChecks(int scale) {
  QImage image = canvas(34, 33, scale);
  QPainter p(&image);
  p.scale(scale, scale);
  // A 31 x 31 badge on whole pixels, one pixel in from the top left.
  paintEmblem(p, QRectF(1, 1, 31, 31), 31.0 * scale);
  return image;
}

QImage drawBanner(int scale) {
  QImage image = canvas(375, 37, scale);
  QPainter p(&image);
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The name on the left, the formula on the right with its fraction bar at
  // the height of the middle of the name's capitals, and a fading rule between.
  const QFont wordmark = font(QStringLiteral("DejaVu Sans"), 25, true, false);
  const double baseline = 27;
  // Half the capital height above the baseline: both the formula's bar and the rule sit at this
  // height.
  const double middle = baseline - QFontMetricsF(wordmark).capHeight() / 2;
  p.setPen(wordmarkColour);
  const double nameEnd =
      2 + drawRun(p, wordmark, QPointF(2, baseline), QString::fromUtf8(quenmar::identity::productName));
  const double formulaStart = paintFormula(p, 372, middle);

  // The rule is one pixel high on a whole row. It starts 14 past the name, ends 14 before the
  // formula and fades from alpha 150 to nothing toward the formula.
  const QRectF rule(std::round(nameEnd + 14), std::round(middle - 0.5), 0, 1);
  const double ruleEnd = std::round(formulaStart - 14);
  QLinearGradient fade(rule.left(), 0, ruleEnd, 0);
  QColor faint = badgeTop;
  faint.setAlpha(0);
  QColor strong = badgeTop;
  strong.setAlpha(150);
  fade.setColorAt(0, strong);
  fade.setColorAt(1, faint);
  p.fillRect(QRectF(rule.left(), rule.top(), ruleEnd - rule.left(), 1), fade);
  return image;
}

QImage drawSplashBanner(int scale) {
  QImage image = canvas(290, 34, scale);
  QPainter p(&image);
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // One line, centred: the name, a thin upright rule, the tagline.
  const QFont wordmark = font(QStringLiteral("DejaVu Sans"), 22, true, false);
  const QFont tagline = font(QStringLiteral("DejaVu Sans"), 13, false, false);
  const QFont taglineItalic = font(QStringLiteral("DejaVu Sans"), 13, false, true);
  const QString name = QString::fromUtf8(quenmar::identity::productName);
  const QString before = QStringLiteral("Fisher ");
  const QString variable = QStringLiteral("z");
  const QString after = QStringLiteral("-transformation");

  const double separator = 15;
  // The whole line's width is measured first so it can be centred in the 290-unit banner.
  const double width = QFontMetricsF(wordmark).horizontalAdvance(name) + separator +
                       QFontMetricsF(tagline).horizontalAdvance(before + after) +
                       QFontMetricsF(taglineItalic).horizontalAdvance(variable);
  double x = std::round((290 - width) / 2);
  const double baseline = 25;

  p.setPen(wordmarkColour);
  x += drawRun(p, wordmark, QPointF(x, baseline), name);
  // The upright rule is centred in the 15-unit gap, 17 high from y 10.
  p.fillRect(QRectF(std::round(x + separator / 2), 10, 1, 17), QColor(0xa8, 0xae, 0xb6));
  x += separator;
  p.setPen(taglineColour);
  x += drawRun(p, tagline, QPointF(x, baseline), before);
  x += drawRun(p, taglineItalic, QPointF(x, baseline), variable);
  drawRun(p, tagline, QPointF(x, baseline), after);
  return image;
}

QString iconSvg() {
  // The 256-pixel rendering of paintEmblem(), element for element.
  const double size = 256;
  const double m = size / 16.0;
  const double w = size - 2 * m;
  // At this size w is 224 and 0.012 w is about 2.69, so the one-pixel minimum never applies. The
  // detailed branch, the tick shadow and the smooth tick all take part.
  const double edge = 0.012 * w;
  const double tickWidth = 0.13 * w;
  const double r = cornerRadius * w;

  QString s;
  s += QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
  s += QStringLiteral("  <defs>\n");
  s += QStringLiteral(
           "    <linearGradient id=\"fill\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
           "y2=\"%1\">\n")
           .arg(svgNumber(w));
  s += QStringLiteral("      <stop offset=\"0\" stop-color=\"%1\"/>\n").arg(svgColour(badgeTop));
  s += QStringLiteral("      <stop offset=\"1\" stop-color=\"%1\"/>\n").arg(svgColour(badgeBottom));
  s += QStringLiteral("    </linearGradient>\n");
  s += QStringLiteral(
           "    <linearGradient id=\"gloss\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
           "y2=\"%1\">\n")
           .arg(svgNumber(0.55 * w));
  // Opacities are the painter's alpha values over 255: 70 becomes 0.27 here, and below 34 becomes
  // 0.13, 46 becomes 0.18 and 90 becomes 0.35.
  s += QStringLiteral("      <stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.27\"/>\n");
  s += QStringLiteral("      <stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/>\n");
  s += QStringLiteral("    </linearGradient>\n");
  s += QStringLiteral("    <clipPath id=\"badge\"><rect width=\"%1\" height=\"%1\" rx=\"%2\"/></clipPath>\n")
           .arg(svgNumber(w), svgNumber(r));
  s += QStringLiteral("  </defs>\n");
  // The group's translation does what p.translate(box.topLeft()) does in paintEmblem, so the
  // elements use badge coordinates.
  s += QStringLiteral("  <g transform=\"translate(%1 %1)\">\n").arg(svgNumber(m));
  for (int pass = 1; pass <= 2; ++pass) {
    s += QStringLiteral(
             "    <rect y=\"%1\" width=\"%2\" height=\"%2\" rx=\"%3\" fill=\"#000000\" "
             "fill-opacity=\"0.13\"/>\n")
             .arg(svgNumber(pass * 0.012 * w), svgNumber(w), svgNumber(r));
  }
  s += QStringLiteral("    <rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"url(#fill)\"/>\n")
           .arg(svgNumber(w), svgNumber(r));
  s += QStringLiteral("    <g clip-path=\"url(#badge)\">\n");
  s += QStringLiteral("      <rect width=\"%1\" height=\"%2\" fill=\"url(#gloss)\"/>\n")
           .arg(svgNumber(w), svgNumber(0.55 * w));
  // One path draws both grid lines: a horizontal one at y = 0.5 w and a vertical one at x = 0.5 w,
  // each running from 0.12 w to 0.88 w.
  s += QStringLiteral(
           "      <path d=\"M%1 %2H%3M%2 %1V%3\" stroke=\"#ffffff\" stroke-opacity=\"0.18\" "
           "stroke-width=\"%4\"/>\n")
           .arg(svgNumber(0.12 * w), svgNumber(0.5 * w), svgNumber(0.88 * w), svgNumber(0.012 * w));
  s += QStringLiteral(
           "      <polyline points=\"%1\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.35\" "
           "stroke-width=\"%2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
           .arg(svgPoints(fisherCurve(), w), svgNumber(0.03 * w));
  s += QStringLiteral("    </g>\n");
  // The edge is inset by half its stroke with a reduced radius, as in paintEmblem.
  s += QStringLiteral(
           "    <rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%2\" rx=\"%3\" fill=\"none\" stroke=\"%4\" "
           "stroke-width=\"%5\"/>\n")
           .arg(svgNumber(edge / 2), svgNumber(w - edge), svgNumber(r - edge / 2), svgColour(badgeEdge),
                svgNumber(edge));
  // The tick's shadow, shifted down by 0.03 w through offsetY, comes before the white tick so that
  // the tick covers it.
  s += QStringLiteral(
           "    <polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-opacity=\"0.45\" "
           "stroke-width=\"%3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
           .arg(svgPoints(tick, w, 0.03 * w), svgColour(tickShadow), svgNumber(tickWidth));
  s += QStringLiteral(
           "    <polyline points=\"%1\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"%2\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
           .arg(svgPoints(tick, w), svgNumber(tickWidth));
  s += QStringLiteral("  </g>\n</svg>\n");
  return s;
}
