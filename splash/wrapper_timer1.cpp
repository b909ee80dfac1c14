/*
 * The window is kept in a QPointer, so Window() returns null after it is destroyed.
 */
#include "splash/wrapper_timer1.h"

wrapper_Timer1::wrapper_Timer1(QObject* parent) : gui::Timer(parent) {}

void wrapper_Timer1::SetWindow(gui::Window* window) { ownerWindow = window; }

gui::Window* wrapper_Timer1::Window() const { return ownerWindow.data(); }
