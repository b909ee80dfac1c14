#include "look/label_style.h"

#include "look/colours.h"

namespace look {

void setColours(QWidget* widget, const QColor& text, const QColor& base) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Window, colours::windowBackground());
  widget->setPalette(palette);
}

void setUpLabel(QLabel* label, const QString& text, const QFont& font, const QColor& colour) {
  label->setText(text);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // The window's own grey shows through. A label filling that grey itself is
  // drawn as a see-through hole by Qt 6.4 on Wayland once the compositor
  // hands the decorations to Qt after the first frame.
  label->setAutoFillBackground(false);
  setColours(label, colour, colours::windowBackground());
}

}  // namespace look
