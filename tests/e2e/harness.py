"""What every end-to-end run needs, whatever it drives: failures, waiting,
pixels, and a scratch directory that owns the processes and logs of a run."""

import os
import shutil
import subprocess
import tempfile
import time


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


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


def read_rgb(path):
    """The pixels of an image file as (width, height, rows of (r, g, b))."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=30)
    check(size.returncode == 0, f"cannot read {path}: {size.stderr}")
    width, height = map(int, size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=30).stdout
    check(len(raw) == width * height * 3, f"cannot decode {path}")
    stride = width * 3
    return width, height, [list(zip(raw[y * stride:(y + 1) * stride:3], raw[y * stride + 1:(y + 1) * stride:3],
                                    raw[y * stride + 2:(y + 1) * stride:3])) for y in range(height)]


def save_rows(rows, path):
    """Writes rows of (r, g, b) as a PNG."""
    raw = bytes(channel for row in rows for pixel in row for channel in pixel)
    result = subprocess.run(["convert", "-size", f"{len(rows[0])}x{len(rows)}", "-depth", "8", "rgb:-", "-strip", path],
                            input=raw, capture_output=True, timeout=30)
    check(result.returncode == 0, f"cannot save {path}: {result.stderr.decode(errors='replace')}")


def require_tools(*tools):
    """Every tool a run needs is there, or the run fails: a machine that
    cannot run a test never passes it."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    check(not missing, f"not installed: {' '.join(missing)}")


class Scratch:
    """A private directory with the logs of a run, and the background
    processes it started; closing stops them (last started, first stopped)
    and removes the directory."""

    def __init__(self, prefix="quenmar-e2e-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.dir, 0o755)
        self._processes = []
        self._logs = {}

    def path(self, name):
        return os.path.join(self.dir, name)

    def log(self, name):
        path = self.path(name + ".log")
        self._logs[name] = path
        return open(path, "ab")

    def log_text(self, name):
        path = self._logs.get(name)
        if not path or not os.path.exists(path):
            return ""
        with open(path, "rb") as log:
            return log.read().decode(errors="replace")

    def logs(self):
        return {name: self.log_text(name) for name in self._logs}

    def start(self, name, command, env, **options):
        """Starts a background process with its output in the log `name`."""
        with self.log(name) as log:
            options.setdefault("stdout", log)
            process = subprocess.Popen(command, env=env, stderr=log, start_new_session=True, **options)
        self._processes.append(process)
        return process

    def close(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self._processes.clear()
        shutil.rmtree(self.dir, ignore_errors=True)


def clean_env(**extra):
    """This process's environment without anything that would lead a program
    to the developer's own desktop, buses or Qt settings."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "WAYLAND_", "XDG_", "DBUS_", "AT_SPI", "GTK_", "SWAY", "WLR_", "WINE"))}
    for key in ("DISPLAY", "XAUTHORITY"):
        env.pop(key, None)
    env["LC_ALL"] = "C.UTF-8"
    env.update(extra)
    return env


def runtime_dir(scratch):
    path = scratch.path("runtime")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def start_buses(scratch, env):
    """A private session bus and the accessibility bus for `env`; this
    process's AT-SPI client library finds them too."""
    bus = scratch.start("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                        stdout=subprocess.PIPE)
    address = bus.stdout.readline().decode().strip()
    check(address, "the session bus did not start: " + scratch.log_text("dbus"))
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    scratch.start("at-spi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env)

    def bus_has_accessibility():
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
            env=env, capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    wait_until(bus_has_accessibility, 20, "the accessibility bus")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"]
