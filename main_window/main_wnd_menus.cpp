// The main window's side of the menu bar: items by name, the About handler
// and the enabling step.
#include "gui/menu_bar.h"
#include "main_window/main_wnd.h"
#include "main_window/menu_item_names.h"
#include "splash/splash_wnd.h"

// Looks the item up by name on the current menu bar each time and checks its kind with
// dynamic_cast. A missing bar, a missing item or an item of another type all yield nullptr.
template <class Item>
Item* MainWnd::menuItem(gui::MenuItemName<Item> name) const {
  gui::MenuBar* bar = MenuBar();
  return bar ? dynamic_cast<Item*>(bar->Lookup(QString::fromLatin1(name.text))) : nullptr;
}

gui::MenuItem* MainWnd::UntitledMenu3() const { return menuItem(menu_items::UntitledMenu3); }
gui::MenuItem* MainWnd::UntitledMenu0() const { return menuItem(menu_items::UntitledMenu0); }
gui::AppleMenuItem* MainWnd::UntitledMenu4() const { return menuItem(menu_items::UntitledMenu4); }
gui::AppleMenuItem* MainWnd::About() const { return menuItem(menu_items::About); }
gui::MenuItem* MainWnd::UntitledMenu5() const { return menuItem(menu_items::UntitledMenu5); }
gui::MenuItem* MainWnd::EditClear() const { return menuItem(menu_items::EditClear); }
gui::MenuItem* MainWnd::EditPaste() const { return menuItem(menu_items::EditPaste); }
gui::MenuItem* MainWnd::EditCopy() const { return menuItem(menu_items::EditCopy); }
gui::MenuItem* MainWnd::EditCut() const { return menuItem(menu_items::EditCut); }
gui::MenuItem* MainWnd::UntitledMenu1() const { return menuItem(menu_items::UntitledMenu1); }
gui::MenuItem* MainWnd::EditUndo() const { return menuItem(menu_items::EditUndo); }
gui::MenuItem* MainWnd::UntitledMenu2() const { return menuItem(menu_items::UntitledMenu2); }
gui::MenuItem* MainWnd::UntitledMenu6() const { return menuItem(menu_items::UntitledMenu6); }
gui::QuitMenuItem* MainWnd::FileQuit() const { return menuItem(menu_items::FileQuit); }
gui::MenuItem* MainWnd::Apple() const { return menuItem(menu_items::Apple); }

// Only About is bound to a handler here; the other items can be looked up but get no handler in
// this function.
void MainWnd::AddMenuHandlers() {
  AddMenuHandler(menu_items::About, [this] { return About_Action(); });
}

// A menu bar without an About item makes this throw instead of leaving the item disabled.
void MainWnd::Event_EnableMenuItems() {
  gui::AppleMenuItem* item = About();
  if (!item) {
    throw gui::RuntimeError("nil object: the menu bar has no item named About");
  }
  item->setEnabled(true);
}

// Shows the same splash window that Event_Activate and Event_Open hide.
bool MainWnd::About_Action() {
  SplashWnd::instance()->Show();
  return false;
}
