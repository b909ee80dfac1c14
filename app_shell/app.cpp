#include "app_shell/app.h"

#include "gui/window.h"
#include "quenmar/identity.h"

App::App() = default;

App* App::instance() { return dynamic_cast<App*>(gui::Application::instance()); }

bool App::IsEventImplemented(const QString& eventName) const {
  return gui::Window::classImplements(QStringLiteral("App"), eventName);
}

const QString& App::copyrightLine() {
  static const QString line = QString::fromUtf8(quenmar::identity::copyrightLine);
  return line;
}

const QString& App::organisation() {
  static const QString name = QString::fromUtf8(quenmar::identity::company);
  return name;
}

const QString& App::desktopFileName() {
  static const QString name = QString::fromUtf8(quenmar::identity::appId);
  return name;
}
