// Entry point of the widget tests: the offscreen platform unless another was
// asked for, one QApplication, and a watchdog that fails a test and closes the
// dialog when a modal dialog appears that the test did not expect, so that a
// fault never hangs the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "gui_test_support.h"

namespace testing_support {
namespace {

bool modalAllowed = false;

}  // namespace

RecordingErrorReport::~RecordingErrorReport() { installFailingErrorReport(); }

void installFailingErrorReport() {
  gui::setUnhandledErrorReport(
      [](const std::string& what) { ADD_FAILURE() << "unhandled error reached the report: " << what; });
}

void allowModalDialogs(bool allowed) { modalAllowed = allowed; }

}  // namespace testing_support

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The offscreen platform says on every window that it cannot raise it or
  // pass size hints on; that is expected here and drowns real warnings.
  static const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(QLatin1String("This plugin does not support"))) {
      defaultHandler(type, context, message);
    }
  });
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  testing_support::installFailingErrorReport();

  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !testing_support::modalAllowed) {
      ADD_FAILURE() << "unexpected modal dialog: " << modal->objectName().toStdString();
      modal->close();
    }
  });
  watchdog.start(50);

  return RUN_ALL_TESTS();
}
