/*
 * Runs the desktop program's real start-up inside a gtest fixture and checks what it builds: the
 * application object's identity, the one registered file type, the shared menu bar and what its
 * items do. StartedApp registers the classes, runs early and late start-up, and keeps the splash
 * window that start-up opens with its timer switched off, so no main window appears until a test
 * calls bringUpMainWindow. Tests then act through trigger() or key clicks and read back field
 * text, the clipboard, the exit status and the fixture's RecordingServices, whose beep count and
 * log must stay empty where nothing should reach them. A separate death test runs the whole
 * start-up chain in a child process with a clashing file type.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "app_shell/app.h"
#include "app_shell/file_types.h"
#include "app_shell/menu.h"
#include "app_shell/startup.h"
#include "gui/application.h"
#include "gui_test_support.h"
#include "main_window/main_wnd.h"
#include "quenmar/identity.h"
#include "splash/splash_wnd.h"

namespace {

// Start-up as the process runs it, up to the splash window; the splash's
// timer is then stopped and fired by hand where a test needs the main window.
class StartedApp : public ::testing::Test {
 protected:
  // The order matters: classes are registered before EarlyStartup, and the failing error report is
  // installed only after it, so LateStartup and every test body run with that report in place.
  void SetUp() override {
    shell::RegisterClasses();
    shell::EarlyStartup();
    testing_support::installFailingErrorReport();
    shell::LateStartup();
    splash = static_cast<SplashWnd*>(gui::Window::openInstance(SplashWnd::windowClass().name));
    ASSERT_NE(splash, nullptr);
    // With the timer off, the splash cannot open the main window by itself during a test;
    // bringUpMainWindow fires the timer's action by hand instead.
    splash->Timer1()->SetRunMode(gui::Timer::Mode::Off);
  }
  // The failing error report is installed again after Finalise, as it was after EarlyStartup in
  // SetUp.
  void TearDown() override {
    shell::Finalise();
    testing_support::installFailingErrorReport();
  }

  // Fires the splash timer's action once, finds the main window that opened by its class name, and
  // waits for Qt to make it active; the wait is an EXPECT, so a window that never activates fails
  // the test without stopping it.
  MainWnd* bringUpMainWindow() {
    splash->Timer1_Action(splash->Timer1());
    auto* window = static_cast<MainWnd*>(gui::Window::openInstance(MainWnd::windowClass().name));
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
  }

  testing_support::RecordingServices services;
  SplashWnd* splash = nullptr;
};

// Every version field of the application object must come from the same identity values that the
// build gives Qt's application metadata, checked further down.
TEST_F(StartedApp, the_application_object_carries_the_version_data_and_qt_the_identity) {
  App* app = App::instance();
  ASSERT_NE(app, nullptr);
  // The identity comes from the project's version and cmake/QuenmarIdentity.cmake.
  namespace id = quenmar::identity;
  EXPECT_EQ(app->MajorVersion(), id::versionMajor);
  EXPECT_EQ(app->MinorVersion(), id::versionMinor);
  EXPECT_EQ(app->BugVersion(), id::versionPatch);
  EXPECT_EQ(app->NonReleaseVersion(), id::versionTweak);
  EXPECT_EQ(app->StageCode(), 3) << "a final release";
  // The short version is "major.minor": a major version of 2 and a minor of 5 give "2.5", and
  // Version() must be that same text.
  const QString shortVersion = QStringLiteral("%1.%2").arg(id::versionMajor).arg(id::versionMinor);
  EXPECT_EQ(app->ShortVersion(), shortVersion);
  EXPECT_EQ(app->Version(), app->ShortVersion());
  EXPECT_EQ(app->PackageInfo(), QString::fromUtf8(id::productName));
  EXPECT_EQ(app->Description(), app->PackageInfo());
  EXPECT_EQ(app->LongVersion(),
            QStringLiteral("Copyright \u00A9 %1 %2").arg(id::releaseYear).arg(QString::fromUtf8(id::company)));
  EXPECT_EQ(app->Copyright(), app->LongVersion());
  // The application object implements neither the Open event nor the UnhandledException event.
  EXPECT_FALSE(app->IsEventImplemented(QStringLiteral("Open")));
  EXPECT_FALSE(app->IsEventImplemented(QStringLiteral("UnhandledException")));

  // Qt's own application metadata must carry the same name, short version, organisation and
  // desktop id as the application object.
  EXPECT_EQ(QCoreApplication::applicationName(), QString::fromUtf8(id::productName));
  EXPECT_EQ(QCoreApplication::applicationVersion(), shortVersion);
  EXPECT_EQ(QCoreApplication::organizationName(), QString::fromUtf8(id::company));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromUtf8(id::appId));
}

// Exactly one file type exists after start-up; its front entry is the very FileTypes::Text object
// and not a copy, and the registry holds its name once.
TEST_F(StartedApp, the_one_file_type_is_text_registered_once) {
  ASSERT_EQ(FileTypes::pAllFileTypes.size(), 1u);
  const gui::FileType& text = *FileTypes::pAllFileTypes.front();
  EXPECT_EQ(&text, &FileTypes::Text);
  EXPECT_EQ(text.Name, QStringLiteral("text"));
  EXPECT_EQ(text.MacType, QStringLiteral("TEXT"));
  EXPECT_EQ(text.MacCreator, QStringLiteral("R*ch"));
  EXPECT_TRUE(text.Extensions.isEmpty() && text.MimeType.isEmpty() && text.ConformsTo.isEmpty());
  EXPECT_TRUE(text.Imported);
  EXPECT_EQ(gui::registeredFileTypes().count(QStringLiteral("text")), 1);
}

// Start-up ends with the splash showing and no main window open; the main window comes only from
// the splash timer.
TEST_F(StartedApp, start_up_opens_the_splash_and_no_main_window) {
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(gui::Window::openInstance(MainWnd::windowClass().name), nullptr);
}

// One expected entry of the flattened menu tree; kind is the class name that the kind lambda
// reports, and shortcut is the text a QKeySequence is built from, empty for none.
struct MenuRow {
  const char* parent;  // "" for a top-level menu
  const char* name;
  const char* kind;
  const char* caption;
  const char* shortcut;
};

TEST_F(StartedApp, the_menu_bar_holds_the_menus_and_items_in_order) {
  // Depth first, two levels: each top-level menu, then its direct children in order; the caption
  // "-" is the separator and the empty captions are the blank items tried in
  // items_with_an_empty_caption_do_nothing.
  const MenuRow rows[] = {
      {"", "Apple", "MenuItem", "", ""},
      {"", "UntitledMenu2", "MenuItem", "File", ""},
      {"UntitledMenu2", "FileQuit", "QuitMenuItem", "Quit", "Ctrl+Q"},
      {"UntitledMenu2", "UntitledMenu6", "MenuItem", "", ""},
      {"", "UntitledMenu0", "MenuItem", "Edit", ""},
      {"UntitledMenu0", "EditUndo", "MenuItem", "Undo", "Ctrl+Z"},
      {"UntitledMenu0", "UntitledMenu1", "MenuItem", "-", ""},
      {"UntitledMenu0", "EditCut", "MenuItem", "Cut", "Ctrl+X"},
      {"UntitledMenu0", "EditCopy", "MenuItem", "Copy", "Ctrl+C"},
      {"UntitledMenu0", "EditPaste", "MenuItem", "Paste", "Ctrl+V"},
      {"UntitledMenu0", "EditClear", "MenuItem", "Clear", ""},
      {"UntitledMenu0", "UntitledMenu5", "MenuItem", "", ""},
      {"UntitledMenu0", "About", "AppleMenuItem", "About Quenmar", ""},
      {"UntitledMenu0", "UntitledMenu4", "AppleMenuItem", "", ""},
      {"", "UntitledMenu3", "MenuItem", "", ""},
  };
  // QuitMenuItem is tested before AppleMenuItem, and any other subclass reports as "MenuItem".
  const auto kind = [](gui::MenuItem* item) {
    if (dynamic_cast<gui::QuitMenuItem*>(item)) return "QuitMenuItem";
    if (dynamic_cast<gui::AppleMenuItem*>(item)) return "AppleMenuItem";
    return "MenuItem";
  };
  struct Found {
    QString parent;
    gui::MenuItem* item;
  };
  QList<Found> tree;
  // Only two levels are walked; a top-level menu gets a null QString as its parent, which Qt
  // compares equal to the empty text the table gives.
  for (gui::MenuItem* menu : Menu::instance()->Children()) {
    tree.append({QString(), menu});
    for (gui::MenuItem* item : menu->Children()) tree.append({menu->Name(), item});
  }
  // The size is asserted first, so the loop below never reads past the end of rows.
  ASSERT_EQ(tree.size(), static_cast<qsizetype>(std::size(rows)));
  for (qsizetype i = 0; i < tree.size(); ++i) {
    const MenuRow& row = rows[i];
    gui::MenuItem* item = tree[i].item;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tree[i].parent, QString::fromLatin1(row.parent));
    EXPECT_EQ(item->Name(), QString::fromLatin1(row.name));
    EXPECT_STREQ(kind(item), row.kind);
    // Text() is the caption the item keeps, while text() is what Qt draws; for a separator Qt
    // draws no text, so the "-" caption appears only in Text().
    EXPECT_EQ(item->Text(), QString::fromLatin1(row.caption));
    // What the style draws beside the item: a separator shows as a line only.
    EXPECT_EQ(item->text(), item->isSeparator() ? QString() : QString::fromLatin1(row.caption));
    EXPECT_EQ(item->CommandKey(), QString::fromLatin1(row.shortcut));
    // An empty CommandKey gives an empty QKeySequence, so items without a shortcut must have none
    // bound in Qt either.
    EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
    EXPECT_TRUE(item->AutoEnable());
    EXPECT_TRUE(item->Visible());
    // Lookup searches both levels by name, unlike Child below, which sees only the top level.
    EXPECT_EQ(Menu::instance()->Lookup(item->Name()), item);
  }
  EXPECT_TRUE(Menu::instance()->Lookup(QStringLiteral("UntitledMenu1"))->isSeparator());
  EXPECT_EQ(Menu::instance()->Child(QStringLiteral("About")), nullptr) << "Child looks one level deep only";
  // Qt's menu roles let the platform move Quit and About into its own application menu.
  EXPECT_EQ(Menu::instance()->Lookup(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
  EXPECT_EQ(Menu::instance()->Lookup(QStringLiteral("About"))->menuRole(), QAction::AboutRole);
}

// Menu::instance returns the same bar on every call, and that one bar is the application's and the
// main window's; the splash window has none.
TEST_F(StartedApp, one_menu_bar_is_shared_by_the_application_and_the_main_window) {
  Menu* bar = Menu::instance();
  EXPECT_EQ(Menu::instance(), bar);
  EXPECT_EQ(App::instance()->MenuBar(), bar);
  MainWnd* window = bringUpMainWindow();
  EXPECT_EQ(window->MenuBar(), bar);
  EXPECT_EQ(window->About(), bar->Lookup(QStringLiteral("About")));
  EXPECT_EQ(window->FileQuit(), bar->Lookup(QStringLiteral("FileQuit")));
  EXPECT_EQ(splash->MenuBar(), nullptr);
}

// enableMenuItems must turn About back on after it was disabled, and triggering it twice must
// reuse the single splash rather than open a second one.
TEST_F(StartedApp, about_shows_the_one_splash_and_activating_the_main_window_hides_it) {
  MainWnd* window = bringUpMainWindow();
  ASSERT_FALSE(splash->isVisible());
  window->About()->setEnabled(false);
  window->enableMenuItems();
  EXPECT_TRUE(window->About()->isEnabled());

  window->About()->trigger();
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(SplashWnd::instance(), splash);
  window->About()->trigger();
  int splashes = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) splashes += dynamic_cast<SplashWnd*>(widget) ? 1 : 0;
  EXPECT_EQ(splashes, 1);
  // The user goes to the splash, then back to the main window.
  QApplication::setActiveWindow(splash);
  ASSERT_TRUE(splash->isVisible());

  // Activating the main window is what hides the splash; the wait is bounded by the hang guard so
  // a splash that never hides fails instead of hanging.
  QApplication::setActiveWindow(window);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !splash->isVisible(); }, testing_support::HangGuardMilliseconds));
}

// Quit(7) first sets a known status, so a blank item that asked to quit would show as a changed
// exit status; none may touch the r field, show the splash or log a service call.
TEST_F(StartedApp, items_with_an_empty_caption_do_nothing) {
  MainWnd* window = bringUpMainWindow();
  window->rEdit()->setText(QStringLiteral("0.5"));
  gui::Quit(7);
  const std::initializer_list<gui::MenuItem*> blank = {window->Apple(), window->UntitledMenu3(),
                                                       window->UntitledMenu4(), window->UntitledMenu5(),
                                                       window->UntitledMenu6()};
  for (gui::MenuItem* item : blank) {
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible()) << item->Name().toStdString() << " is not shown";
    item->trigger();
  }
  window->UntitledMenu1()->trigger();  // the separator
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("0.5"));
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(gui::exitStatus(), 7) << "nothing asked to quit";
  EXPECT_TRUE(services.log.isEmpty());
}

// Both the Ctrl+V key and the Paste item put the clipboard in unfiltered: the 14-character
// "0.123456789012" is cut to "0.1234567", the field's 9-character limit, with no beep and the z
// field left as it was.
TEST_F(StartedApp, paste_puts_the_clipboard_in_without_filter_or_emptying_and_keeps_the_limit) {
  MainWnd* window = bringUpMainWindow();
  window->zEdit()->setText(QStringLiteral("+0.549306"));
  QApplication::clipboard()->setText(QStringLiteral("0.25"));
  window->rEdit()->setFocus();
  QTest::keyClick(window->rEdit(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("0.25"));
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("+0.549306")) << "pasting empties nothing";

  window->rEdit()->clear();
  QApplication::clipboard()->setText(QStringLiteral("0.123456789012"));
  window->EditPaste()->trigger();
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("0.1234567")) << "the 9-character limit holds";
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("+0.549306"));
  EXPECT_EQ(services.beeps(), 0);
}

// Copy goes through the key, cut, undo and clear through the menu items; each acts on whichever
// field has focus, here the z field.
TEST_F(StartedApp, edit_commands_act_on_the_focused_field) {
  MainWnd* window = bringUpMainWindow();
  window->zEdit()->setFocus();
  QTest::keyClicks(window->zEdit(), QStringLiteral("1.5"));
  window->zEdit()->selectAll();
  QTest::keyClick(window->zEdit(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1.5"));
  window->EditCut()->trigger();
  EXPECT_TRUE(window->zEdit()->text().isEmpty());
  window->EditUndo()->trigger();
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("1.5"));
  window->zEdit()->selectAll();
  window->EditClear()->trigger();
  EXPECT_TRUE(window->zEdit()->text().isEmpty());
  EXPECT_EQ(services.beeps(), 0);
}

// The status is reset to 7 before each attempt, so reading 0 proves that attempt asked to quit; no
// beep shows the key reached the menu shortcut.
TEST_F(StartedApp, ctrl_q_and_file_quit_ask_to_quit_with_status_zero) {
  MainWnd* window = bringUpMainWindow();
  gui::Quit(7);
  window->rEdit()->setFocus();
  QTest::keyClick(window->rEdit(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(gui::exitStatus(), 0);
  EXPECT_EQ(services.beeps(), 0) << "the shortcut goes to the menu, not the key filter";
  gui::Quit(7);
  window->FileQuit()->trigger();
  EXPECT_EQ(gui::exitStatus(), 0);
}

// The threadsafe style makes gtest re-run the test binary for the child instead of forking the
// running process and its Qt threads.
TEST(StartupFailure, an_error_in_early_start_up_opens_no_window_and_ends_with_a_failure_status) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // State: a different file type already holds the name "text".
  // Action: the whole start-up chain. Expected: the error is reported on
  // stderr, no window opens, and the status is not 0.
  EXPECT_EXIT(
      {
        gui::FileType clash;
        clash.Name = QStringLiteral("text");
        clash.MacType = QStringLiteral("JUNK");
        static_cast<void>(clash.toName());
        shell::RegisterClasses();
        shell::Main();
        const bool anyWindow = gui::Window::openInstance(QStringLiteral("SplashWnd.SplashWnd")) ||
                               gui::Window::openInstance(QStringLiteral("MainWnd"));
        std::fprintf(stderr, "windows open: %d\n", anyWindow ? 1 : 0);
        std::exit(gui::exitStatus());
      },
      ::testing::ExitedWithCode(1), "unhandled error: file type \"text\" is already registered.*\n.*windows open: 0");
}

}  // namespace
