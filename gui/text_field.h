#pragma once

#include <QLineEdit>
#include <functional>

namespace gui {

// Single-line text field whose KeyDown handler sees every key that produces
// a character before the field applies it. The handler answers true to keep
// the key out of the field. Keys without a character (arrows, Home, modifiers
// alone) never reach it and keep their usual meaning. The standard editing
// shortcuts go to the menu bar, so pasted text passes no handler.
class TextField : public QLineEdit {
 public:
  using KeyHandler = std::function<bool(const QString& key)>;

  explicit TextField(QWidget* parent);

  void SetKeyDown(KeyHandler handler) { m_keyDown = std::move(handler); }

 protected:
  bool event(QEvent* event) override;

 private:
  // The text a key press stands for: its character, with the control keys
  // that some platforms report without one written as their control codes
  // (Backspace 8, Tab 9, Return 13, Escape 27, Delete 127).
  static QString keyText(const QKeyEvent& event);

  KeyHandler m_keyDown;
};

}  // namespace gui
