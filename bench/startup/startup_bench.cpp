// Start-up and memory of Quenmar against a minimal Qt Widgets program, both on
// the same private Xvfb, run in turn (interleaved, alternating which goes
// first) so that drifts of the machine affect both alike.
//
// Time to window: from just before fork/exec until the X server reports the
// first top-level MapNotify (SubstructureNotify on the root window, selected
// before the child starts; no polling). For Quenmar that window is the splash.
// Memory: VmRSS and Pss of the idle process, read after the main window is up
// (Quenmar: after its 4000 ms splash) and a settle time.
//
// Usage: startup_bench --quenmar PATH --minimal PATH [--soak PATH]
//                      [--runs N] [--settle-ms MS]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process_memory.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int MainWindowWidth = 450;

struct Options {
  std::string quenmar;
  std::string minimal;
  std::string soak;
  int runs = 15;
  int settleMs = 1000;
};

struct Sample {
  double mapMs = 0;
  ProcessMemory idle;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "startup_bench: %s\n", message.c_str());
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) fail("missing value after " + std::string(name));
    const char* value = argv[++i];
    if (name == "--quenmar")
      options.quenmar = value;
    else if (name == "--minimal")
      options.minimal = value;
    else if (name == "--soak")
      options.soak = value;
    else if (name == "--runs")
      options.runs = std::max(1, std::atoi(value));
    else if (name == "--settle-ms")
      options.settleMs = std::max(0, std::atoi(value));
    else
      fail("unknown option " + std::string(name));
  }
  if (options.quenmar.empty() || options.minimal.empty()) fail("--quenmar and --minimal are required");
  return options;
}

pid_t spawn(const std::vector<std::string>& command, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    std::vector<char*> args;
    for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Starts Xvfb on a free display and answers its pid and display name.
std::pair<pid_t, std::string> startXvfb() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
  const pid_t pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-dpi",
                           "96", "-nolisten", "tcp", "-noreset"},
                          fds[1]);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) fail("Xvfb did not report a display");
  return {pid, ":" + number};
}

// Waits for the next MapNotify of a top-level window; nullopt on timeout.
std::optional<Window> nextMap(Display* display, Clock::time_point deadline) {
  while (true) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return event.xmap.window;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
}

int widthOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) ? attributes.width : -1;
}

Sample measure(Display* display, const std::string& program, bool waitForMainWindow, int settleMs) {
  XSync(display, True);  // drop what earlier runs left in the queue
  const auto started = Clock::now();
  const pid_t pid = spawn({program});
  const auto deadline = started + std::chrono::seconds(30);
  const auto first = nextMap(display, deadline);
  if (!first) fail(program + ": no window was mapped");
  Sample sample;
  sample.mapMs = Milliseconds(Clock::now() - started).count();
  if (waitForMainWindow) {
    Window mapped = *first;
    while (widthOf(display, mapped) != MainWindowWidth) {
      const auto next = nextMap(display, deadline);
      if (!next) fail(program + ": the main window did not come up");
      mapped = *next;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  sample.idle = ProcessMemory::of(pid);
  stop(pid);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Medians {
  double mapMs;
  double rssMiB;
  double pssMiB;
};

Medians medians(const std::vector<Sample>& samples) {
  std::vector<double> map, rss, pss;
  for (const Sample& sample : samples) {
    map.push_back(sample.mapMs);
    rss.push_back(static_cast<double>(sample.idle.rssKiB) / 1024.0);
    pss.push_back(static_cast<double>(sample.idle.pssKiB) / 1024.0);
  }
  return {median(map), median(rss), median(pss)};
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const auto [xvfb, displayName] = startXvfb();
  setenv("DISPLAY", displayName.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Both programs see the same desktop: no session bus, no accessibility.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::string runtime = (std::filesystem::temp_directory_path() / "quenmar-bench-XXXXXX").string();
  if (!mkdtemp(runtime.data())) fail("cannot make a runtime folder");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

  Display* display = nullptr;
  for (int attempt = 0; attempt < 100 && !display; ++attempt) {
    display = XOpenDisplay(displayName.c_str());
    if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!display) fail("cannot open " + displayName);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  std::vector<Sample> quenmar, minimal;
  for (int run = 0; run < options.runs; ++run) {
    const bool minimalFirst = run % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == minimalFirst) {
        minimal.push_back(measure(display, options.minimal, false, options.settleMs));
      } else {
        quenmar.push_back(measure(display, options.quenmar, true, options.settleMs));
      }
    }
    std::printf("run %2d: map %7.1f ms vs %7.1f ms; VmRSS %7ld kB vs %7ld kB; Pss %7ld kB vs %7ld kB\n", run + 1,
                quenmar.back().mapMs, minimal.back().mapMs, quenmar.back().idle.rssKiB, minimal.back().idle.rssKiB,
                quenmar.back().idle.pssKiB, minimal.back().idle.pssKiB);
    std::fflush(stdout);
  }

  const Medians q = medians(quenmar);
  const Medians m = medians(minimal);
  std::printf("\nmedians over %d runs each   Quenmar   minimal   ratio\n", options.runs);
  std::printf("time to first window (ms)  %8.1f  %8.1f   %5.2f\n", q.mapMs, m.mapMs, q.mapMs / m.mapMs);
  std::printf("idle VmRSS (MiB)           %8.1f  %8.1f   %5.2f\n", q.rssMiB, m.rssMiB, q.rssMiB / m.rssMiB);
  std::printf("idle Pss (MiB)             %8.1f  %8.1f   %5.2f\n", q.pssMiB, m.pssMiB, q.pssMiB / m.pssMiB);
  std::fflush(stdout);

  int status = 0;
  if (!options.soak.empty()) {
    std::printf("\n100,000 Calculate presses in the main window:\n");
    std::fflush(stdout);
    const pid_t soak = spawn({options.soak});
    int soakStatus = 0;
    waitpid(soak, &soakStatus, 0);
    status = WIFEXITED(soakStatus) ? WEXITSTATUS(soakStatus) : 1;
  }

  XCloseDisplay(display);
  stop(xvfb);
  rmdir(runtime.c_str());
  return status;
}
