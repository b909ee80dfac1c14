#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

// How the windows style their text: labels and the controls around them.
namespace look {

// Gives a widget the text colour `text` on the base colour `base`, inside
// the windows' background.
void setColours(QWidget* widget, const QColor& text, const QColor& base);

// A static, centred label in `font` and `colour` on the window background;
// its text cannot be selected.
void setUpLabel(QLabel* label, const QString& text, const QFont& font, const QColor& colour);

}  // namespace look
