#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "gui/call_wrapper.h"
#include "gui/system_services.h"

namespace testing_support {

// How long a wait for something that must come may take before the test
// fails: a guard against a hang, never a measure of speed, so far above any
// honest wait on a busy machine under the sanitizers.
inline constexpr int HangGuardMilliseconds = 60000;

// Stands in for the beep and the message box while installed, recording both
// in order: "beep" and "message:<text>".
class RecordingServices : public gui::SystemServices {
 public:
  RecordingServices() : m_previous(gui::setSystemServices(this)) {}
  ~RecordingServices() override { gui::setSystemServices(m_previous); }
  RecordingServices(const RecordingServices&) = delete;
  RecordingServices& operator=(const RecordingServices&) = delete;

  void beep() override { log.append(QStringLiteral("beep")); }
  void showMessage(const QString& text) override { log.append(QStringLiteral("message:") + text); }

  int beeps() const { return static_cast<int>(log.count(QStringLiteral("beep"))); }
  QStringList messages() const {
    QStringList shown;
    for (const QString& entry : log) {
      if (entry.startsWith(QStringLiteral("message:"))) shown.append(entry.mid(8));
    }
    return shown;
  }

  QStringList log;

 private:
  gui::SystemServices* m_previous;
};

// While installed, an error that reaches the unhandled-error report is
// recorded instead of failing the test.
class RecordingErrorReport {
 public:
  RecordingErrorReport() {
    gui::setUnhandledErrorReport([this](const std::string& what) { errors.append(QString::fromStdString(what)); });
  }
  ~RecordingErrorReport();
  QStringList errors;
};

// The report every GUI test runs with: an unhandled error fails the test.
void installFailingErrorReport();

// The pictures that assistive technology finds in `window`: the names of the
// nodes with the image role in its accessibility tree, in tree order, each
// with its image size ("Quenmar 375x37").
inline QStringList accessibleImages(QWidget* window) {
  QStringList images;
  const auto visit = [&images](const auto& self, QAccessibleInterface* node) -> void {
    if (!node) return;
    if (node->role() == QAccessible::Graphic) {
      QAccessibleImageInterface* image = node->imageInterface();
      const QSize size = image ? image->imageSize() : QSize();
      images.append(QStringLiteral("%1 %2x%3").arg(node->text(QAccessible::Name)).arg(size.width()).arg(size.height()));
    }
    for (int i = 0; i < node->childCount(); ++i) self(self, node->child(i));
  };
  visit(visit, QAccessible::queryAccessibleInterface(window));
  return images;
}

// Whether an unexpected modal dialog may be open; the watchdog in main()
// fails the test and closes any modal dialog while this is false.
void allowModalDialogs(bool allowed);

}  // namespace testing_support
