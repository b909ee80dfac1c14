#include "gui/system_services.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace

void SystemServices::beep() { QApplication::beep(); }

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
