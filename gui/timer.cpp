#include "gui/timer.h"

#include "gui/call_wrapper.h"

namespace gui {

Timer::Timer(QObject* parent) : QObject(parent) {
  // A coarse timer may fire up to 5% early; a period is a promise here.
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setPeriod(int milliseconds) { m_timer.setInterval(milliseconds); }

void Timer::setRunMode(RunMode mode) {
  m_mode = mode;
  if (mode == RunMode::Off) {
    m_timer.stop();
    return;
  }
  m_timer.setSingleShot(mode == RunMode::Single);
  m_timer.start();
}

void Timer::fire() {
  if (m_mode == RunMode::Single) {
    m_mode = RunMode::Off;
  }
  if (m_action) {
    callFunctionWithExceptionHandling(m_action);
  }
}

}  // namespace gui
