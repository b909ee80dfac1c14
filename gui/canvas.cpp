#include "gui/canvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace gui {
namespace {

// What assistive technology sees of a canvas: an image, under the canvas's
// accessible name, with the size and place of its picture.
class CanvasAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit CanvasAccessible(Canvas* canvas) : QAccessibleWidget(canvas, QAccessible::Graphic) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ImageInterface ? static_cast<QAccessibleImageInterface*>(this)
                                               : QAccessibleWidget::interface_cast(type);
  }

  QString imageDescription() const override { return text(QAccessible::Name); }
  QSize imageSize() const override {
    const PicturePtr& picture = static_cast<Canvas*>(widget())->Backdrop();
    return picture ? picture->Size() : QSize();
  }
  QPoint imagePosition() const override { return rect().topLeft(); }
};

QAccessibleInterface* canvasAccessible(const QString&, QObject* object) {
  auto* canvas = dynamic_cast<Canvas*>(object);
  return canvas ? new CanvasAccessible(canvas) : nullptr;
}

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
  static const bool accessibleAsImage = (QAccessible::installFactory(canvasAccessible), true);
  static_cast<void>(accessibleAsImage);
  setFocusPolicy(Qt::NoFocus);
}

void Canvas::SetBackdrop(PicturePtr picture) {
  m_backdrop = std::move(picture);
  update();
}

void Canvas::paintEvent(QPaintEvent*) {
  if (m_backdrop) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_backdrop->ImageFor(devicePixelRatioF()));
  }
}

}  // namespace gui
