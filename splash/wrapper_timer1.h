#pragma once

#include <QPointer>

#include "gui/timer.h"
#include "gui/window.h"

// The splash window's timer. It knows its window only through a weak link,
// so it never keeps the window alive.
class wrapper_Timer1 : public gui::Timer, public gui::PaneChild {
 public:
  explicit wrapper_Timer1(QObject* parent);

  void SetWindow(gui::Window* window) override;
  gui::Window* Window() const override;
  qint64 GetIndex() const override { return Index; }
  void SetIndex(qint64 index) override { Index = index; }

  qint64 Index = 0;  // control-array index; never set by the application

 private:
  QPointer<gui::Window> ownerWindow;
};
