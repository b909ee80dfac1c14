#pragma once

#include <QString>

namespace gui {

// The system beep and the modal message box. Both go through one replaceable
// object so tests can observe and answer them without a real dialog.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // The bell, and a brief wash over the focused control (or the active
  // window) that leaves its text alone.
  virtual void beep();
  // Shows `text` in a modal message box and returns when it is dismissed.
  virtual void showMessage(const QString& text);
};

// The object name and lifetime of the beep's visual cue.
inline constexpr const char* beepCueName = "BeepCue";
inline constexpr int beepCueMilliseconds = 150;

// Installs `services` (not owned) and returns the previous ones; nullptr
// restores the real beep and message box.
SystemServices* setSystemServices(SystemServices* services);

void Beep();
void MsgBox(const QString& text);

}  // namespace gui
