/*
 * Builds a tree of menu actions in which each item keeps its caption, shortcut and visibility, and
 * shows as a submenu once it has children. AddMenu reparents a child to its item, records it for
 * name lookup and adds it to a submenu created on first use. When an item is triggered, it climbs
 * its QObject parents to the first MenuBar and passes itself to that bar's choose.
 */
#include "gui/menu_item.h"

#include <QKeySequence>
#include <QMenu>

#include "gui/menu_bar.h"

namespace gui {

MenuItem::MenuItem(QObject* parent) : QAction(parent) {
  // m_text starts empty, so a new item stays hidden until SetText gives it a caption.
  updatePresentation();
  connect(this, &QAction::triggered, this, [this] {
    // Climbing past parent items lets an item nested in submenus still reach the bar; with no
    // MenuBar above it, triggering does nothing.
    for (QObject* owner = this->parent(); owner; owner = owner->parent()) {
      if (auto* bar = dynamic_cast<MenuBar*>(owner)) {
        bar->choose(this);
        return;
      }
    }
  });
}

// The submenu is created without a Qt parent, so the item deletes it itself.
MenuItem::~MenuItem() { delete m_submenu; }

void MenuItem::SetText(const QString& text) {
  m_text = text;
  const bool separator = text == QStringLiteral("-");
  setSeparator(separator);
  // A separator is a line only; some styles draw an action's text beside it.
  setText(separator ? QString() : text);
  if (m_submenu) {
    m_submenu->setTitle(text);
  }
  updatePresentation();
}

void MenuItem::SetCommandKey(const QString& key) {
  m_commandKey = key;
  setShortcut(QKeySequence(key, QKeySequence::PortableText));
}

void MenuItem::SetVisible(bool visible) {
  m_visible = visible;
  updatePresentation();
}

void MenuItem::updatePresentation() { setVisible(m_visible && !m_text.isEmpty()); }

QMenu* MenuItem::submenu() {
  if (!m_submenu) {
    m_submenu = new QMenu(m_text);
    m_submenu->setObjectName(Name() + QStringLiteral("Menu"));
    setMenu(m_submenu);
  }
  return m_submenu;
}

void MenuItem::AddMenu(MenuItem* item) {
  item->setParent(this);
  m_children.push_back(item);
  submenu()->addAction(item);
}

MenuItem* findMenuItem(const std::vector<MenuItem*>& items, const QString& name, bool deep) {
  for (MenuItem* item : items) {
    if (item->Name() == name) {
      return item;
    }
    // The search is depth-first: an item's whole subtree is searched before its next sibling, so
    // with duplicate names the first match in that order wins.
    if (MenuItem* found = deep ? findMenuItem(item->Children(), name, true) : nullptr) {
      return found;
    }
  }
  return nullptr;
}

MenuItem* MenuItem::Child(const QString& name) const { return findMenuItem(m_children, name, false); }

MenuItem* MenuItem::Lookup(const QString& name) const { return findMenuItem(m_children, name, true); }

QuitMenuItem::QuitMenuItem(QObject* parent) : MenuItem(parent) { setMenuRole(QAction::QuitRole); }

AppleMenuItem::AppleMenuItem(QObject* parent) : MenuItem(parent) { setMenuRole(QAction::AboutRole); }

}  // namespace gui
