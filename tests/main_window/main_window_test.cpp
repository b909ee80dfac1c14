/*
 * Drives the main window through simulated keys and clicks and checks what the user sees and
 * hears: layout, fonts, focus, texts, the key filter of the two fields, Calculate, Clear, the "?"
 * description, the range message and the accessible names. Each test starts from a window that is
 * built, shown and made active, and ends by deleting the main window and the splash and emptying
 * the picture cache, so nothing carries over between tests. The services member records beeps and
 * messages into a log that tests compare entry by entry. The two tests that need the real beep or
 * message box remove those services with setSystemServices(nullptr) and restore the returned
 * pointer afterwards.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "conversion/conversion_rules.h"
#include "gui_test_support.h"
#include "look/named_pictures.h"
#include "main_window/main_wnd.h"
#include "splash/splash_wnd.h"

namespace {

using testing_support::RecordingServices;

// The exact texts the user reads, written out here so that a change to the
// program's constants cannot pass unnoticed.
const QString rangeMessage = QStringLiteral("r values must range from -1.00 to +1.00");
const QString descriptionText = QStringLiteral(
    "The Fisher Z-Transformation is a way to transform the sampling distribution of Pearson\u2019s r (i.e. the "
    "correlation coefficient) so that it becomes normally distributed. The formula to transform r to a z-score is: "
    "z\u2019 = .5[ln(1+r) \u2013 ln(1-r)]. The formula to transform a Fisher z to an r is: "
    "(exp(2*z')-1 / exp(2*z')+1).");

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown deletes the open instance, so this call builds a new window for every test.
    window = MainWnd::instance();
    // The splash's timer would bring the main window up again mid-test.
    SplashWnd::instance()->Timer1()->SetRunMode(gui::Timer::Mode::Off);
    // Tests that follow QApplication::focusWidget() need this window to be the active one; the
    // assertion ends the test early if the platform never activates it.
    window->Show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  void TearDown() override {
    // Deleting the instances, rather than hiding them, makes the next instance() call build them
    // anew; openInstance gives null when none is open, and deleting null does nothing.
    delete gui::Window::openInstance(MainWnd::windowClass().name);
    delete gui::Window::openInstance(SplashWnd::windowClass().name);
    // Cached pictures would otherwise outlive the window that loaded them and skip the loader in
    // the next test.
    pictures::clearCache();
  }

  void type(gui::TextField* field, const QString& keys) {
    // Focus comes first so the keys arrive the way a user's typing would; keyClicks sends one
    // press and one release for each character.
    field->setFocus();
    QTest::keyClicks(field, keys);
  }

  MainWnd* window = nullptr;
  // Tests read it through beeps(), messages() and log, where log holds entries such as "beep" and
  // "message:" followed by the text.
  RecordingServices services;
};

TEST_F(MainWindowTest, window_is_fixed_450_by_300_titled_and_grey) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quenmar"));
  EXPECT_EQ(window->Content()->size(), QSize(450, 300));
  // Equal minimum and maximum sizes are how Qt expresses a fixed size; the 450x300 above is the
  // content area, not the frame.
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the user must not be able to resize";
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xEE));
  EXPECT_TRUE(window->autoFillBackground());
}

// One expected control: its object name, its geometry in the content widget's coordinates, its
// font and its focus policy.
struct ControlRow {
  const char* name;
  QRect geometry;
  int fontSize;  // in logical pixels; 0 for controls without text
  bool bold;
  bool italic;
  Qt::FocusPolicy focus;
};

TEST_F(MainWindowTest, eleven_controls_in_creation_order_with_their_geometry_fonts_and_focus) {
  const ControlRow rows[] = {
      {"rEdit", {20, 174, 80, 22}, 12, false, false, Qt::StrongFocus},
      {"Canvas2", {55, 0, 375, 37}, 0, false, false, Qt::NoFocus},
      {"StaticText1", {20, 35, 410, 16}, 8, false, false, Qt::NoFocus},
      {"CalcBtn", {20, 240, 90, 40}, 12, false, false, Qt::StrongFocus},
      {"ClearBtn", {340, 240, 90, 40}, 12, false, false, Qt::StrongFocus},
      {"zEdit", {350, 174, 80, 22}, 12, false, false, Qt::StrongFocus},
      {"Label1", {20, 155, 80, 20}, 14, true, true, Qt::NoFocus},
      {"Label2", {350, 155, 80, 20}, 14, true, false, Qt::NoFocus},
      {"Canvas1", {9, 4, 34, 33}, 0, false, false, Qt::NoFocus},
      {"describeTxt", {20, 63, 409, 73}, 11, false, false, Qt::ClickFocus},
      {"qBtn", {180, 240, 90, 40}, 16, true, false, Qt::ClickFocus},
  };
  QStringList created;
  // Qt keeps children in the order they were added, so this list shows the creation order;
  // children without a name are skipped so that helper widgets do not count.
  for (QObject* child : window->Content()->children()) {
    if (!child->objectName().isEmpty()) created.append(child->objectName());
  }
  QStringList expected;
  for (const ControlRow& row : rows) expected.append(QString::fromLatin1(row.name));
  EXPECT_EQ(created, expected);

  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto* control = window->Content()->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_EQ(control->focusPolicy(), row.focus);
    EXPECT_TRUE(control->isEnabled());
    // Only the description starts hidden; the "?" button shows it.
    EXPECT_EQ(control->isVisible(), QString::fromLatin1(row.name) != QLatin1String("describeTxt"));
    // A fontSize of 0 marks the two canvases, which show no text, so their fonts are not checked.
    if (row.fontSize) {
      EXPECT_EQ(control->font().pixelSize(), row.fontSize);
      EXPECT_EQ(control->font().bold(), row.bold);
      EXPECT_EQ(control->font().italic(), row.italic);
      EXPECT_FALSE(control->font().underline());
    }
  }
}

TEST_F(MainWindowTest, accessors_return_the_same_control_every_time) {
  EXPECT_EQ(window->rEdit(), window->rEdit());
  EXPECT_EQ(window->describeTxt(), window->describeTxt());
  // The accessor hands back the very widget that findChild finds by name, not a copy or a wrapper.
  EXPECT_EQ(window->rEdit(), window->Content()->findChild<QWidget*>(QStringLiteral("rEdit")));
  EXPECT_NE(window->rEdit(), window->zEdit());
}

TEST_F(MainWindowTest, texts_colours_and_field_settings) {
  EXPECT_EQ(window->CalcBtn()->text(), QStringLiteral("Calculate"));
  EXPECT_EQ(window->ClearBtn()->text(), QStringLiteral("Clear"));
  EXPECT_EQ(window->qBtn()->text(), QStringLiteral("?"));
  EXPECT_EQ(window->Label1()->text(), QStringLiteral("r"));
  EXPECT_EQ(window->Label2()->text(), QStringLiteral("z"));
  EXPECT_FALSE(window->StaticText1()->text().isEmpty());
  const QColor credit = window->StaticText1()->palette().color(QPalette::WindowText);
  EXPECT_EQ(credit, QColor(0, 0, 0xC7));
  for (gui::TextField* field : {window->rEdit(), window->zEdit()}) {
    // Nine characters at most; the tenth-character test relies on this limit.
    EXPECT_EQ(field->maxLength(), 9);
    EXPECT_EQ(field->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(field->text().isEmpty()) << "Open empties both fields";
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
  }
  for (QLabel* label : {window->Label1(), window->Label2(), window->StaticText1()}) {
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  }
  EXPECT_TRUE(window->describeTxt()->isReadOnly());
  // The read-only description shares the window's grey as its base, so it reads as part of the
  // background.
  EXPECT_EQ(window->describeTxt()->palette().color(QPalette::Base), QColor(0xEE, 0xEE, 0xEE));
}

TEST_F(MainWindowTest, description_holds_the_exact_text_with_its_typographic_marks) {
  EXPECT_EQ(window->describeTxt()->toPlainText(), descriptionText);
}

TEST_F(MainWindowTest, tab_cycles_the_two_fields_and_the_two_main_buttons) {
  window->rEdit()->setFocus();
  // Starting in rEdit, five presses visit the four tab stops and wrap around once; labels,
  // canvases and the two click-focus controls are never reached.
  const QStringList expected = {"CalcBtn", "ClearBtn", "zEdit", "rEdit", "CalcBtn"};
  QStringList visited;
  for (int i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.append(QApplication::focusWidget()->objectName());
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, refused_keys_beep_and_change_nothing) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key refused[] = {{Qt::Key_A, Qt::NoModifier},      {Qt::Key_Space, Qt::NoModifier},
                         {Qt::Key_Plus, Qt::NoModifier},   {Qt::Key_Comma, Qt::NoModifier},
                         {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier},
                         {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_A, Qt::ControlModifier}};
  // Each refused key is tried in both fields with a known text, a known cursor and the other field
  // filled, so the test shows that a refusal changes neither field and adds exactly one beep.
  for (gui::TextField* field : {window->rEdit(), window->zEdit()}) {
    gui::TextField* other = field == window->rEdit() ? window->zEdit() : window->rEdit();
    for (const Key& key : refused) {
      // QTest::toString returns a C string allocated with new[]; unique_ptr<char[]> frees it, and
      // the name labels any failure with the key that caused it.
      const std::unique_ptr<char[]> keyName(QTest::toString(QKeySequence(key.key | key.modifiers)));
      SCOPED_TRACE(keyName.get());
      field->setText(QStringLiteral("0.5"));
      field->setCursorPosition(1);
      other->setText(QStringLiteral("+0.549306"));
      const int beepsBefore = services.beeps();
      field->setFocus();
      QTest::keyClick(field, key.key, key.modifiers);
      EXPECT_EQ(services.beeps(), beepsBefore + 1);
      EXPECT_EQ(field->text(), QStringLiteral("0.5"));
      EXPECT_EQ(other->text(), QStringLiteral("+0.549306"));
    }
  }
  // Refusals give only the beep, never a message.
  EXPECT_TRUE(services.messages().isEmpty());
}

// Qt 6.4 on Wayland draws a label that fills its background with its window's
// own grey as a see-through hole once the compositor hands the decorations to
// Qt. The labels must still look opaque: the window's grey shows through.
TEST_F(MainWindowTest, no_label_of_either_window_fills_its_background_with_the_window_grey) {
  // Both windows are checked; fetching the splash builds it if none is open.
  for (gui::Window* shown : {static_cast<gui::Window*>(window), static_cast<gui::Window*>(SplashWnd::instance())}) {
    shown->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    const QColor grey = shown->palette().color(QPalette::Window);
    // The content is grabbed once, and each label's margin pixel is then read from that image in
    // content coordinates.
    const QImage content = shown->Content()->grab().toImage();
    const QList<QLabel*> labels = shown->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels) {
      SCOPED_TRACE(label->objectName().toStdString());
      // The rule is narrow: a label may fill its background, but not with exactly the window's
      // grey.
      EXPECT_FALSE(label->autoFillBackground() && label->palette().color(label->backgroundRole()) == grey);
      // Left of the centred text, clear of the controls around it.
      const QPoint margin = label->mapTo(shown->Content(), QPoint(1, label->height() / 2));
      EXPECT_EQ(content.pixelColor(margin), grey) << "the label shows the window's grey";
    }
  }
}

// The beep is made visible too: Qt 6.4 on Wayland has no bell.
TEST_F(MainWindowTest, the_real_beep_washes_over_the_field_briefly_and_leaves_its_text) {
  // Without the recording services the beep goes through the real implementation, which shows a
  // cue widget over the field.
  gui::SystemServices* recording = gui::setSystemServices(nullptr);
  gui::TextField* field = window->rEdit();
  field->setText(QStringLiteral("0.5"));
  field->setFocus();
  const QImage before = field->grab().toImage();
  const auto cue = [field] {
    // The cue is a direct child of the field with the name beepCueName; null means that no cue is
    // showing.
    return field->findChild<QWidget*>(QLatin1String(gui::beepCueName), Qt::FindDirectChildrenOnly);
  };
  EXPECT_EQ(cue(), nullptr) << "no cue before a refused key";

  QElapsedTimer shown;
  shown.start();
  QTest::keyClick(field, Qt::Key_A);
  ASSERT_NE(cue(), nullptr);
  EXPECT_TRUE(cue()->isVisible());
  // The cue covers the whole field.
  EXPECT_EQ(cue()->geometry(), field->rect());
  EXPECT_EQ(field->text(), QStringLiteral("0.5"));
  EXPECT_NE(field->grab().toImage(), before) << "the cue must be seen";

  // A second refusal within the cue starts it over: still one cue.
  QTest::keyClick(field, Qt::Key_B);
  // A restart reuses the one cue widget instead of stacking a second one.
  EXPECT_EQ(field->findChildren<QWidget*>(QLatin1String(gui::beepCueName)).size(), 1);

  // The wait is bounded by the hang guard; the cue must have lasted at least beepCueMilliseconds,
  // measured from the first refused key.
  EXPECT_TRUE(QTest::qWaitFor([&] { return cue() == nullptr; }, testing_support::HangGuardMilliseconds));
  EXPECT_GE(shown.elapsed(), gui::beepCueMilliseconds);
  // Comparing with the grab taken before the first key shows that nothing stays painted once the
  // cue is gone.
  EXPECT_EQ(field->grab().toImage(), before) << "nothing is left behind";

  type(field, QStringLiteral("1"));
  EXPECT_EQ(cue(), nullptr) << "an accepted key gives no cue";
  gui::setSystemServices(recording);
}

TEST_F(MainWindowTest, accepted_keys_empty_the_other_field_and_reach_the_field) {
  window->zEdit()->setText(QStringLiteral("+0.549306"));
  // "-1/2.5" shows that the sign, the digits, the point and the slash all pass the filter; each
  // accepted key empties zEdit.
  type(window->rEdit(), QStringLiteral("-1/2.5"));
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("-1/2.5"));
  EXPECT_TRUE(window->zEdit()->text().isEmpty());

  // Backspace in an empty field still empties the other one.
  window->zEdit()->clear();
  window->zEdit()->setFocus();
  // Backspace counts as an accepted key even when it has nothing to delete, so rEdit is emptied.
  QTest::keyClick(window->zEdit(), Qt::Key_Backspace);
  EXPECT_TRUE(window->rEdit()->text().isEmpty());

  // Tab empties the other field and moves the focus on.
  window->rEdit()->setText(QStringLiteral("+.500000"));
  window->zEdit()->setText(QStringLiteral("+0.549306"));
  window->rEdit()->setFocus();
  // Tab is accepted too: it empties zEdit, leaves rEdit's own text alone and moves the focus to
  // CalcBtn.
  QTest::keyClick(window->rEdit(), Qt::Key_Tab);
  EXPECT_TRUE(window->zEdit()->text().isEmpty());
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("+.500000"));
  EXPECT_EQ(QApplication::focusWidget(), window->CalcBtn());
  EXPECT_EQ(services.beeps(), 0);
}

TEST_F(MainWindowTest, keys_without_a_character_keep_their_meaning_without_a_beep) {
  window->rEdit()->setText(QStringLiteral("0.5"));
  window->zEdit()->setText(QStringLiteral("7"));
  window->rEdit()->setFocus();
  window->rEdit()->setCursorPosition(3);
  // Arrows, Home and Shift produce no character, so the field handles them as usual and zEdit
  // keeps its 7.
  QTest::keyClick(window->rEdit(), Qt::Key_Left);
  EXPECT_EQ(window->rEdit()->cursorPosition(), 2);
  QTest::keyClick(window->rEdit(), Qt::Key_Home);
  EXPECT_EQ(window->rEdit()->cursorPosition(), 0);
  QTest::keyClick(window->rEdit(), Qt::Key_Shift);
  EXPECT_EQ(services.beeps(), 0);
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("7")) << "no character, so the filter did not run";
}

TEST_F(MainWindowTest, a_tenth_character_is_refused_by_the_field_but_still_empties_the_other) {
  // Nine characters fill the field up to maxLength.
  type(window->rEdit(), QStringLiteral("0.1234567"));
  ASSERT_EQ(window->rEdit()->text(), QStringLiteral("0.1234567"));
  window->zEdit()->setText(QStringLiteral("1"));
  // The field's length limit stops the tenth character, not the filter, so there is no beep; the
  // filter has already accepted the key, and accepting it empties the other field.
  type(window->rEdit(), QStringLiteral("8"));
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("0.1234567"));
  EXPECT_TRUE(window->zEdit()->text().isEmpty());
  EXPECT_EQ(services.beeps(), 0);
}

TEST_F(MainWindowTest, typing_r_and_clicking_calculate_fills_both_fields) {
  type(window->rEdit(), QStringLiteral("0.5"));
  // 0.5 is rewritten as +.500000, and z = 0.5·(ln 1.5 − ln 0.5) = 0.5·ln 3 ≈ 0.549306; the empty
  // log shows that there was neither a beep nor a message.
  QTest::mouseClick(window->CalcBtn(), Qt::LeftButton);
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("+.500000"));
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("+0.549306"));
  EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(MainWindowTest, z_beyond_the_limit_shows_the_range_message_through_the_seam) {
  type(window->zEdit(), QStringLiteral("7"));
  // A z of 7 lies beyond what the conversion accepts: r stays empty, z keeps the typed text, and
  // the range message is the single entry in the log.
  QTest::mouseClick(window->CalcBtn(), Qt::LeftButton);
  EXPECT_TRUE(window->rEdit()->text().isEmpty());
  EXPECT_EQ(window->zEdit()->text(), QStringLiteral("7"));
  EXPECT_EQ(services.log, QStringList{QStringLiteral("message:") + rangeMessage});
}

TEST_F(MainWindowTest, calculate_with_both_fields_empty_beeps) {
  // With nothing to convert, Calculate logs one beep and no message.
  QTest::mouseClick(window->CalcBtn(), Qt::LeftButton);
  EXPECT_EQ(services.log, QStringList{QStringLiteral("beep")});
}

TEST_F(MainWindowTest, question_button_shows_the_description_until_calculate_or_clear) {
  // "?" only shows the description; Clear and Calculate hide it, and Clear also empties rEdit.
  QTest::mouseClick(window->qBtn(), Qt::LeftButton);
  EXPECT_TRUE(window->describeTxt()->isVisible());
  QTest::mouseClick(window->qBtn(), Qt::LeftButton);
  EXPECT_TRUE(window->describeTxt()->isVisible()) << "\"?\" does not toggle";
  type(window->rEdit(), QStringLiteral("0.5"));
  EXPECT_TRUE(window->describeTxt()->isVisible()) << "typing keeps it";
  QTest::mouseClick(window->ClearBtn(), Qt::LeftButton);
  EXPECT_FALSE(window->describeTxt()->isVisible());
  EXPECT_TRUE(window->rEdit()->text().isEmpty());
  QTest::mouseClick(window->qBtn(), Qt::LeftButton);
  QTest::mouseClick(window->CalcBtn(), Qt::LeftButton);
  EXPECT_FALSE(window->describeTxt()->isVisible()) << "even a Calculate that only beeps hides it";
}

TEST_F(MainWindowTest, question_button_press_is_left_to_the_button) {
  // A false result leaves the press to the button, which must still emit pressed.
  EXPECT_FALSE(window->qBtn_MouseDown(window->qBtn(), 5, 5));
  QSignalSpy pressed(window->qBtn(), &QPushButton::pressed);
  QTest::mousePress(window->qBtn(), Qt::LeftButton);
  EXPECT_EQ(pressed.count(), 1);
  // The release keeps the button from being left held down when TearDown runs.
  QTest::mouseRelease(window->qBtn(), Qt::LeftButton);
}

TEST_F(MainWindowTest, real_message_box_shows_exactly_the_range_message) {
  // State: real beep and message box. Action: Calculate with r = 1.
  // Expected: a modal box whose text is the range message, closed by Return.
  gui::SystemServices* recording = gui::setSystemServices(nullptr);
  // The click below blocks inside the message box's own event loop; the 20 ms poll timer fires
  // within that loop, reads the box's text and presses Return to close it, which lets the click
  // return.
  testing_support::allowModalDialogs(true);
  QString shown;
  bool closed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      QTest::keyClick(box, Qt::Key_Return);
      closed = true;
    }
  });
  poll.start(20);
  window->rEdit()->setText(QStringLiteral("1"));
  QTest::mouseClick(window->CalcBtn(), Qt::LeftButton);
  // Stopping the poll and restoring the services right after the click keeps later tests from
  // seeing the real box or the real beep.
  poll.stop();
  testing_support::allowModalDialogs(false);
  gui::setSystemServices(recording);
  EXPECT_TRUE(closed);
  EXPECT_EQ(shown, rangeMessage);
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("+.000000"));
}

TEST_F(MainWindowTest, screen_readers_get_names_for_fields_buttons_and_description) {
  const auto name = [](QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Gives an empty name when the widget has no accessible interface, so the comparison fails
    // instead of dereferencing null.
    return accessible ? accessible->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(name(window->rEdit()), QStringLiteral("r"));
  EXPECT_EQ(name(window->zEdit()), QStringLiteral("z"));
  EXPECT_EQ(name(window->CalcBtn()), QStringLiteral("Calculate"));
  EXPECT_EQ(name(window->ClearBtn()), QStringLiteral("Clear"));
  EXPECT_EQ(name(window->qBtn()), QStringLiteral("?"));
  QAccessibleInterface* description = QAccessible::queryAccessibleInterface(window->describeTxt());
  ASSERT_NE(description, nullptr);
  ASSERT_NE(description->textInterface(), nullptr);
  // The whole text is read through the text interface, from 0 to its character count.
  EXPECT_EQ(description->textInterface()->text(0, description->textInterface()->characterCount()), descriptionText);
}

TEST_F(MainWindowTest, screen_readers_find_the_banner_and_the_emblem_as_pictures) {
  // The sizes match Canvas2 (375x37) and Canvas1 (34x33).
  EXPECT_EQ(testing_support::accessibleImages(window),
            (QStringList{QStringLiteral("Quenmar 375x37"), QStringLiteral("Quenmar emblem 34x33")}));
}

TEST_F(MainWindowTest, click_on_the_background_changes_nothing) {
  window->rEdit()->setText(QStringLiteral("0.5"));
  // (200, 150) lies on the bare content area, clear of every control in the geometry table.
  QTest::mouseClick(window->Content(), Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_EQ(window->rEdit()->text(), QStringLiteral("0.5"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(services.log.isEmpty());
}

}  // namespace
