/*
 * Builds and runs the splash window. The static class record names the window, supplies its
 * factory and lists the four events whose handlers are overridden here. Layout sets a fixed 330 x
 * 165 dialog with no close button. CreateControls registers the credit label, the banner canvas
 * and a single-run timer under the names that the accessors use to look them up. When the timer
 * fires, the window hides and the main window, fetched by its class name, is shown. A mouse press
 * or a key only hides the window.
 */
#include "splash/splash_wnd.h"

#include "gui/font.h"
#include "look/colours.h"
#include "look/label_style.h"
#include "look/named_pictures.h"
#include "quenmar/identity.h"

const gui::Window::Class& SplashWnd::windowClass() {
  // A function-local static, built on the first call and shared by every later one.
  static const Class splash{
      QStringLiteral("SplashWnd.SplashWnd"),
      [] { return new SplashWnd; },
      {gui::Event::MouseDown, gui::Event::KeyDown, gui::Event::Layout, gui::Event::CreateControls},
  };
  return splash;
}

const QString& SplashWnd::creditLine() {
  // Converted from UTF-8 once, on the first call.
  static const QString text = QString::fromUtf8(quenmar::identity::splashCreditLine);
  return text;
}

SplashWnd* SplashWnd::instance() { return implicitInstance<SplashWnd>(); }

SplashWnd::SplashWnd() : gui::Window(windowClass().name) {}

namespace {

// Each control's name and kind, for its registration and its accessor.
namespace names {
constexpr gui::ControlName<QLabel> StaticText2{"StaticText2"};
constexpr gui::ControlName<gui::Canvas> Canvas1{"Canvas1"};
constexpr gui::ControlName<wrapper_Timer1> Timer1{"Timer1"};
}  // namespace names

}  // namespace

QLabel* SplashWnd::StaticText2() const { return control(names::StaticText2); }
gui::Canvas* SplashWnd::Canvas1() const { return control(names::Canvas1); }
wrapper_Timer1* SplashWnd::Timer1() const { return control(names::Timer1); }

void SplashWnd::Layout() {
  gui::WindowSettings settings;
  settings.contentSize = QSize(330, 165);
  settings.frame = gui::WindowSettings::Frame::Dialog;
  settings.closeButton = false;
  settings.minimizeButton = true;
  settings.maximizeButton = false;
  settings.background = colours::windowBackground();
  applySettings(settings);
  // Keys typed while the splash is active come to the window itself.
  setFocusPolicy(Qt::StrongFocus);
}

void SplashWnd::CreateControls() { CreateControls0(); }

// The label and the canvas are children of Content(), while the timer's parent is the window
// itself. Each control is reached later through control() with the same name.
void SplashWnd::CreateControls0() {
  auto* credit = registerControl(names::StaticText2, new QLabel(Content()));
  credit->setGeometry(20, 92, 290, 18);
  look::setUpLabel(credit, creditLine(), gui::uiFont(9), colours::credit());

  auto* banner = registerControl(names::Canvas1, new gui::Canvas(Content()));
  banner->SetBackdrop(pictures::quenmar2());
  banner->setGeometry(20, 46, 290, 34);
  banner->setAccessibleName(QStringLiteral("Quenmar"));

  auto* timer = registerControl(names::Timer1, new wrapper_Timer1(this));
  timer->SetPeriod(Timer1Period);
  timer->SetRunMode(gui::Timer::Mode::Single);
  // The timer runs once per start, so the action fires once for each start.
  timer->SetAction([this, timer] { Timer1_Action(timer); });
}

void SplashWnd::Timer1_Action(gui::Timer*) {
  instance()->Hide();
  gui::Window::implicitInstance(QString::fromLatin1(MainWindowClass))->Show();
}

// Hides the window but, unlike the timer, does not show the main window.
bool SplashWnd::Event_MouseDown(qint64, qint64) {
  instance()->Hide();
  return false;
}

bool SplashWnd::Event_KeyDown(const QString&) {
  instance()->Hide();
  return false;
}
