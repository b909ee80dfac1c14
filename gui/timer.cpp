#include "gui/timer.h"

#include "gui/call_wrapper.h"

namespace gui {

Timer::Timer(QObject* parent) : QObject(parent) {
  // A coarse timer may fire up to 5% early; a period is a promise here.
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

void Timer::SetPeriod(int milliseconds) { m_timer.setInterval(milliseconds); }

void Timer::SetRunMode(Mode mode) {
  m_mode = mode;
  if (mode == Mode::Off) {
    m_timer.stop();
  } else {
    m_timer.start();
  }
}

void Timer::fire() {
  m_mode = Mode::Off;
  if (m_action) {
    callFunctionWithExceptionHandling(m_action);
  }
}

}  // namespace gui
