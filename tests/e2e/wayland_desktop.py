"""A private Wayland desktop for end-to-end tests: headless sway with its own
runtime directory, the session and accessibility buses of desktop.Session,
keys through wtype (a virtual keyboard), clicks through wayland_pointer (a
virtual pointer), screenshots through grim and the window list and close
requests through sway's IPC.

Sway runs in one of two decoration modes: "server" (sway draws the title bars,
as Qt asks it to) or "client" (every window is switched to client-side
decorations once it is mapped, so Qt draws its own title bar: the way weston
and other compositors without server-side decorations show it).

Nothing here knows the application; e2e_wayland.py drives it.
"""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import time

from desktop import Failure, Session, check, wait_until

OUTPUT_SIZE = (1024, 768)
# The desktop's own colour, so that a see-through hole in a window shows.
DESKTOP_COLOUR = (0x33, 0x66, 0x99)
DECORATIONS = ("server", "client")


class WaylandDesktop(Session):
    qt_platform = "wayland"

    def __init__(self, pointer_tool, decorations, scale=1.0):
        super().__init__()
        self.scale = scale  # slows the keyboard down for slow (sanitized) builds
        check(decorations in DECORATIONS, f"unknown decoration mode {decorations!r}")
        self.pointer_tool = pointer_tool
        self.decorations = decorations
        self._pointer = None

    def __enter__(self):
        # Every tool is required: this run fails rather than skips without one.
        for tool in ("sway", "swaymsg", "wtype", "grim", "dbus-daemon", "dbus-send", "identify", "convert"):
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed")
        check(os.access(self.pointer_tool or "", os.X_OK), f"no pointer tool at {self.pointer_tool}")
        check(os.geteuid() != 0, "sway refuses to run as root; start the test as an ordinary user")
        self._dir = tempfile.mkdtemp(prefix="quenmar-e2e-wayland-")
        runtime = os.path.join(self._dir, "runtime")
        os.mkdir(runtime, 0o700)
        try:
            self.env = self._base_env(runtime)
            self._start_sway(runtime)
            self._start_buses()
            os.environ["WAYLAND_DISPLAY"] = self.env["WAYLAND_DISPLAY"]
            self._start_pointer()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self._pointer and self._pointer.poll() is None:
            self._pointer.stdin.close()
        return super().__exit__(*exc)

    def _base_env(self, runtime):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "WAYLAND_", "XDG_", "DBUS_", "AT_SPI", "GTK_", "SWAY", "WLR_"))}
        env.pop("DISPLAY", None)
        env.update({"XDG_RUNTIME_DIR": runtime, "LC_ALL": "C.UTF-8"})
        return env

    def _start_sway(self, runtime):
        config = self.path("sway.config")
        colour = "#%02x%02x%02x" % DESKTOP_COLOUR
        lines = [
            f"output HEADLESS-1 mode {OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1]} bg {colour} solid_color",
            "xwayland disable",
            "focus_follows_mouse no",
            "default_border normal",
            "default_floating_border normal",
        ]
        if self.decorations == "client":
            # Applied after the window's first frame, as compositors that hand
            # the decorations over late do.
            lines.append('for_window [app_id=".*"] border csd')
        with open(config, "w") as out:
            out.write("\n".join(lines) + "\n")
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        with self._log("sway") as log:
            sway = subprocess.Popen(["sway", "--config", config], env=env, stdout=log, stderr=log,
                                    start_new_session=True)
        self._processes.append(sway)

        def sockets():
            check(sway.poll() is None, "sway ended at start:\n" + self.log_text("sway"))
            ipc = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
            displays = [name for name in glob.glob(os.path.join(runtime, "wayland-*")) if not name.endswith(".lock")]
            return (ipc[0], os.path.basename(displays[0])) if ipc and displays else None

        ipc, display = wait_until(sockets, 20, "sway's sockets")
        self.env.update({"SWAYSOCK": ipc, "WAYLAND_DISPLAY": display})
        wait_until(lambda: self.swaymsg("-t", "get_outputs", check_ok=False) is not None, 20, "sway's IPC")

    def _start_pointer(self):
        with self._log("pointer") as log:
            self._pointer = subprocess.Popen([self.pointer_tool, *map(str, OUTPUT_SIZE)], env=self.env,
                                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                             start_new_session=True)
        self._processes.append(self._pointer)
        self._pointer_answer("creating the virtual pointer")

    def _pointer_answer(self, what):
        answer = self._pointer.stdout.readline().strip()
        check(answer == "ok", f"the pointer failed {what}: {answer!r} {self.log_text('pointer')}")

    # sway's IPC

    def swaymsg(self, *args, check_ok=True):
        result = subprocess.run(["swaymsg", "--raw", *args], env=self.env, capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            if check_ok:
                raise Failure(f"swaymsg {' '.join(args)} failed: {result.stderr}{result.stdout}")
            return None
        return json.loads(result.stdout) if result.stdout.strip() else None

    def _windows(self, wanted):
        """Sway's container id -> (x, y, w, h) of the client's surface on the
        output, Qt's own title bar included, for the windows `wanted` picks."""
        windows = {}

        def walk(node):
            if node.get("pid") and wanted(node):
                rect, inner = node["rect"], node["window_rect"]
                windows[node["id"]] = (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                                       inner["height"])
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("-t", "get_tree"))
        return windows

    def visible_windows(self, pid):
        """The process's mapped windows, as _windows gives them."""
        return self._windows(lambda node: node["pid"] == pid and node.get("visible"))

    def close(self, window):
        """The close request a user gives through the compositor."""
        self.swaymsg(f"[con_id={window}]", "kill")

    # Input

    def click(self, x, y, button=1):
        check(button == 1, "only the left button is wired")
        self._pointer_command(f"click {x} {y}")

    def move_pointer(self, x, y):
        self._pointer_command(f"move {x} {y}")

    def _pointer_command(self, command):
        self._pointer.stdin.write(command + "\n")
        self._pointer.stdin.flush()
        self._pointer_answer(command)

    def _wtype(self, *args):
        # Every wtype run is a new virtual keyboard with its own keymap; a key
        # sent before the client has taken the keymap in can get lost.
        result = subprocess.run(["wtype", "-s", str(round(100 * self.scale)), *args], env=self.env, capture_output=True, text=True, timeout=20)
        check(result.returncode == 0, f"wtype {' '.join(args)} failed: {result.stderr}")

    def type_text(self, text):
        self._wtype("-d", "30", "--", text)

    def key(self, *keys):
        """Keys named as xdotool names them: "Return", "ctrl+q"."""
        for combination in keys:
            *modifiers, name = combination.split("+")
            args = []
            for modifier in modifiers:
                args += ["-M", modifier]
            args += ["-k", name]
            for modifier in reversed(modifiers):
                args += ["-m", modifier]
            self._wtype(*args)
            time.sleep(0.03)

    # Output

    def screenshot(self, window, path):
        """Saves what a window shows as a PNG, cropped to the window."""
        windows = self._windows(lambda node: node["id"] == window)
        check(window in windows, f"no window {window} to take a picture of")
        x, y, width, height = windows[window]
        self.screenshot_area(x, y, width, height, path)

    def screenshot_area(self, x, y, width, height, path):
        result = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", path], env=self.env,
                                capture_output=True, text=True, timeout=30)
        check(result.returncode == 0 and os.path.exists(path), f"screenshot failed: {result.stderr}")


class WestonDesktop(Session):
    """Headless weston, whose shell has Qt draw every title bar. Weston takes
    no input from tests, so a run there only watches: screenshots through
    weston's screenshooter (which needs --debug) and the accessibility bus."""

    qt_platform = "wayland"

    def __enter__(self):
        for tool in ("weston", "weston-screenshooter", "dbus-daemon", "dbus-send", "identify", "convert"):
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed")
        check(os.geteuid() != 0, "start the test as an ordinary user")
        self._dir = tempfile.mkdtemp(prefix="quenmar-e2e-weston-")
        runtime = os.path.join(self._dir, "runtime")
        os.mkdir(runtime, 0o700)
        try:
            self.env = WaylandDesktop._base_env(self, runtime)
            self._start_weston(runtime)
            self._start_buses()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_weston(self, runtime):
        socket = "quenmar-weston"
        with self._log("weston") as log:
            weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={socket}", f"--width={OUTPUT_SIZE[0]}",
                 f"--height={OUTPUT_SIZE[1]}", "--use-pixman", "--debug", "--idle-time=0", "--no-config"],
                env=self.env, stdout=log, stderr=log, start_new_session=True)
        self._processes.append(weston)

        def ready():
            check(weston.poll() is None, "weston ended at start:\n" + self.log_text("weston"))
            return os.path.exists(os.path.join(runtime, socket))

        wait_until(ready, 20, "weston's socket")
        self.env["WAYLAND_DISPLAY"] = socket

    def screenshot_output(self, path):
        """The whole output as a PNG."""
        shots = self.path("shots")
        os.makedirs(shots, exist_ok=True)
        for old in os.listdir(shots):
            os.remove(os.path.join(shots, old))
        result = subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, capture_output=True, text=True,
                                timeout=30)
        taken = os.listdir(shots)
        check(result.returncode == 0 and len(taken) == 1, f"screenshot failed: {result.stderr}")
        shutil.move(os.path.join(shots, taken[0]), path)
