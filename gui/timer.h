#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace gui {

class Window;

// How a non-visual object placed on a window is attached to it. The layer
// calls these; the link back to the window is weak.
class PaneChild {
 public:
  virtual ~PaneChild() = default;
  virtual void SetWindow(gui::Window* window) = 0;
  // The window, or nullptr when none was set or it no longer exists.
  virtual gui::Window* Window() const = 0;
  virtual qint64 GetIndex() const = 0;
  virtual void SetIndex(qint64 index) = 0;
};

// A timer that runs its Action once (Single) or repeatedly (Multiple) after
// its period. Setting the run mode starts or stops it.
class Timer : public QObject {
 public:
  enum class RunMode { Off = 0, Single = 1, Multiple = 2 };

  explicit Timer(QObject* parent);

  void setPeriod(int milliseconds);
  int Period() const { return m_timer.interval(); }
  void setRunMode(RunMode mode);
  RunMode runMode() const { return m_mode; }
  bool isRunning() const { return m_timer.isActive(); }
  void setAction(std::function<void()> handler) { m_action = std::move(handler); }

 private:
  void fire();

  QTimer m_timer;
  RunMode m_mode = RunMode::Off;
  std::function<void()> m_action;
};

}  // namespace gui
