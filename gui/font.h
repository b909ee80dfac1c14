#pragma once

#include <QFont>

namespace gui {

// The system's user-interface font at `size` in the layer's font unit: the
// logical pixel, one point at the 72-per-inch reference. Window layouts give
// positions in logical pixels too, so text keeps its proportions to the
// controls on every screen.
QFont uiFont(int size, bool bold = false, bool italic = false);

}  // namespace gui
