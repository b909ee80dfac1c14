#include "app_shell/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

#include "app_shell/app.h"
#include "app_shell/file_types.h"
#include "app_shell/menu.h"
#include "gui/application.h"
#include "gui/call_wrapper.h"
#include "main_window/main_wnd.h"
#include "quenmar/identity.h"
#include "splash/splash_wnd.h"

namespace shell {
namespace {

// Qt sees the program name only, so that no argument (not even Qt's own
// -style or -reverse) changes the application.
int libraryArgc = 1;
char* libraryArgv[] = {nullptr, nullptr};

std::unique_ptr<App>& application() {
  static std::unique_ptr<App> app;
  return app;
}

}  // namespace

int GuiEntryPoint(int argc, char** argv) {
  static char programName[] = "quenmar";
  libraryArgv[0] = argc > 0 && argv[0] ? argv[0] : programName;
  RegisterClasses();
  Main();
  const int status = gui::exitStatus();
  Finalise();
  return status;
}

void RegisterClasses() {
  gui::Window::registerClass(MainWnd::windowClass());
  gui::Window::registerClass(SplashWnd::windowClass());
  Menu::registerClass();
  FileTypes::pAllFileTypes.clear();
}

void Main() {
  gui::setUnhandledErrorReport(gui::reportErrorAndQuit);
  try {
    EarlyStartup();
    LateStartup();
    gui::runEventLoop();
  } catch (const std::exception& error) {
    gui::reportErrorAndQuit(error.what());
  } catch (...) {
    gui::reportErrorAndQuit("an error of unknown type");
  }
}

void EarlyStartup() {
  gui::SetSupportsHiDPI();
  gui::startLibrary(libraryArgc, libraryArgv);
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
}

void InitFileTypes() { FileTypes::Initialize(); }

void NewAppInstance() {
  auto app = std::make_unique<App>();
  app->Constructor();
  namespace id = quenmar::identity;
  // Stage 3: a final release.
  app->SetVersionData(id::versionMajor, id::versionMinor, id::versionPatch, id::versionTweak, 3, App::copyrightLine(),
                      QString::fromUtf8(id::shortVersion), QString::fromUtf8(id::productName));
  QCoreApplication::setOrganizationName(App::organisation());
  QGuiApplication::setDesktopFileName(App::desktopFileName());
  app->SetMenuBar(Menu::instance());
  app->registerAsApplicationObject();
  application() = std::move(app);
}

void ApplicationAddMenuHandlers() {}

void LateStartup() { MakeDefaultView(); }

void MakeDefaultView() { SplashWnd::instance(); }

void Finalise() {
  gui::finaliseLibrary();
  application().reset();
}

}  // namespace shell
