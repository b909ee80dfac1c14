#pragma once

#include <QWidget>

#include "gui/picture.h"

namespace gui {

// A transparent area that shows a backdrop picture at its top-left corner,
// at the picture's logical size, sharp on high-DPI screens when the picture
// ships a double-size image. Takes no focus.
class Canvas : public QWidget {
 public:
  explicit Canvas(QWidget* parent);

  void SetBackdrop(PicturePtr picture);
  const PicturePtr& Backdrop() const { return m_backdrop; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PicturePtr m_backdrop;
};

}  // namespace gui
