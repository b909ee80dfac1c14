// The main window's eleven controls: creation in tab-index order, their
// settings and the wiring of their events to the entry-form handlers.
#include "gui/font.h"
#include "look/colours.h"
#include "look/label_style.h"
#include "look/named_pictures.h"
#include "main_window/main_wnd.h"
#include "quenmar/identity.h"

namespace {

using gui::uiFont;
using look::setColours;
using look::setUpLabel;

// Read once, during static initialisation of this file, as the description box's base colour.
const QColor background = colours::windowBackground();

// Each control's name and kind, for its registration and its accessor.
namespace names {
// The typed names let registerControl and control() agree on both the name string and the widget's
// type, so each accessor below returns the right pointer type without a cast here.
constexpr gui::ControlName<gui::TextField> rEdit{"rEdit"};
constexpr gui::ControlName<gui::Canvas> Canvas2{"Canvas2"};
constexpr gui::ControlName<QLabel> StaticText1{"StaticText1"};
constexpr gui::ControlName<gui::PushButton> CalcBtn{"CalcBtn"};
constexpr gui::ControlName<gui::PushButton> ClearBtn{"ClearBtn"};
constexpr gui::ControlName<gui::TextField> zEdit{"zEdit"};
constexpr gui::ControlName<QLabel> Label1{"Label1"};
constexpr gui::ControlName<QLabel> Label2{"Label2"};
constexpr gui::ControlName<gui::Canvas> Canvas1{"Canvas1"};
constexpr gui::ControlName<QPlainTextEdit> describeTxt{"describeTxt"};
constexpr gui::ControlName<gui::PushButton> qBtn{"qBtn"};
}  // namespace names

// Both fields share this: centred 12-point text, at most nine characters, black on white,
// reachable by Tab and by click.
void setUpField(gui::TextField* field) {
  field->setFont(uiFont(12));
  field->setAlignment(Qt::AlignCenter);
  field->setFrame(true);
  field->setMaxLength(9);
  field->setFocusPolicy(Qt::StrongFocus);
  setColours(field, Qt::black, Qt::white);
}

// Callers choose the focus policy: the two main buttons take StrongFocus, while "?" takes
// ClickFocus so Tab skips it.
void setUpButton(gui::PushButton* button, const QString& caption, const QFont& font, Qt::FocusPolicy focus) {
  button->setText(caption);
  button->setFont(font);
  button->setDefault(true);
  button->setAutoDefault(false);
  button->setFocusPolicy(focus);
}

}  // namespace

// Built once, on first use; passing the length means Description need not end in a null.
const QString& MainWnd::description() {
  static const QString text =
      QString::fromUtf8(conversion::Description.data(), static_cast<qsizetype>(conversion::Description.size()));
  return text;
}

const QString& MainWnd::creditLine() {
  static const QString text = QString::fromUtf8(quenmar::identity::mainCreditLine);
  return text;
}

// Each accessor looks its control up by typed name through control() on every call.
gui::TextField* MainWnd::rEdit() const { return control(names::rEdit); }
gui::Canvas* MainWnd::Canvas2() const { return control(names::Canvas2); }
QLabel* MainWnd::StaticText1() const { return control(names::StaticText1); }
gui::PushButton* MainWnd::CalcBtn() const { return control(names::CalcBtn); }
gui::PushButton* MainWnd::ClearBtn() const { return control(names::ClearBtn); }
gui::TextField* MainWnd::zEdit() const { return control(names::zEdit); }
QLabel* MainWnd::Label1() const { return control(names::Label1); }
QLabel* MainWnd::Label2() const { return control(names::Label2); }
gui::Canvas* MainWnd::Canvas1() const { return control(names::Canvas1); }
QPlainTextEdit* MainWnd::describeTxt() const { return control(names::describeTxt); }
gui::PushButton* MainWnd::qBtn() const { return control(names::qBtn); }

// Every control is registered first and then reached through its accessor, so each registerControl
// must come before the accessor calls that follow it. All controls are children of the content
// area.
void MainWnd::CreateControls0() {
  QWidget* area = Content();

  registerControl(names::rEdit, new gui::TextField(area));
  rEdit()->setGeometry(20, 174, 80, 22);
  setUpField(rEdit());
  // The handler captures this, fetches the field again on every key and returns the form's verdict
  // on that key.
  rEdit()->SetKeyDown([this](const QString& key) { return rEdit_KeyDown(rEdit(), key); });

  registerControl(names::Canvas2, new gui::Canvas(area));
  Canvas2()->SetBackdrop(pictures::quenmar());
  Canvas2()->setGeometry(55, 0, 375, 37);
  Canvas2()->setAccessibleName(QStringLiteral("Quenmar"));

  registerControl(names::StaticText1, new QLabel(area));
  // The credit line spans x 20 to 430, the same right edge as the banner and the Clear button.
  StaticText1()->setGeometry(20, 35, 410, 16);
  setUpLabel(StaticText1(), creditLine(), uiFont(8), colours::credit());

  registerControl(names::CalcBtn, new gui::PushButton(area));
  CalcBtn()->setGeometry(20, 240, 90, 40);
  setUpButton(CalcBtn(), QStringLiteral("Calculate"), uiFont(12), Qt::StrongFocus);
  CalcBtn()->SetAction([this] { CalcBtn_Action(CalcBtn()); });

  registerControl(names::ClearBtn, new gui::PushButton(area));
  ClearBtn()->setGeometry(340, 240, 90, 40);
  setUpButton(ClearBtn(), QStringLiteral("Clear"), uiFont(12), Qt::StrongFocus);
  ClearBtn()->SetAction([this] { ClearBtn_Action(ClearBtn()); });

  registerControl(names::zEdit, new gui::TextField(area));
  zEdit()->setGeometry(350, 174, 80, 22);
  setUpField(zEdit());
  zEdit()->SetKeyDown([this](const QString& key) { return zEdit_KeyDown(zEdit(), key); });

  registerControl(names::Label1, new QLabel(area));
  // The caption sits at y 155, just above its field at y 174, with the same x and width.
  Label1()->setGeometry(20, 155, 80, 20);
  setUpLabel(Label1(), QStringLiteral("r"), uiFont(14, true, true), Qt::black);
  // The label names its field for screen readers.
  Label1()->setBuddy(rEdit());

  registerControl(names::Label2, new QLabel(area));
  Label2()->setGeometry(350, 155, 80, 20);
  setUpLabel(Label2(), QStringLiteral("z"), uiFont(14, true), Qt::black);
  Label2()->setBuddy(zEdit());

  registerControl(names::Canvas1, new gui::Canvas(area));
  Canvas1()->SetBackdrop(pictures::Checks());
  Canvas1()->setGeometry(9, 4, 34, 33);
  Canvas1()->setAccessibleName(QStringLiteral("Quenmar emblem"));

  // The description box starts hidden and is shown through setDescriptionVisible when the form
  // asks for it.
  registerControl(names::describeTxt, new QPlainTextEdit(area));
  QPlainTextEdit* describe = describeTxt();
  describe->setGeometry(20, 63, 409, 73);
  describe->setVisible(false);
  describe->setPlainText(description());
  describe->setFont(uiFont(11));
  describe->setReadOnly(true);
  describe->setFrameShape(QFrame::NoFrame);
  describe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  describe->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves focus out of the box instead of being taken as input.
  describe->setTabChangesFocus(true);
  describe->setFocusPolicy(Qt::ClickFocus);
  describe->setAccessibleName(QStringLiteral("Description"));
  // With no document margin and no frame, the text starts at x 20, lined up with the field and
  // caption edges.
  describe->document()->setDocumentMargin(0);
  // Giving the base the window grey makes the read-only box look like plain text on the window.
  setColours(describe, Qt::black, background);

  registerControl(names::qBtn, new gui::PushButton(area));
  qBtn()->setGeometry(180, 240, 90, 40);
  setUpButton(qBtn(), QStringLiteral("?"), uiFont(16, true), Qt::ClickFocus);
  qBtn()->setAccessibleDescription(QStringLiteral("Show what the Fisher z-transformation is"));
  qBtn()->SetAction([this] { qBtn_Action(qBtn()); });
  // A mouse-down on "?" goes to the form in addition to its action, and the form's result is
  // passed back to the button.
  qBtn()->SetMouseDown([this](qint64 x, qint64 y) { return qBtn_MouseDown(qBtn(), x, y); });

  // Tab visits the two fields and the two main buttons only.
  setTabOrder(rEdit(), CalcBtn());
  // Together with the lines around it, this chains rEdit, CalcBtn, ClearBtn and zEdit. "?" and the
  // description take click focus only, so they stay out of the chain.
  setTabOrder(CalcBtn(), ClearBtn());
  setTabOrder(ClearBtn(), zEdit());
}
