#pragma once

#include <QLabel>

#include "gui/canvas.h"
#include "gui/window.h"
#include "splash/wrapper_timer1.h"

// The first window: the banner and a credit line for four seconds, then the
// main window. Shown again later as the About box; a press or a key in it
// hides it. It is hidden and shown, never closed.
class SplashWnd : public gui::Window {
 public:
  static constexpr int Timer1Period = 4000;  // milliseconds
  // The window class under which the main window is fetched when the timer
  // fires.
  static constexpr const char* MainWindowClass = "MainWnd";

  static const Class& windowClass();
  // The open splash window, shown or hidden; built and shown when none is open.
  static SplashWnd* instance();

  // The credit line under the banner.
  static const QString& creditLine();

  QLabel* StaticText2() const;
  gui::Canvas* Canvas1() const;
  wrapper_Timer1* Timer1() const;

  // Hides the splash and brings up the main window.
  void Timer1_Action(gui::Timer* sender);

 protected:
  void Layout() override;
  void CreateControls() override;
  bool Event_MouseDown(qint64 x, qint64 y) override;
  bool Event_KeyDown(const QString& key) override;

 private:
  SplashWnd();
  void CreateControls0();
};
