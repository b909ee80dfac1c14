#pragma once

#include "gui/menu_item.h"

// The items of the application's menu bar, by name and kind: the menu bar
// makes them, the main window looks them up and binds its handlers to them.
namespace menu_items {
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu3{"UntitledMenu3"};
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu0{"UntitledMenu0"};
inline constexpr gui::MenuItemName<gui::AppleMenuItem> UntitledMenu4{"UntitledMenu4"};
inline constexpr gui::MenuItemName<gui::AppleMenuItem> About{"About"};
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu5{"UntitledMenu5"};
inline constexpr gui::MenuItemName<gui::MenuItem> EditClear{"EditClear"};
inline constexpr gui::MenuItemName<gui::MenuItem> EditPaste{"EditPaste"};
inline constexpr gui::MenuItemName<gui::MenuItem> EditCopy{"EditCopy"};
inline constexpr gui::MenuItemName<gui::MenuItem> EditCut{"EditCut"};
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu1{"UntitledMenu1"};
inline constexpr gui::MenuItemName<gui::MenuItem> EditUndo{"EditUndo"};
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu2{"UntitledMenu2"};
inline constexpr gui::MenuItemName<gui::MenuItem> UntitledMenu6{"UntitledMenu6"};
inline constexpr gui::MenuItemName<gui::QuitMenuItem> FileQuit{"FileQuit"};
inline constexpr gui::MenuItemName<gui::MenuItem> Apple{"Apple"};
}  // namespace menu_items
