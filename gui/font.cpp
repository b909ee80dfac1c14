#include "gui/font.h"

#include <QApplication>

namespace gui {

QFont uiFont(int size, bool bold, bool italic) {
  QFont font = QApplication::font();
  font.setPixelSize(size);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(false);
  return font;
}

}  // namespace gui
