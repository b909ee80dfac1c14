#include "gui/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "gui/call_wrapper.h"
#include "gui/style.h"
#include "gui/system_services.h"
#include "gui/window.h"

namespace gui {
namespace {

Application* registeredApplication = nullptr;
int status = 0;
bool quitRequested = false;
std::unique_ptr<QApplication> ownedApplication;

bool hasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

}  // namespace

Application::~Application() {
  if (registeredApplication == this) {
    registeredApplication = nullptr;
  }
}

Application* Application::instance() { return registeredApplication; }

void Application::registerAsApplicationObject() { registeredApplication = this; }

void Application::SetVersionData(qint64 major, qint64 minor, qint64 bug, qint64 nonRelease, qint64 stageCode,
                                 const QString& longVersion, const QString& shortVersion, const QString& packageInfo) {
  m_major = major;
  m_minor = minor;
  m_bug = bug;
  m_nonRelease = nonRelease;
  m_stageCode = stageCode;
  m_longVersion = longVersion;
  m_shortVersion = shortVersion;
  m_packageInfo = packageInfo;
  QCoreApplication::setApplicationName(packageInfo);
  QCoreApplication::setApplicationVersion(shortVersion);
  QGuiApplication::setApplicationDisplayName(packageInfo);
}

bool Application::IsEventImplemented(const QString&) const { return false; }

void SetSupportsHiDPI() {
  // Qt 6 always scales for high-DPI screens; what is left to declare is that
  // fractional factors are used as they are, so 150% is drawn at 1.5 and not
  // rounded to 2.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void startLibrary(int& argc, char** argv) {
  status = 0;
  quitRequested = false;
  if (!QCoreApplication::instance()) {
    ownedApplication = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setStyle(new Style);
  // The main window's Close ends the application, not the last window.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  setUnhandledErrorReport(reportErrorAndQuit);
}

int runEventLoop() {
  if (quitRequested) {
    return status;
  }
  const int code = QCoreApplication::exec();
  return quitRequested ? status : code;
}

void finaliseLibrary() {
  setUnhandledErrorReport(nullptr);
  // Collected first: deleting a window deletes its menus, which are
  // top-level widgets of their own.
  QList<QPointer<Window>> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<Window*>(widget)) {
      windows.append(window);
    }
  }
  for (const QPointer<Window>& window : windows) {
    delete window.data();
  }
  releaseSharedMenuBar();
  ownedApplication.reset();
}

void Quit(int code) {
  status = code;
  quitRequested = true;
  QCoreApplication::exit(code);
}

int exitStatus() { return status; }

void reportErrorAndQuit(const std::string& what) {
  std::fprintf(stderr, "%s: unhandled error: %s\n",
               QCoreApplication::instance() ? qPrintable(QCoreApplication::applicationName()) : "application",
               what.c_str());
  std::fflush(stderr);
  if (hasDisplay()) {
    MsgBox(QStringLiteral("An unexpected error stopped the application:\n%1").arg(QString::fromStdString(what)));
  }
  Quit(1);
}

}  // namespace gui
