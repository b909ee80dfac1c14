#include "app_shell/menu.h"

#include "main_window/menu_item_names.h"

namespace {

template <class Item>
Item* makeItem(gui::MenuItemName<Item> name, const QString& text, const char* commandKey) {
  auto* item = new Item;
  item->SetName(QString::fromLatin1(name.text));
  item->SetAutoEnable(true);
  item->SetText(text);
  item->SetVisible(true);
  if (commandKey) {
    item->SetCommandKey(QString::fromLatin1(commandKey));
  }
  return item;
}

}  // namespace

void Menu::registerClass() {
  gui::registerSharedMenuBar([] {
    auto* bar = new Menu;
    bar->Constructor();
    return bar;
  });
}

Menu* Menu::instance() {
  static const bool registered = (registerClass(), true);
  static_cast<void>(registered);
  return static_cast<Menu*>(gui::sharedMenuBar());
}

Menu::Menu() { setObjectName(QStringLiteral("Menu")); }

void Menu::Constructor() {
  Untitled0();
  Untitled1();
  Untitled2();
  Untitled3();
}

void Menu::Untitled0() { AddMenu(makeItem(menu_items::Apple, QString(), "")); }

void Menu::Untitled1() {
  AddMenu(makeItem(menu_items::UntitledMenu2, QStringLiteral("File"), ""));
  const QString file = QString::fromLatin1(menu_items::UntitledMenu2.text);
  Child(file)->AddMenu(makeItem(menu_items::FileQuit, QStringLiteral("Quit"), "Ctrl+Q"));
  Child(file)->AddMenu(makeItem(menu_items::UntitledMenu6, QString(), ""));
}

void Menu::Untitled2() {
  AddMenu(makeItem(menu_items::UntitledMenu0, QStringLiteral("Edit"), ""));
  const QString edit = QString::fromLatin1(menu_items::UntitledMenu0.text);
  Child(edit)->AddMenu(makeItem(menu_items::EditUndo, QStringLiteral("Undo"), "Ctrl+Z"));
  Child(edit)->AddMenu(makeItem(menu_items::UntitledMenu1, QStringLiteral("-"), nullptr));
  Child(edit)->AddMenu(makeItem(menu_items::EditCut, QStringLiteral("Cut"), "Ctrl+X"));
  Child(edit)->AddMenu(makeItem(menu_items::EditCopy, QStringLiteral("Copy"), "Ctrl+C"));
  Child(edit)->AddMenu(makeItem(menu_items::EditPaste, QStringLiteral("Paste"), "Ctrl+V"));
  Child(edit)->AddMenu(makeItem(menu_items::EditClear, QStringLiteral("Clear"), ""));
  Child(edit)->AddMenu(makeItem(menu_items::UntitledMenu5, QString(), ""));
  Child(edit)->AddMenu(makeItem(menu_items::About, QStringLiteral("About Quenmar"), ""));
  Child(edit)->AddMenu(makeItem(menu_items::UntitledMenu4, QString(), ""));
}

void Menu::Untitled3() { AddMenu(makeItem(menu_items::UntitledMenu3, QString(), "")); }
