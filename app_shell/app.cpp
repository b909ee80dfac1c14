#include "app_shell/app.h"

#include "gui/window.h"

App::App() = default;

App* App::instance() { return dynamic_cast<App*>(gui::Application::instance()); }

bool App::IsEventImplemented(const QString& eventName) const {
  return gui::Window::classImplements(QStringLiteral("App"), eventName);
}

const QString& App::copyrightLine() {
  static const QString line = QStringLiteral("Copyright \u00A9 2026 The Quenmar developers");
  return line;
}

const QString& App::organisation() {
  static const QString name = QStringLiteral("The Quenmar developers");
  return name;
}

const QString& App::desktopFileName() {
  static const QString name = QStringLiteral("org.quenmar.Quenmar");
  return name;
}
