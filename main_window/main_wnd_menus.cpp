// The main window's side of the menu bar: items by name, the About handler
// and the enabling step.
#include "gui/menu_bar.h"
#include "main_window/main_wnd.h"
#include "splash/splash_wnd.h"

template <class Item>
Item* MainWnd::menuItem(const char* name) const {
  gui::MenuBar* bar = MenuBar();
  return bar ? dynamic_cast<Item*>(bar->Lookup(QString::fromLatin1(name))) : nullptr;
}

gui::MenuItem* MainWnd::UntitledMenu3() const { return menuItem<gui::MenuItem>("UntitledMenu3"); }
gui::MenuItem* MainWnd::UntitledMenu0() const { return menuItem<gui::MenuItem>("UntitledMenu0"); }
gui::AppleMenuItem* MainWnd::UntitledMenu4() const { return menuItem<gui::AppleMenuItem>("UntitledMenu4"); }
gui::AppleMenuItem* MainWnd::About() const { return menuItem<gui::AppleMenuItem>("About"); }
gui::MenuItem* MainWnd::UntitledMenu5() const { return menuItem<gui::MenuItem>("UntitledMenu5"); }
gui::MenuItem* MainWnd::EditClear() const { return menuItem<gui::MenuItem>("EditClear"); }
gui::MenuItem* MainWnd::EditPaste() const { return menuItem<gui::MenuItem>("EditPaste"); }
gui::MenuItem* MainWnd::EditCopy() const { return menuItem<gui::MenuItem>("EditCopy"); }
gui::MenuItem* MainWnd::EditCut() const { return menuItem<gui::MenuItem>("EditCut"); }
gui::MenuItem* MainWnd::UntitledMenu1() const { return menuItem<gui::MenuItem>("UntitledMenu1"); }
gui::MenuItem* MainWnd::EditUndo() const { return menuItem<gui::MenuItem>("EditUndo"); }
gui::MenuItem* MainWnd::UntitledMenu2() const { return menuItem<gui::MenuItem>("UntitledMenu2"); }
gui::MenuItem* MainWnd::UntitledMenu6() const { return menuItem<gui::MenuItem>("UntitledMenu6"); }
gui::QuitMenuItem* MainWnd::FileQuit() const { return menuItem<gui::QuitMenuItem>("FileQuit"); }
gui::MenuItem* MainWnd::Apple() const { return menuItem<gui::MenuItem>("Apple"); }

void MainWnd::AddMenuHandlers() {
  AddMenuHandler(QStringLiteral("About"), [this] { return About_Action(); });
}

void MainWnd::Event_EnableMenuItems() {
  gui::AppleMenuItem* item = About();
  if (!item) {
    throw gui::RuntimeError("nil object: the menu bar has no item named About");
  }
  item->setEnabled(true);
}

bool MainWnd::About_Action() {
  SplashWnd::instance()->Show();
  return false;
}
