#pragma once

#include <QString>

namespace gui {

// The system beep and the modal message box. Both go through one replaceable
// object so tests can observe and answer them without a real dialog.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual void beep();
  // Shows `text` in a modal message box and returns when it is dismissed.
  virtual void showMessage(const QString& text);
};

// Installs `services` (not owned) and returns the previous ones; nullptr
// restores the real beep and message box.
SystemServices* setSystemServices(SystemServices* services);

void Beep();
void MsgBox(const QString& text);

}  // namespace gui
