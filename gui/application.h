#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "gui/menu_bar.h"

namespace gui {

// The application object: its identity (version data) and its menu bar.
// One is registered at a time; the process's event loop belongs to the
// library functions below, not to this object.
class Application {
 public:
  Application() = default;
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The registered application object, or nullptr.
  static Application* instance();
  void registerAsApplicationObject();

  // Sets all eight fields at once; the identity is also given to Qt
  // (application name, version, display name).
  void SetVersionData(qint64 major, qint64 minor, qint64 bug, qint64 nonRelease, qint64 stageCode,
                      const QString& longVersion, const QString& shortVersion, const QString& packageInfo);

  qint64 MajorVersion() const { return m_major; }
  qint64 MinorVersion() const { return m_minor; }
  qint64 BugVersion() const { return m_bug; }
  qint64 NonReleaseVersion() const { return m_nonRelease; }
  qint64 StageCode() const { return m_stageCode; }
  QString LongVersion() const { return m_longVersion; }
  QString Copyright() const { return m_longVersion; }
  QString ShortVersion() const { return m_shortVersion; }
  QString Version() const { return m_shortVersion; }
  QString PackageInfo() const { return m_packageInfo; }
  QString Description() const { return m_packageInfo; }

  gui::MenuBar* MenuBar() const { return m_menuBar; }
  void SetMenuBar(gui::MenuBar* bar) { m_menuBar = bar; }

  // Whether the application class handles an application-level event.
  virtual bool IsEventImplemented(const QString& eventName) const;

 private:
  qint64 m_major = 0;
  qint64 m_minor = 0;
  qint64 m_bug = 0;
  qint64 m_nonRelease = 0;
  qint64 m_stageCode = 0;
  QString m_longVersion;
  QString m_shortVersion;
  QString m_packageInfo;
  QPointer<gui::MenuBar> m_menuBar;
};

// Declares that the application draws itself for high-DPI screens. Must come
// before startLibrary.
void SetSupportsHiDPI();

// Starts Qt for the process (creates the QApplication unless one exists) and
// installs the layer's unhandled-error report. `argc` must outlive the run.
void startLibrary(int& argc, char** argv);

// Runs the event loop until Quit; answers the exit status.
int runEventLoop();

// The finalisers: closes what is left of the windows and stops Qt.
void finaliseLibrary();

// Ends the event loop with `code` as the process's exit status. Before the
// loop runs, the status is kept and the loop, if started, ends at once.
void Quit(int code);
int exitStatus();

// The layer's report of an error that escaped a handler or start-up: a
// message on stderr and, where there is a display, in a message box; the
// application then ends with status 1.
void reportErrorAndQuit(const std::string& what);

}  // namespace gui
