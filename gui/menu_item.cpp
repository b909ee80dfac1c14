#include "gui/menu_item.h"

#include "gui/menu_bar.h"

#include <QKeySequence>
#include <QMenu>

namespace gui {

MenuItem::MenuItem(QObject* parent) : QAction(parent) {
  updatePresentation();
  connect(this, &QAction::triggered, this, [this] {
    for (QObject* owner = this->parent(); owner; owner = owner->parent()) {
      if (auto* bar = dynamic_cast<MenuBar*>(owner)) {
        bar->choose(this);
        return;
      }
    }
  });
}

MenuItem::~MenuItem() { delete m_submenu; }

void MenuItem::setCaption(const QString& text) {
  m_text = text;
  setSeparator(text == QStringLiteral("-"));
  setText(text);
  if (m_submenu) {
    m_submenu->setTitle(text);
  }
  updatePresentation();
}

void MenuItem::setCommandKey(const QString& key) {
  m_commandKey = key;
  setShortcut(QKeySequence(key, QKeySequence::PortableText));
}

void MenuItem::setItemVisible(bool visible) {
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

MenuItem* MenuItem::Child(const QString& name) const {
  for (MenuItem* child : m_children) {
    if (child->Name() == name) {
      return child;
    }
  }
  return nullptr;
}

MenuItem* MenuItem::Lookup(const QString& name) const {
  for (MenuItem* child : m_children) {
    if (child->Name() == name) {
      return child;
    }
    if (MenuItem* found = child->Lookup(name)) {
      return found;
    }
  }
  return nullptr;
}

QuitMenuItem::QuitMenuItem(QObject* parent) : MenuItem(parent) { setMenuRole(QAction::QuitRole); }

AppleMenuItem::AppleMenuItem(QObject* parent) : MenuItem(parent) { setMenuRole(QAction::AboutRole); }

}  // namespace gui
