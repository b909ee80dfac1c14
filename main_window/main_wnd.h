#pragma once

#include <QLabel>
#include <QPlainTextEdit>

#include "conversion/entry_form.h"
#include "gui/canvas.h"
#include "gui/menu_item.h"
#include "gui/push_button.h"
#include "gui/text_field.h"
#include "gui/window.h"

// The working window: r and z fields, Calculate, "?" and Clear, the banner
// and a hidden description of the transformation. Its controls forward their
// events to the entry-form logic, which reaches them through FormPort.
class MainWnd : public gui::Window, private conversion::FormPort {
 public:
  static const Class& windowClass();
  // The open main window; built (and opened) on the first call.
  static MainWnd* instance();

  // Controls, by the names the window's design gives them (a test or a
  // screen reader finds each by that name); what each is, where the name
  // does not say it.
  gui::TextField* rEdit() const;
  gui::Canvas* Canvas2() const;      // the banner, picture "quenmar"
  QLabel* StaticText1() const;       // the credit line
  gui::PushButton* CalcBtn() const;
  gui::PushButton* ClearBtn() const;
  gui::TextField* zEdit() const;
  QLabel* Label1() const;            // "r", the r field's caption
  QLabel* Label2() const;            // "z", the z field's caption
  gui::Canvas* Canvas1() const;      // the small picture "Checks" in the corner
  QPlainTextEdit* describeTxt() const;
  gui::PushButton* qBtn() const;

  // Control handlers.
  bool rEdit_KeyDown(gui::TextField* field, const QString& key);
  void CalcBtn_Action(gui::PushButton* button);
  void ClearBtn_Action(gui::PushButton* button);
  bool zEdit_KeyDown(gui::TextField* field, const QString& key);
  void qBtn_Action(gui::PushButton* button);
  bool qBtn_MouseDown(gui::PushButton* button, qint64 x, qint64 y);

  // Menu items of the window's menu bar, found by name on every call;
  // nullptr when the bar has no such item.
  gui::MenuItem* UntitledMenu3() const;
  gui::MenuItem* UntitledMenu0() const;
  gui::AppleMenuItem* UntitledMenu4() const;
  gui::AppleMenuItem* About() const;
  gui::MenuItem* UntitledMenu5() const;
  gui::MenuItem* EditClear() const;
  gui::MenuItem* EditPaste() const;
  gui::MenuItem* EditCopy() const;
  gui::MenuItem* EditCut() const;
  gui::MenuItem* UntitledMenu1() const;
  gui::MenuItem* EditUndo() const;
  gui::MenuItem* UntitledMenu2() const;
  gui::MenuItem* UntitledMenu6() const;
  gui::QuitMenuItem* FileQuit() const;
  gui::MenuItem* Apple() const;

  // Shows the splash window as the About box; the command counts as not
  // handled.
  bool About_Action();

  // The description shown by "?".
  static const QString& description();
  // The line under the banner: what the program is and its copyright.
  static const QString& creditLine();

 protected:
  void Layout() override;
  void CreateControls() override;
  void AddMenuHandlers() override;

  void Event_Close() override;
  void Event_Activate() override;
  void Event_MouseUp(qint64 x, qint64 y) override;
  bool Event_MouseDown(qint64 x, qint64 y) override;
  void Event_Open() override;
  void Event_EnableMenuItems() override;

 private:
  MainWnd();
  void CreateControls0();
  template <class Item>
  Item* menuItem(gui::MenuItemName<Item> name) const;

  // FormPort
  std::string text(Field field) const override;
  void setText(Field field, const std::string& text) override;
  void setDescriptionVisible(bool visible) override;
  void beep() override;
  void showMessage(std::string_view message) override;

  conversion::EntryForm m_form{*this};
};
