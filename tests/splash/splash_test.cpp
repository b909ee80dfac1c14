/*
 * Checks the splash window, its single-shot timer that brings up the main window, the window flags
 * chosen for each platform, and the main window's life once the splash has handed over. SetUp
 * registers the main window's class and then builds the splash, whose timer starts running;
 * TearDown deletes any open instance of either window. mainWindow() looks up the open instance by
 * class name and is null until the timer action has run. MainWindowLife runs that action by hand
 * with the timer turned off, so its tests start with the main window shown and no timer pending.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "gui/application.h"
#include "gui_test_support.h"
#include "main_window/main_wnd.h"
#include "splash/splash_wnd.h"

namespace {

int openMainWindows() {
  // Counts top-level main windows whether shown or hidden, so a second window built alongside the
  // first is caught.
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<MainWnd*>(widget)) ++count;
  }
  return count;
}

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::Window::registerClass(MainWnd::windowClass());
    splash = SplashWnd::instance();
  }
  void TearDown() override {
    delete gui::Window::openInstance(MainWnd::windowClass().name);
    delete gui::Window::openInstance(SplashWnd::windowClass().name);
  }
  // The lookup by the main window's class name is what makes the downcast valid.
  MainWnd* mainWindow() const { return static_cast<MainWnd*>(gui::Window::openInstance(MainWnd::windowClass().name)); }

  testing_support::RecordingServices services;
  SplashWnd* splash = nullptr;
};

TEST_F(SplashTest, opens_alone_as_an_untitled_grey_dialog_without_close_button) {
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(mainWindow(), nullptr) << "no main window before the timer fires";
  EXPECT_EQ(splash->Content()->size(), QSize(330, 165));
  EXPECT_EQ(splash->minimumSize(), splash->maximumSize());
  EXPECT_TRUE(splash->windowTitle().isEmpty());
  EXPECT_EQ(splash->windowType(), Qt::Dialog);
  EXPECT_FALSE(splash->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(splash->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // A modal splash would block the main window from becoming active on top of it.
  EXPECT_FALSE(splash->isModal()) << "the main window must be able to become active over it";
  EXPECT_EQ(splash->palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(splash->MenuBar(), nullptr);
}

// Where Qt draws the title bar itself (Wayland) it shows every button, hints
// or not, so a dialog that must not be closed goes without one there; on
// other platforms the hints stand.
TEST(WindowFlags, a_dialog_without_close_button_has_no_title_bar_only_on_wayland) {
  gui::WindowSettings dialog;
  // A dialog without a close button, the same dialog with one, and a document window: only the
  // first should lose its title bar, and only on Wayland.
  dialog.frame = gui::WindowSettings::Frame::Dialog;
  dialog.closeButton = false;
  dialog.minimizeButton = true;
  gui::WindowSettings closableDialog = dialog;
  closableDialog.closeButton = true;
  gui::WindowSettings document;
  document.frame = gui::WindowSettings::Frame::Document;

  struct Row {
    const char* platform;
    const gui::WindowSettings* settings;
    bool frameless;
  };
  // Rows cover plain "wayland" and "wayland-egl" for the frameless case, three other platforms
  // where the hints stay, and the two Wayland settings that keep their title bar.
  const Row rows[] = {
      {"wayland", &dialog, true},    {"wayland-egl", &dialog, true}, {"xcb", &dialog, false},
      {"windows", &dialog, false},   {"offscreen", &dialog, false},  {"wayland", &closableDialog, false},
      {"wayland", &document, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.platform);
    const Qt::WindowFlags flags = gui::windowFlagsFor(*row.settings, QString::fromLatin1(row.platform));
    // Applied to a real window, as Qt may adjust flags that contradict
    // each other (a button hint brings the title bar back).
    QWidget applied;
    applied.setWindowFlags(flags);
    EXPECT_EQ(applied.windowFlags().testFlag(Qt::FramelessWindowHint), row.frameless);
    EXPECT_EQ(applied.windowFlags().testFlag(Qt::WindowTitleHint), !row.frameless);
    // The frame setting alone picks the window type: document gives Qt::Window, a dialog gives
    // Qt::Dialog.
    EXPECT_EQ(applied.windowType(), row.settings == &document ? Qt::Window : Qt::Dialog);
  }
  // Off Wayland the flags do not depend on the platform name.
  EXPECT_EQ(gui::windowFlagsFor(dialog, QStringLiteral("xcb")), gui::windowFlagsFor(dialog, QStringLiteral("windows")));
}

TEST_F(SplashTest, keeps_its_title_bar_hints_off_wayland) {
  // The tests run on the offscreen platform: the splash looks as on X11.
  EXPECT_FALSE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST_F(SplashTest, credit_line_picture_and_timer_settings) {
  QLabel* credit = splash->StaticText2();
  EXPECT_EQ(credit->geometry(), QRect(20, 92, 290, 18));
  EXPECT_EQ(credit->font().pixelSize(), 9);
  EXPECT_FALSE(credit->font().bold() || credit->font().italic() || credit->font().underline());
  EXPECT_EQ(credit->alignment(), Qt::AlignCenter);
  EXPECT_EQ(credit->palette().color(QPalette::WindowText), QColor(0, 0, 0xC7));
  EXPECT_FALSE(credit->text().isEmpty());

  EXPECT_EQ(splash->Canvas1()->geometry(), QRect(20, 46, 290, 34));
  EXPECT_NE(splash->Canvas1()->Backdrop(), nullptr);
  EXPECT_EQ(splash->Canvas1()->focusPolicy(), Qt::NoFocus);

  wrapper_Timer1* timer = splash->Timer1();
  // A period of 4000 ms in single mode: it fires once, four seconds after the splash is built.
  EXPECT_EQ(timer->Period(), 4000);
  EXPECT_EQ(timer->RunMode(), gui::Timer::Mode::Single);
  EXPECT_TRUE(timer->Running());
  EXPECT_EQ(timer->Window(), splash) << "attached to its window";
}

TEST_F(SplashTest, screen_readers_find_the_banner_as_a_picture) {
  EXPECT_EQ(testing_support::accessibleImages(splash), QStringList{QStringLiteral("Quenmar 290x34")});
}

TEST_F(SplashTest, the_timer_link_to_its_window_is_weak) {
  wrapper_Timer1 timer(nullptr);
  // Setting, clearing and setting again show that the link can be changed in either direction.
  timer.SetWindow(splash);
  EXPECT_EQ(timer.Window(), splash);
  timer.SetWindow(nullptr);
  EXPECT_EQ(timer.Window(), nullptr);
  timer.SetWindow(splash);
  // Deleting the window clears the timer's link rather than leaving it pointing at freed memory.
  delete gui::Window::openInstance(SplashWnd::windowClass().name);
  EXPECT_EQ(timer.Window(), nullptr) << "the link must not dangle or keep the window";
  // A new splash replaces the deleted one, so the fixture's pointer is valid again for TearDown.
  splash = SplashWnd::instance();
}

TEST_F(SplashTest, timer_brings_up_the_main_window_once_after_four_seconds) {
  // The one test that waits for the real timer.
  EXPECT_EQ(mainWindow(), nullptr);
  // Waits for the real four-second timer, bounded by the hang guard.
  ASSERT_TRUE(QTest::qWaitFor([this] { return mainWindow() != nullptr; }, testing_support::HangGuardMilliseconds));
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(mainWindow()->isVisible());
  EXPECT_TRUE(mainWindow()->rEdit()->text().isEmpty());
  EXPECT_TRUE(mainWindow()->zEdit()->text().isEmpty());
  EXPECT_FALSE(splash->Timer1()->Running()) << "single-shot: it will not fire again";

  // Shown again as the About box: the timer does not restart.
  splash->Show();
  EXPECT_TRUE(splash->isVisible());
  EXPECT_FALSE(splash->Timer1()->Running());
  // After firing, the single-shot timer's mode reads Off, so showing the splash again does not
  // restart it.
  EXPECT_EQ(splash->Timer1()->RunMode(), gui::Timer::Mode::Off);
  EXPECT_EQ(openMainWindows(), 1);
}

TEST_F(SplashTest, timer_action_hides_the_splash_and_shows_the_main_window) {
  splash->Timer1()->SetRunMode(gui::Timer::Mode::Off);
  // The action is called directly, with the timer off, so no wait is needed.
  splash->Timer1_Action(splash->Timer1());
  ASSERT_NE(mainWindow(), nullptr);
  EXPECT_TRUE(mainWindow()->isVisible());
  EXPECT_FALSE(splash->isVisible());
  // Fetching again returns the same main window.
  splash->Timer1_Action(splash->Timer1());
  EXPECT_EQ(openMainWindows(), 1);
}

TEST_F(SplashTest, a_press_or_any_key_hides_it_at_once_but_the_main_window_waits) {
  // Any press on the content hides the splash, but the timer keeps running and still brings up the
  // main window later.
  QTest::mouseClick(splash->Content(), Qt::LeftButton, {}, QPoint(160, 60));
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(mainWindow(), nullptr);
  EXPECT_TRUE(splash->Timer1()->Running()) << "hiding does not stop the timer";

  // Letters, Escape and Space each hide the splash after it is shown again.
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Space}) {
    splash->Show();
    ASSERT_TRUE(splash->isVisible());
    QTest::keyClick(splash, key);
    EXPECT_FALSE(splash->isVisible());
  }
  EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(SplashTest, fetching_while_hidden_returns_the_same_window_and_closing_only_hides) {
  splash->Hide();
  EXPECT_EQ(SplashWnd::instance(), splash);
  EXPECT_FALSE(splash->isVisible()) << "fetching does not show";
  splash->Show();
  // Closing only hides the splash, so the next fetch returns the same window.
  splash->close();
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(SplashWnd::instance(), splash) << "never closed, so never built twice";
}

TEST_F(SplashTest, implemented_events_are_the_four_it_handles) {
  for (const char* name : {"MouseDown", "KeyDown", "Layout", "CreateControls"}) {
    EXPECT_TRUE(splash->IsEventImplemented(QString::fromLatin1(name))) << name;
  }
  // Passing an empty name shows that the lookup does not report an event without a name.
  for (const char* name : {"Open", "Close", "Activate", "MouseUp", "AddMenuHandlers", "Paint", ""}) {
    EXPECT_FALSE(splash->IsEventImplemented(QString::fromLatin1(name))) << name;
  }
}

class MainWindowLife : public SplashTest {
 protected:
  void SetUp() override {
    SplashTest::SetUp();
    // With the timer off, the action run by hand is the only route to the main window.
    splash->Timer1()->SetRunMode(gui::Timer::Mode::Off);
    splash->Timer1_Action(splash->Timer1());
    window = mainWindow();
    ASSERT_NE(window, nullptr);
  }
  MainWnd* window = nullptr;
};

TEST_F(MainWindowLife, every_activation_hides_the_splash) {
  for (int round = 0; round < 2; ++round) {
    splash->Show();
    QApplication::setActiveWindow(splash);
    ASSERT_TRUE(splash->isVisible());
    // The splash is hidden after activation, not inside the call, so the test waits for it with a
    // bound.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !splash->isVisible(); }, testing_support::HangGuardMilliseconds))
        << "round " << round;
  }
  QApplication::setActiveWindow(window);
  // Activating again with the splash already hidden must not show it.
  EXPECT_FALSE(splash->isVisible()) << "activating with the splash hidden changes nothing";
}

TEST_F(MainWindowLife, open_empties_the_fields_and_the_window_answers_its_events) {
  for (const char* name : {"Open", "Activate", "Close", "MouseDown", "MouseUp", "EnableMenuItems", "Layout",
                           "CreateControls", "AddMenuHandlers"}) {
    EXPECT_TRUE(window->IsEventImplemented(QString::fromLatin1(name))) << name;
  }
  // The main window does not take KeyDown, so key handling stays with its fields.
  EXPECT_FALSE(window->IsEventImplemented(QStringLiteral("KeyDown")));
  EXPECT_TRUE(window->rEdit()->text().isEmpty());
}

TEST_F(MainWindowLife, closing_the_main_window_quits_with_status_zero) {
  // A non-zero status is set first, so the check shows that closing the main window itself sets
  // the status to 0.
  gui::Quit(5);
  window->close();
  EXPECT_EQ(gui::exitStatus(), 0);
  EXPECT_EQ(gui::Window::openInstance(MainWnd::windowClass().name), nullptr);
}

}  // namespace
