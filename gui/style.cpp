/*
 * Draws the toolbar extension icons in code, as a double chevron at 16 and 32 pixels; every other
 * standard icon comes from the proxied style.
 */
#include "gui/style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace gui {
namespace {

// A "»" chevron pointing along the bar, drawn at 16 and 32 pixels.
QIcon overflowIcon(bool vertical) {
  QIcon icon;
  for (const int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (vertical) {
      // Rotating 90 degrees about the origin swings the drawing into negative x; translating by
      // size first brings it back, so the chevrons point down.
      painter.translate(size, 0);
      painter.rotate(90);
    }
    // unit scales a 16-pixel grid: at 32 pixels unit is 2, so the first chevron runs from (8,8)
    // through (14,16) to (8,24).
    const qreal unit = size / 16.0;
    painter.setPen(QPen(Qt::black, 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const qreal left : {4.0, 9.0}) {
      QPainterPath chevron;
      chevron.moveTo(left * unit, 4 * unit);
      chevron.lineTo((left + 3) * unit, 8 * unit);
      chevron.lineTo(left * unit, 12 * unit);
      painter.drawPath(chevron);
    }
    // Painting ends before the pixmap is copied into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon Style::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
      return overflowIcon(false);
    case SP_ToolBarVerticalExtensionButton:
      return overflowIcon(true);
    default:
      return QProxyStyle::standardIcon(icon, option, widget);
  }
}

}  // namespace gui
