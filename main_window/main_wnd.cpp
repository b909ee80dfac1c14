/*
 * Implements the main window's lifecycle and its FormPort side. The class record names the window,
 * builds it and lists the events it receives. Each control handler converts the Qt arguments to
 * std::string or plain numbers and hands the event to m_form, which reads and writes the two
 * fields, shows the description and reports back through the FormPort overrides at the end.
 * Opening the window empties both fields and hides the splash window, and closing it calls
 * gui::Quit.
 */
#include "main_window/main_wnd.h"

#include "gui/application.h"
#include "gui/menu_bar.h"
#include "gui/system_services.h"
#include "look/colours.h"
#include "splash/splash_wnd.h"

// The record is built once, on the first call, and lists the events this window takes part in.
const gui::Window::Class& MainWnd::windowClass() {
  static const Class mainWindow{
      QStringLiteral("MainWnd"),
      [] { return new MainWnd; },
      {gui::Event::Open, gui::Event::Activate, gui::Event::Close, gui::Event::MouseDown, gui::Event::MouseUp,
       gui::Event::EnableMenuItems, gui::Event::Layout, gui::Event::CreateControls, gui::Event::AddMenuHandlers},
  };
  return mainWindow;
}

MainWnd* MainWnd::instance() { return implicitInstance<MainWnd>(); }

MainWnd::MainWnd() : gui::Window(windowClass().name) {}

// The shared menu bar is attached before the settings are applied, and only when one exists.
void MainWnd::Layout() {
  if (gui::MenuBar* bar = gui::sharedMenuBar()) {
    SetMenuBar(bar);
  }
  gui::WindowSettings settings;
  settings.contentSize = QSize(450, 300);
  settings.title = QStringLiteral("Quenmar");
  settings.frame = gui::WindowSettings::Frame::Document;
  settings.closeButton = true;
  settings.minimizeButton = true;
  settings.maximizeButton = false;
  settings.background = colours::windowBackground();
  applySettings(settings);
}

void MainWnd::CreateControls() { CreateControls0(); }

bool MainWnd::rEdit_KeyDown(gui::TextField*, const QString& key) { return m_form.rEdit_KeyDown(key.toStdString()); }

void MainWnd::CalcBtn_Action(gui::PushButton*) { m_form.CalcBtn_Action(); }

void MainWnd::ClearBtn_Action(gui::PushButton*) { m_form.ClearBtn_Action(); }

bool MainWnd::zEdit_KeyDown(gui::TextField*, const QString& key) { return m_form.zEdit_KeyDown(key.toStdString()); }

void MainWnd::qBtn_Action(gui::PushButton*) { m_form.qBtn_Action(); }

bool MainWnd::qBtn_MouseDown(gui::PushButton*, qint64 x, qint64 y) { return m_form.qBtn_MouseDown(x, y); }

void MainWnd::Event_Close() { gui::Quit(0); }

void MainWnd::Event_Activate() { SplashWnd::instance()->Hide(); }

void MainWnd::Event_MouseUp(qint64, qint64) {}

bool MainWnd::Event_MouseDown(qint64, qint64) { return false; }

void MainWnd::Event_Open() {
  rEdit()->setText(QString());
  zEdit()->setText(QString());
  SplashWnd::instance()->Hide();
}

// Any field other than Field::r is treated as z.
std::string MainWnd::text(Field field) const { return (field == Field::r ? rEdit() : zEdit())->text().toStdString(); }

void MainWnd::setText(Field field, const std::string& text) {
  (field == Field::r ? rEdit() : zEdit())->setText(QString::fromStdString(text));
}

void MainWnd::setDescriptionVisible(bool visible) { describeTxt()->setVisible(visible); }

void MainWnd::beep() { gui::Beep(); }

// A string_view need not end in a null, so its size is passed explicitly instead of relying on a
// terminator.
void MainWnd::showMessage(std::string_view message) {
  gui::MsgBox(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}
