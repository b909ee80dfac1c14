#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace gui {

// The library's runtime error: what the layer raises for a failure it detects
// itself (a missing control, an unreadable picture, a nil menu item).
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reports an error that escaped a handler or start-up. Installed by the
// application; without one the error goes to stderr.
using ErrorReport = std::function<void(const std::string& what)>;
void setUnhandledErrorReport(ErrorReport report);

// Runs `function` and returns true when it completed. Any exception it throws
// stops there and goes to the unhandled-error report: nothing unwinds through
// Qt's event loop. Every handler the layer calls goes through here.
bool callFunctionWithExceptionHandling(const std::function<void()>& function) noexcept;

// The same for handlers that answer a value; `fallback` is answered when the
// handler failed.
template <class Result, class Function>
Result callGuarded(Function&& function, Result fallback) noexcept {
  Result result = fallback;
  if (!callFunctionWithExceptionHandling([&] { result = std::forward<Function>(function)(); })) {
    return fallback;
  }
  return result;
}

}  // namespace gui
