/*
 * Offers each key press that has a text to an optional KeyDown handler, and lets the Undo, Cut,
 * Copy and Paste shortcuts pass to the menu bar rather than the line edit.
 */
#include "gui/text_field.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "gui/call_wrapper.h"

namespace gui {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

QString TextField::keyText(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Backspace:
      return QStringLiteral("\x08");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return QStringLiteral("\x09");
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QStringLiteral("\x0d");
    case Qt::Key_Escape:
      return QStringLiteral("\x1b");
    case Qt::Key_Delete:
      return QStringLiteral("\x7f");
    default:
      // Other keys keep the event's own text, which is empty for keys without a character, so
      // those never reach the handler.
      return event.text();
  }
}

bool TextField::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The line edit would claim the editing shortcuts for itself; leave them
    // to the menu bar, whose Edit items act on this field.
    const auto* key = static_cast<QKeyEvent*>(event);
    for (const auto standard : {QKeySequence::Undo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste}) {
      if (key->matches(standard)) {
        // Ignoring the override while answering true leaves the key to the shortcut system, which
        // can then trigger the matching menu action.
        event->ignore();
        return true;
      }
    }
  }
  if (event->type() == QEvent::KeyPress && m_keyDown) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = keyText(*key);
    // Only a true answer consumes the press; otherwise QLineEdit applies the key as usual.
    if (!text.isEmpty() && callGuarded([&] { return m_keyDown(text); }, true)) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

}  // namespace gui
