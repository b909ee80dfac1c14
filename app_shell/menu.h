#pragma once

#include "gui/menu_bar.h"

// The application's one menu bar: File > Quit, the Edit commands and
// "About Quenmar". Built once, on the first request, and shared by the
// application object and the main window.
class Menu : public gui::MenuBar {
 public:
  static Menu* instance();
  // Tells the layer how to build the shared bar; instance() does it too.
  static void registerClass();

 private:
  Menu();
  void Constructor();
  void Untitled0();
  void Untitled1();
  void Untitled2();
  void Untitled3();
};
