#pragma once

#include "gui/application.h"

// The application object: Quenmar's identity and the shared menu bar. It
// handles no application-level events.
class App : public gui::Application {
 public:
  App();
  // The registered application object, or nullptr before start-up made it.
  static App* instance();

  void Constructor() {}

  bool IsEventImplemented(const QString& eventName) const override;

  static const QString& copyrightLine();
  static const QString& organisation();
  static const QString& desktopFileName();
};
