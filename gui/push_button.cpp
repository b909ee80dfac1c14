/*
 * Runs the Action handler on each click, and lets a MouseDown handler that answers true take a
 * press before QPushButton handles it.
 */
#include "gui/push_button.h"

#include <QMouseEvent>

#include "gui/call_wrapper.h"

namespace gui {

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {}

void PushButton::SetAction(std::function<void()> handler) {
  connect(this, &QPushButton::clicked, this,
          [handler = std::move(handler)] { callFunctionWithExceptionHandling(handler); });
}

void PushButton::mousePressEvent(QMouseEvent* event) {
  if (m_mouseDown) {
    // The press position in the button's own coordinates, truncated to whole pixels.
    const QPoint at = event->position().toPoint();
    if (callGuarded([&] { return m_mouseDown(at.x(), at.y()); }, false)) {
      event->accept();
      return;
    }
  }
  QPushButton::mousePressEvent(event);
}

}  // namespace gui
