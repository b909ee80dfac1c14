#pragma once

#include <QPushButton>
#include <functional>

namespace gui {

// Push button with an Action handler (pressed and released on the button)
// and a MouseDown handler that may claim the press (answer true), in which
// case the button's own handling, and so its action, does not follow.
class PushButton : public QPushButton {
 public:
  explicit PushButton(QWidget* parent);

  void SetAction(std::function<void()> handler);
  void SetMouseDown(std::function<bool(qint64 x, qint64 y)> handler) { m_mouseDown = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<bool(qint64, qint64)> m_mouseDown;
};

}  // namespace gui
