// Presses Calculate 100,000 times in the real main window, with Clear and
// typed values between the presses, and reports the process's memory before
// and after. The beep and the range message go to a counting stand-in, so no
// dialog blocks the run; everything else is the application's own code.
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <string>

#include "app_shell/menu.h"
#include "gui/system_services.h"
#include "main_window/main_wnd.h"
#include "process_memory.h"

namespace {

class CountingServices : public gui::SystemServices {
 public:
  void beep() override { ++beeps; }
  void showMessage(const QString&) override { ++messages; }
  long beeps = 0;
  long messages = 0;
};

// The input of press `i`: which field gets which text. Four kinds in turn:
// an r in range, a z, an r out of range (range message) and nothing (beep).
struct Input {
  gui::TextField* field;
  QString text;
};

Input inputFor(MainWnd& window, long i) {
  const long digits = 1 + (i * 7919) % 999;  // 1..999, varied from press to press
  switch (i % 4) {
    case 0:
      return {window.rEdit(), (i % 8 == 0 ? QStringLiteral("-0.") : QStringLiteral("0.")) +
                                  QString::fromStdString(std::to_string(digits))};
    case 1:
      return {window.zEdit(), QString::fromStdString(std::to_string(digits % 7)) + QStringLiteral(".") +
                                  QString::fromStdString(std::to_string(digits))};
    case 2:
      return {window.rEdit(), QStringLiteral("1.") + QString::fromStdString(std::to_string(digits))};
    default:
      return {nullptr, QString()};
  }
}

void press(MainWnd& window, long i) {
  window.ClearBtn()->click();
  const Input input = inputFor(window, i);
  if (input.field) {
    QTest::keyClicks(input.field, input.text);
  }
  window.CalcBtn()->click();
}

void report(const char* when, long presses) {
  const ProcessMemory memory = ProcessMemory::of(getpid());
  std::printf("%-7s presses=%-7ld VmRSS=%ld kB Pss=%ld kB\n", when, presses, memory.rssKiB, memory.pssKiB);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Menu::registerClass();
  CountingServices services;
  gui::setSystemServices(&services);

  MainWnd* window = MainWnd::instance();
  window->Show();
  QApplication::processEvents();

  constexpr long WarmUp = 1000;
  constexpr long Presses = 100000;
  long done = 0;
  for (; done < WarmUp; ++done) press(*window, done);
  QApplication::processEvents();
  report("before", done);

  for (long i = 0; i < Presses; ++i, ++done) {
    press(*window, done);
    // Let repaints and deferred work run as they would between real clicks.
    if (i % 100 == 0) QApplication::processEvents();
  }
  QApplication::processEvents();
  report("after", done);

  // The counts show that the run took the paths it was meant to.
  std::printf("beeps=%ld messages=%ld\n", services.beeps, services.messages);
  window->ClearBtn()->click();
  QTest::keyClicks(window->rEdit(), QStringLiteral("0.5"));
  window->CalcBtn()->click();
  const bool converts = window->zEdit()->text() == QStringLiteral("+0.549306");
  std::printf("check 0.5 -> %s\n", qPrintable(window->zEdit()->text()));
  gui::setSystemServices(nullptr);
  return converts && services.beeps > 0 && services.messages > 0 ? 0 : 1;
}
