#include "gui/call_wrapper.h"

#include <cstdio>
#include <exception>

namespace gui {
namespace {

ErrorReport& installedReport() {
  static ErrorReport report;
  return report;
}

void reportUnhandledError(const std::string& what) {
  if (const ErrorReport& report = installedReport()) {
    report(what);
  } else {
    std::fprintf(stderr, "Unhandled error: %s\n", what.c_str());
  }
}

}  // namespace

void setUnhandledErrorReport(ErrorReport report) { installedReport() = std::move(report); }

bool callFunctionWithExceptionHandling(const std::function<void()>& function) noexcept {
  std::string what;
  try {
    function();
    return true;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an error of unknown type";
  }
  // Reported outside the catch block so that a report that itself throws
  // cannot escape a noexcept function.
  try {
    reportUnhandledError(what);
  } catch (...) {
    std::fprintf(stderr, "Unhandled error while reporting: %s\n", what.c_str());
  }
  return false;
}

}  // namespace gui
