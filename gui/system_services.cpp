#include "gui/system_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace gui {
namespace {

SystemServices& realServices() {
  static SystemServices services;
  return services;
}

SystemServices*& current() {
  static SystemServices* services = &realServices();
  return services;
}

// A translucent wash over a widget that removes itself: the beep made
// visible, for every platform, since none tells whether its bell is heard
// (Qt 6.4 on Wayland has no bell at all; X servers and desktops often mute it).
class BeepCue : public QWidget {
 public:
  explicit BeepCue(QWidget* target) : QWidget(target) {
    setObjectName(QLatin1String(beepCueName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    QTimer::singleShot(beepCueMilliseconds, this, [this] { deleteLater(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor wash = palette().color(QPalette::Highlight);
    wash.setAlpha(110);
    QPainter(this).fillRect(rect(), wash);
  }
};

void showBeepCue() {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (!target) return;
  // A second beep within the cue starts it over.
  delete target->findChild<BeepCue*>(QLatin1String(beepCueName), Qt::FindDirectChildrenOnly);
  (new BeepCue(target))->show();
}

}  // namespace

void SystemServices::beep() {
  QApplication::beep();
  showBeepCue();
}

void SystemServices::showMessage(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.exec();
}

SystemServices* setSystemServices(SystemServices* services) {
  SystemServices* previous = current();
  current() = services ? services : &realServices();
  return previous;
}

void Beep() { current()->beep(); }

void MsgBox(const QString& text) { current()->showMessage(text); }

}  // namespace gui
