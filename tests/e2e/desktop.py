"""A private desktop for end-to-end tests: an Xvfb server, a session bus and
the accessibility bus, with real X input through xdotool (XTEST) and reading
back through AT-SPI.

Nothing here knows the application; e2e_quenmar.py drives it.
"""

import os
import shutil
import subprocess
import tempfile
import time


class Skip(Exception):
    """The machine cannot run the tests at all (no X server to start)."""


class Failure(AssertionError):
    pass


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it answers something true and returns that;
    fails naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.1f}s waiting for {what}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_rgb(path):
    """The pixels of an image file as (width, height, rows of (r, g, b))."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=30)
    check(size.returncode == 0, f"cannot read {path}: {size.stderr}")
    width, height = map(int, size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=30).stdout
    check(len(raw) == width * height * 3, f"cannot decode {path}")
    stride = width * 3
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        rows.append(list(zip(row[0::3], row[1::3], row[2::3])))
    return width, height, rows


class Session:
    """What every private desktop has: a scratch directory with the logs, the
    processes to stop on exit, a session bus and the accessibility bus. The
    display server and the input come from a subclass."""

    # The Qt platform plugin the application runs on.
    qt_platform = None

    def __init__(self):
        self.env = None
        self._processes = []
        self._dir = None
        self._logs = {}

    def __exit__(self, *exc):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self._processes.clear()
        if self._dir:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        return False

    def _log(self, name):
        path = os.path.join(self._dir, name + ".log")
        self._logs[name] = path
        return open(path, "wb")

    def log_text(self, name):
        path = self._logs.get(name)
        if not path or not os.path.exists(path):
            return ""
        with open(path, "rb") as log:
            return log.read().decode(errors="replace")

    def _start_buses(self):
        with self._log("dbus") as log:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                   stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        self._processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        check(address, "the session bus did not start: " + self.log_text("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        with self._log("at-spi") as log:
            launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        env=self.env, stdout=log, stderr=log, start_new_session=True)
        self._processes.append(launcher)
        wait_until(lambda: self._bus_has("org.a11y.Bus"), 20, "the accessibility bus")
        # The AT-SPI client library in this process finds both buses from here.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["XDG_RUNTIME_DIR"] = self.env["XDG_RUNTIME_DIR"]

    def _bus_has(self, name):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env, capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def path(self, name):
        return os.path.join(self._dir, name)


class Desktop(Session):
    """Xvfb on a free display (-displayfd), a private session bus and the
    AT-SPI bus launcher. Use as a context manager; everything started here is
    stopped on exit."""

    qt_platform = "xcb"

    def __init__(self, scale=1.0):
        super().__init__()
        self.scale = scale
        self.display = None

    def __enter__(self):
        if not shutil.which("Xvfb"):
            raise Skip("Xvfb is not installed")
        for tool in ("xdotool", "xwininfo", "dbus-daemon", "dbus-send", "import"):
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed")
        self._dir = tempfile.mkdtemp(prefix="quenmar-e2e-")
        runtime = os.path.join(self._dir, "runtime")
        os.mkdir(runtime, 0o700)
        try:
            self._start_x()
            self.env = self._base_env(runtime)
            self.root = self._root_window()
            self._start_buses()
            os.environ["DISPLAY"] = self.display
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_x(self):
        read_end, write_end = os.pipe()
        dpi = str(round(96 * self.scale))
        with self._log("xvfb") as log:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", dpi, "-nolisten",
                 "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=log, stderr=log, start_new_session=True)
        self._processes.append(xvfb)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                os.close(read_end)
                raise Failure("Xvfb did not start: " + self.log_text("xvfb"))
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb reported no display: " + self.log_text("xvfb"))
        self.display = ":" + number.decode().strip()

    def _base_env(self, runtime):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "WAYLAND_", "XDG_", "DBUS_", "AT_SPI", "GTK_"))}
        env.update({
            "DISPLAY": self.display,
            "XDG_RUNTIME_DIR": runtime,
            "LC_ALL": "C.UTF-8",
        })
        env.pop("XAUTHORITY", None)
        return env

    def _root_window(self):
        info = subprocess.run(["xwininfo", "-root"], env=self.env, capture_output=True, text=True, timeout=20)
        for line in info.stdout.splitlines():
            if "Window id:" in line:
                return int(line.split("Window id:")[1].split()[0], 16)
        raise Failure("no root window: " + info.stderr)

    # X input and state, through xdotool (XTEST for input).

    def xdotool(self, *args, timeout=20):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        return result

    def visible_windows(self, pid):
        """The mapped top-level windows of a process: id -> (x, y, w, h)."""
        found = self.xdotool("search", "--onlyvisible", "--pid", pid, "--name", "")
        windows = {}
        for window in found.stdout.split():
            # xdotool lists the root window too when it carries the pid.
            if int(window) == self.root:
                continue
            geometry = self.xdotool("getwindowgeometry", "--shell", window)
            values = dict(line.split("=", 1) for line in geometry.stdout.split() if "=" in line)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                windows[int(window)] = tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        return windows

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def type_text(self, text):
        # "--" so that a text starting with a minus sign is not an option.
        self.xdotool("type", "--delay", 30, "--", text)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def screenshot(self, window, path):
        """Saves what a window shows as a PNG, cropped to the window."""
        result = subprocess.run(["import", "-window", str(window), "-strip", path], env=self.env,
                                capture_output=True, text=True, timeout=30)
        check(result.returncode == 0 and os.path.exists(path), f"screenshot failed: {result.stderr}")


class App:
    """The program under test, started on a desktop; reads back through AT-SPI."""

    def __init__(self, desktop, binary, args=(), extra_env=None, timeout=20):
        self.desktop = desktop
        self.timeout = timeout  # seconds, for every wait on the program
        env = dict(desktop.env)
        env.update({"QT_QPA_PLATFORM": desktop.qt_platform, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        env.update(extra_env or {})
        self._output = open(desktop.path(f"app-{time.monotonic_ns()}.log"), "w+b")
        self.started = time.monotonic()
        self.process = subprocess.Popen([binary, *args], env=env, stdout=self._output, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self._application = None

    def output(self):
        self._output.flush()
        self._output.seek(0)
        return self._output.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._output.close()

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the process did not end within {timeout}s")

    def windows(self):
        check(self.process.poll() is None, f"the process ended early (status {self.process.returncode}):\n"
              + self.output())
        return self.desktop.visible_windows(self.pid)

    # AT-SPI

    def application(self):
        if self._application is None:
            import pyatspi  # after the desktop has set the bus addresses

            def find():
                desktop = pyatspi.Registry.getDesktop(0)
                for index in range(desktop.childCount):
                    candidate = desktop.getChildAtIndex(index)
                    try:
                        if candidate is not None and candidate.get_process_id() == self.pid:
                            return candidate
                    except Exception:
                        continue
                return None

            self._application = wait_until(find, self.timeout, "the application on the accessibility bus")
        return self._application

    def find_all(self, predicate, root=None):
        root = root if root is not None else self.application()
        found = []

        def walk(node):
            try:
                node.clearCache()
            except Exception:
                pass
            if predicate(node):
                found.append(node)
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    walk(child)

        walk(root)
        return found

    def find(self, role, name, root=None):
        def lookup():
            hits = self.find_all(lambda node: node.getRoleName() == role and node.name == name, root)
            return hits[0] if hits else None

        return wait_until(lookup, self.timeout, f"{role} {name!r} on the accessibility bus")

    @staticmethod
    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def showing(node):
        import pyatspi
        node.clearCache()
        return node.getState().contains(pyatspi.STATE_SHOWING)

    @staticmethod
    def active(node):
        import pyatspi
        node.clearCache()
        return node.getState().contains(pyatspi.STATE_ACTIVE)

    @staticmethod
    def extents(node):
        import pyatspi
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height
