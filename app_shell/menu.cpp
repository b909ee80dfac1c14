#include "app_shell/menu.h"

namespace {

template <class Item>
Item* makeItem(const char* name, const QString& text, const char* commandKey) {
  auto* item = new Item;
  item->SetName(QString::fromLatin1(name));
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

void Menu::Untitled0() { AddMenu(makeItem<gui::MenuItem>("Apple", QString(), "")); }

void Menu::Untitled1() {
  AddMenu(makeItem<gui::MenuItem>("UntitledMenu2", QStringLiteral("File"), ""));
  Child(QStringLiteral("UntitledMenu2"))
      ->AddMenu(makeItem<gui::QuitMenuItem>("FileQuit", QStringLiteral("Quit"), "Ctrl+Q"));
  Child(QStringLiteral("UntitledMenu2"))->AddMenu(makeItem<gui::MenuItem>("UntitledMenu6", QString(), ""));
}

void Menu::Untitled2() {
  AddMenu(makeItem<gui::MenuItem>("UntitledMenu0", QStringLiteral("Edit"), ""));
  const QString edit = QStringLiteral("UntitledMenu0");
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("EditUndo", QStringLiteral("Undo"), "Ctrl+Z"));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("UntitledMenu1", QStringLiteral("-"), nullptr));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("EditCut", QStringLiteral("Cut"), "Ctrl+X"));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("EditCopy", QStringLiteral("Copy"), "Ctrl+C"));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("EditPaste", QStringLiteral("Paste"), "Ctrl+V"));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("EditClear", QStringLiteral("Clear"), ""));
  Child(edit)->AddMenu(makeItem<gui::MenuItem>("UntitledMenu5", QString(), ""));
  Child(edit)->AddMenu(makeItem<gui::AppleMenuItem>("About", QStringLiteral("About Quenmar"), ""));
  Child(edit)->AddMenu(makeItem<gui::AppleMenuItem>("UntitledMenu4", QString(), ""));
}

void Menu::Untitled3() { AddMenu(makeItem<gui::MenuItem>("UntitledMenu3", QString(), "")); }
