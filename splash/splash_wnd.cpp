#include "splash/splash_wnd.h"

#include "gui/font.h"
#include "splash/colours.h"
#include "splash/named_pictures.h"

const gui::Window::Class& SplashWnd::windowClass() {
  static const Class splash{
      QStringLiteral("SplashWnd.SplashWnd"),
      [] { return new SplashWnd; },
      {QStringLiteral("MouseDown"), QStringLiteral("KeyDown"), QStringLiteral("Layout"),
       QStringLiteral("CreateControls")},
  };
  return splash;
}

SplashWnd* SplashWnd::instance() { return implicitInstance<SplashWnd>(); }

SplashWnd::SplashWnd() : gui::Window(windowClass().name) {}

QLabel* SplashWnd::StaticText2() const { return control<QLabel>(QStringLiteral("StaticText2")); }
gui::Canvas* SplashWnd::Canvas1() const { return control<gui::Canvas>(QStringLiteral("Canvas1")); }
wrapper_Timer1* SplashWnd::Timer1() const { return control<wrapper_Timer1>(QStringLiteral("Timer1")); }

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

void SplashWnd::CreateControls0() {
  auto* credit = registerControl(QStringLiteral("StaticText2"), new QLabel(content()));
  credit->setGeometry(20, 92, 290, 18);
  credit->setText(QStringLiteral("\u00A9 2024\u20132026 The Quenmar developers"));
  credit->setFont(gui::uiFont(9));
  credit->setAlignment(Qt::AlignCenter);
  QPalette creditColours = credit->palette();
  creditColours.setColor(QPalette::WindowText, colours::credit());
  credit->setPalette(creditColours);
  // Drawn on the window's own grey rather than filling it: see the labels
  // of the main window.
  credit->setAutoFillBackground(false);
  credit->setTextInteractionFlags(Qt::NoTextInteraction);

  auto* banner = registerControl(QStringLiteral("Canvas1"), new gui::Canvas(content()));
  banner->setBackdrop(pictures::quenmar2());
  banner->setGeometry(20, 46, 290, 34);
  banner->setAccessibleName(QStringLiteral("Quenmar"));

  auto* timer = registerControl(QStringLiteral("Timer1"), new wrapper_Timer1(this));
  timer->setPeriod(Timer1Period);
  timer->setRunMode(gui::Timer::RunMode::Single);
  timer->setAction([this, timer] { Timer1_Action(timer); });
}

void SplashWnd::Timer1_Action(gui::Timer*) {
  instance()->Hide();
  gui::Window::implicitInstance(QString::fromLatin1(MainWindowClass))->Show();
}

bool SplashWnd::Event_MouseDown(qint64, qint64) {
  instance()->Hide();
  return false;
}

bool SplashWnd::Event_KeyDown(const QString&) {
  instance()->Hide();
  return false;
}
