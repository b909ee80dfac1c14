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

// A single-shot timer: run mode Single starts it, and it runs its Action
// once after its period, then returns to Off. Off stops it.
class Timer : public QObject {
 public:
  enum class Mode { Off = 0, Single = 1 };

  explicit Timer(QObject* parent);

  void SetPeriod(int milliseconds);
  int Period() const { return m_timer.interval(); }
  void SetRunMode(Mode mode);
  Mode RunMode() const { return m_mode; }
  bool Running() const { return m_timer.isActive(); }
  void SetAction(std::function<void()> handler) { m_action = std::move(handler); }

 private:
  void fire();

  QTimer m_timer;
  Mode m_mode = Mode::Off;
  std::function<void()> m_action;
};

}  // namespace gui
