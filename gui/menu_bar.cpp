#include "gui/menu_bar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

#include "gui/application.h"
#include "gui/window.h"

namespace gui {

namespace {

std::function<MenuBar*()>& sharedFactory() {
  static std::function<MenuBar*()> factory;
  return factory;
}

QPointer<MenuBar>& sharedInstance() {
  static QPointer<MenuBar> bar;
  return bar;
}

// Runs a standard editing command on a widget; answers whether the widget is
// a text control that took it.
bool performEditCommand(const QString& itemName, QWidget* widget) {
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    if (itemName == QLatin1String("EditUndo"))
      field->undo();
    else if (itemName == QLatin1String("EditCut"))
      field->cut();
    else if (itemName == QLatin1String("EditCopy"))
      field->copy();
    else if (itemName == QLatin1String("EditPaste"))
      field->paste();
    else if (itemName == QLatin1String("EditClear"))
      field->del();
    else
      return false;
    return true;
  }
  if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
    if (itemName == QLatin1String("EditCopy"))
      area->copy();
    else if (itemName != QLatin1String("EditClear") || area->isReadOnly())
      return false;
    else
      area->textCursor().removeSelectedText();
    return true;
  }
  return false;
}

}  // namespace

void registerSharedMenuBar(std::function<MenuBar*()> factory) { sharedFactory() = std::move(factory); }

MenuBar* sharedMenuBar() {
  QPointer<MenuBar>& bar = sharedInstance();
  if (!bar && sharedFactory()) {
    bar = sharedFactory()();
  }
  return bar;
}

void releaseSharedMenuBar() {
  QPointer<MenuBar>& bar = sharedInstance();
  if (bar && !bar->parent()) {
    delete bar.data();
  }
  bar = nullptr;
}

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent) {}

void MenuBar::AddMenu(MenuItem* item) {
  item->setParent(this);
  m_children.push_back(item);
  QMenu* menu = item->submenu();
  addAction(item);
  connect(menu, &QMenu::aboutToShow, this, [this] {
    if (gui::Window* window = hostWindow()) {
      window->enableMenuItems();
    }
  });
}

MenuItem* MenuBar::Child(const QString& name) const { return findMenuItem(m_children, name, false); }

MenuItem* MenuBar::Lookup(const QString& name) const { return findMenuItem(m_children, name, true); }

gui::Window* MenuBar::hostWindow() const { return dynamic_cast<gui::Window*>(window()); }

void MenuBar::choose(MenuItem* item) {
  if (item->Text().isEmpty() || item->isSeparator()) {
    return;
  }
  if (gui::Window* window = hostWindow(); window && window->handleMenuCommand(item->Name())) {
    return;
  }
  if (dynamic_cast<QuitMenuItem*>(item)) {
    Quit(0);
    return;
  }
  performEditCommand(item->Name(), QApplication::focusWidget());
}

}  // namespace gui
