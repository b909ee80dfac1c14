#pragma once

#include <QColor>

// The colours both windows share, kept in one place so they cannot drift.
namespace colours {

// The light grey the windows and their opaque controls are filled with.
inline QColor windowBackground() { return QColor(0xEE, 0xEE, 0xEE); }

// The dark blue of the credit lines, in the splash and in the main window.
inline QColor credit() { return QColor(0x00, 0x00, 0xC7); }

}  // namespace colours
