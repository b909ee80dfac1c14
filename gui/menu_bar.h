#pragma once

#include <QMenuBar>
#include <functional>
#include <vector>

#include "gui/menu_item.h"

namespace gui {

class Window;

// A menu bar built from MenuItems. Choosing an item runs the handler that the
// hosting window bound to the item's name; without one, the layer's own
// command for the item runs: quitting for a QuitMenuItem, and the standard
// editing commands (items named EditUndo, EditCut, EditCopy, EditPaste,
// EditClear) on the focused text control.
class MenuBar : public QMenuBar {
 public:
  explicit MenuBar(QWidget* parent = nullptr);

  // Appends a top-level menu (taking ownership).
  void AddMenu(MenuItem* item);
  MenuItem* Child(const QString& name) const;
  MenuItem* Lookup(const QString& name) const;
  const std::vector<MenuItem*>& Children() const { return m_children; }

  // Runs the command of an item of this bar (menu or shortcut).
  void choose(MenuItem* item);

 private:
  gui::Window* hostWindow() const;

  std::vector<MenuItem*> m_children;
};

// The application's one menu bar, shared by the application object and the
// windows that show a menu bar. Built on the first request by the factory the
// application registered; nullptr when it registered none.
void registerSharedMenuBar(std::function<MenuBar*()> factory);
MenuBar* sharedMenuBar();
// Deletes the shared bar unless a window owns it; the next request builds it
// anew.
void releaseSharedMenuBar();

}  // namespace gui
