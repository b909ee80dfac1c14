#include "gui/canvas.h"

#include <QPainter>

namespace gui {

Canvas::Canvas(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void Canvas::setBackdrop(PicturePtr picture) {
  m_backdrop = std::move(picture);
  update();
}

void Canvas::paintEvent(QPaintEvent*) {
  if (m_backdrop) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_backdrop->imageFor(devicePixelRatioF()));
  }
}

}  // namespace gui
