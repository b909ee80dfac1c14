#pragma once

#include <QAction>
#include <QString>
#include <vector>

class QMenu;

namespace gui {

// A menu item's Name together with its kind: the menu bar that makes the
// item, the window that looks it up and the handler bound to it all use one
// such constant, so a misspelt name or a wrong kind is a build error.
template <class Item>
struct MenuItemName {
  const char* text;
};

// A menu or menu item, found by its Name. A menu item that holds children is
// shown as a menu. A caption of "-" makes a separator; an item whose caption
// is empty has no action and is not shown.
class MenuItem : public QAction {
 public:
  explicit MenuItem(QObject* parent = nullptr);
  ~MenuItem() override;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  QString Text() const { return m_text; }
  void SetText(const QString& text);
  // The shortcut in its portable text form ("Ctrl+Q"); empty for none.
  QString CommandKey() const { return m_commandKey; }
  void SetCommandKey(const QString& key);
  bool AutoEnable() const { return m_autoEnable; }
  void SetAutoEnable(bool autoEnable) { m_autoEnable = autoEnable; }
  bool Visible() const { return m_visible; }
  void SetVisible(bool visible);

  // Appends `item` (taking ownership) at the end of this menu.
  void AddMenu(MenuItem* item);
  // The direct child named `name`, or nullptr.
  MenuItem* Child(const QString& name) const;
  // The item named `name` anywhere below this one, or nullptr.
  MenuItem* Lookup(const QString& name) const;
  const std::vector<MenuItem*>& Children() const { return m_children; }
  // The menu that shows the children; created on first use.
  QMenu* submenu();

 private:
  void updatePresentation();

  QString m_text;
  QString m_commandKey;
  bool m_autoEnable = true;
  bool m_visible = true;
  QMenu* m_submenu = nullptr;
  std::vector<MenuItem*> m_children;
};

// The item named `name` among `items`, or below them when `deep`; nullptr
// when there is none.
MenuItem* findMenuItem(const std::vector<MenuItem*>& items, const QString& name, bool deep);

// The item that quits the application; placed in the application menu on
// platforms that have one.
class QuitMenuItem : public MenuItem {
 public:
  explicit QuitMenuItem(QObject* parent = nullptr);
};

// An item that belongs in the application menu on platforms that have one;
// elsewhere it stays where it was inserted.
class AppleMenuItem : public MenuItem {
 public:
  explicit AppleMenuItem(QObject* parent = nullptr);
};

}  // namespace gui
