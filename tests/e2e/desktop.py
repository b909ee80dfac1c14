"""The private desktops the program runs on, and the real input that drives
it. A display starts its server in a scratch directory and answers where the
program's windows are; an input presses keys and clicks.

- Xvfb: an X server on a free display, windows and pictures through the X
  server, the close request a window manager sends (WM_DELETE_WINDOW).
- Sway: headless sway as a Wayland compositor, with the title bars drawn by
  sway ("server") or by Qt ("client"); windows and the close request through
  sway's IPC, pictures through grim.
- Weston: headless weston, which takes no input from tests; windows are found
  in pictures of the whole output.
- XInput: XTEST through xdotool. WaylandInput: wtype (a virtual keyboard)
  and wayland_pointer (a virtual pointer).
"""

import glob
import json
import os
import shutil
import subprocess
import time

from harness import check, clean_env, read_rgb, require_tools, runtime_dir, start_buses, wait_until
from layout import MAIN_CONTENT, SPLASH_SIZE, WINDOW_GREY

OUTPUT_SIZE = (1024, 768)
# The height of weston's panel along the top of its output.
PANEL = 32
# The Wayland desktops' own colour, so that a see-through hole in a window shows.
DESKTOP_COLOUR = (0x33, 0x66, 0x99)


class Xvfb:
    qt_platform = "xcb"
    capabilities = {"pixels", "close_request"}
    # The accessibility bus reports screen positions on X11, and a window
    # keeps its id when it is hidden and shown again.
    screen_extents = True
    stable_window_ids = True

    def __init__(self, scratch):
        require_tools("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "convert")
        self.scratch = scratch
        read_end, write_end = os.pipe()
        xvfb = scratch.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                      "-dpi", "96", "-nolisten", "tcp", "-noreset"], None, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb did not start: " + scratch.log_text("xvfb"))
        self.display = ":" + number.decode().strip()
        self.env = clean_env(DISPLAY=self.display, XDG_RUNTIME_DIR=runtime_dir(scratch))
        start_buses(scratch, self.env)
        os.environ["DISPLAY"] = self.display

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True, timeout=20)

    def _x(self):
        from Xlib import display
        if not hasattr(self, "_connection"):
            self._connection = display.Display(self.display)
        return self._connection

    def windows(self, pid):
        """The mapped top-level windows of a process: id -> (x, y, w, h).
        Without a window manager they are the root window's own children."""
        from Xlib import X, Xatom
        from Xlib.error import BadWindow
        connection = self._x()
        wm_pid = connection.intern_atom("_NET_WM_PID")
        windows = {}
        for window in connection.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                owner = window.get_full_property(wm_pid, Xatom.CARDINAL)
                if owner is None or owner.value[0] != pid:
                    continue
                geometry = window.get_geometry()
            except BadWindow:
                continue  # gone while we looked
            windows[window.id] = (geometry.x, geometry.y, geometry.width, geometry.height)
        return windows

    @staticmethod
    def is_main(rect):
        return rect[2] == MAIN_CONTENT[0] and rect[3] > MAIN_CONTENT[1]

    @staticmethod
    def content_origin(rect):
        # The menu bar sits above the content area.
        x, y, _, height = rect
        return x, y + height - MAIN_CONTENT[1]

    def grab(self, rect):
        """The rows of (r, g, b) of an area of the screen, read straight from
        the X server: quick enough to catch a flash of 150 ms."""
        from Xlib import X
        x, y, width, height = rect
        image = self._x().screen().root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        check(len(data) == width * height * 4, "the X server's image is not 32 bits a pixel")
        # Blue, green, red and a spare byte a pixel.
        return [[(data[i + 2], data[i + 1], data[i]) for i in range(row * width * 4, (row + 1) * width * 4, 4)]
                for row in range(height)]

    def close_request(self, window):
        """Sends the window the WM_DELETE_WINDOW message a window manager
        sends when the user closes it; Xvfb runs no window manager."""
        from Xlib import X, display
        from Xlib.protocol import event
        connection = display.Display(self.display)
        try:
            target = connection.create_resource_object("window", window)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            check(delete in (target.get_wm_protocols() or []), "the window does not take WM_DELETE_WINDOW")
            message = event.ClientMessage(window=target, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            target.send_event(message, event_mask=X.NoEventMask)
            # A round trip, not only a flush: closing the connection right
            # after a flush sometimes lost the message.
            connection.sync()
        finally:
            connection.close()


class XInput:
    capabilities = {"input"}

    def __init__(self, display):
        self.display = display

    # No --sync on the moves: it waits for the pointer to move, and for a long
    # while when it is already there. The server takes XTEST events in order,
    # so the click lands where the move put the pointer.
    def click(self, x, y, count=1):
        self.display.xdotool("mousemove", x, y, "click", "--repeat", count, "--delay", 60, 1)

    def move(self, x, y):
        self.display.xdotool("mousemove", x, y)

    def type_text(self, text):
        # "--" so that a text starting with a minus sign is not an option.
        self.display.xdotool("type", "--delay", 30, "--", text)

    def key(self, *keys):
        """Keys as xdotool names them: "Return", "ctrl+q"."""
        self.display.xdotool("key", "--delay", 30, *keys)


class Sway:
    qt_platform = "wayland"
    capabilities = {"pixels", "close_request"}
    # The accessibility bus reports positions within the window on Wayland,
    # and a window shown again is a new surface.
    screen_extents = False
    stable_window_ids = False

    def __init__(self, scratch, decorations):
        require_tools("sway", "swaymsg", "grim", "dbus-daemon", "dbus-send", "identify", "convert")
        check(os.geteuid() != 0, "sway refuses to run as root")
        check(decorations in ("server", "client"), f"unknown decoration mode {decorations!r}")
        self.scratch = scratch
        runtime = runtime_dir(scratch)
        self.env = clean_env(XDG_RUNTIME_DIR=runtime)
        config = scratch.path("sway.config")
        lines = [
            f"output HEADLESS-1 mode {OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1]} bg #{bytes(DESKTOP_COLOUR).hex()} solid_color",
            "xwayland disable",
            "focus_follows_mouse no",
            "default_border normal",
            "default_floating_border normal",
        ]
        if decorations == "client":
            # Applied after the window's first frame, as compositors that hand
            # the decorations over late do: Qt then draws its own title bar.
            lines.append('for_window [app_id=".*"] border csd')
        with open(config, "w") as out:
            out.write("\n".join(lines) + "\n")
        sway = scratch.start("sway", ["sway", "--config", config],
                             dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"))

        def sockets():
            check(sway.poll() is None, "sway ended at start:\n" + scratch.log_text("sway"))
            ipc = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
            displays = [name for name in glob.glob(os.path.join(runtime, "wayland-*")) if not name.endswith(".lock")]
            return (ipc[0], os.path.basename(displays[0])) if ipc and displays else None

        ipc, display = wait_until(sockets, 20, "sway's sockets")
        self.env.update({"SWAYSOCK": ipc, "WAYLAND_DISPLAY": display})
        wait_until(lambda: self.swaymsg("-t", "get_outputs", check_ok=False) is not None, 20, "sway's IPC")
        start_buses(scratch, self.env)

    def swaymsg(self, *args, check_ok=True):
        result = subprocess.run(["swaymsg", "--raw", *args], env=self.env, capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            check(not check_ok, f"swaymsg {' '.join(args)} failed: {result.stderr}{result.stdout}")
            return None
        return json.loads(result.stdout) if result.stdout.strip() else None

    def windows(self, pid):
        """Sway's container id -> (x, y, w, h) of the client's surface on the
        output, Qt's own title bar included, for the process's mapped windows."""
        windows = {}

        def walk(node):
            if node.get("pid") == pid and node.get("visible"):
                rect, inner = node["rect"], node["window_rect"]
                windows[node["id"]] = (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                                       inner["height"])
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("-t", "get_tree"))
        return windows

    @staticmethod
    def is_main(rect):
        # With client-side decorations the surface carries Qt's title bar and
        # a frame of equal width on the other three sides.
        frame = (rect[2] - MAIN_CONTENT[0]) // 2
        return rect[2] >= MAIN_CONTENT[0] and rect[3] > MAIN_CONTENT[1] + 2 * frame and frame < 20

    @staticmethod
    def content_origin(rect):
        x, y, width, height = rect
        frame = (width - MAIN_CONTENT[0]) // 2
        return x + frame, y + height - frame - MAIN_CONTENT[1]

    def grab(self, rect):
        path = self.scratch.path("grab.png")
        x, y, width, height = rect
        result = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", path], env=self.env,
                                capture_output=True, text=True, timeout=30)
        check(result.returncode == 0 and os.path.exists(path), f"picture failed: {result.stderr}")
        return read_rgb(path)[2]

    def close_request(self, window):
        """The close request a user gives through the compositor."""
        self.swaymsg(f"[con_id={window}]", "kill")


class WaylandInput:
    capabilities = {"input"}

    def __init__(self, display, pointer_tool, slowness=1.0):
        require_tools("wtype")
        check(os.access(pointer_tool or "", os.X_OK), f"no pointer tool at {pointer_tool}")
        self.display = display
        self.slowness = slowness
        self._pointer = display.scratch.start("pointer", [pointer_tool, *map(str, OUTPUT_SIZE)], display.env,
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._answer("creating the virtual pointer")

    def _answer(self, what):
        answer = self._pointer.stdout.readline().strip()
        check(answer == "ok", f"the pointer failed {what}: {answer!r} {self.display.scratch.log_text('pointer')}")

    def _pointer_command(self, command):
        self._pointer.stdin.write(command + "\n")
        self._pointer.stdin.flush()
        self._answer(command)

    def click(self, x, y, count=1):
        for _ in range(count):
            self._pointer_command(f"click {x} {y}")

    def move(self, x, y):
        self._pointer_command(f"move {x} {y}")

    def _wtype(self, *args):
        # Every wtype run is a new virtual keyboard with its own keymap; a key
        # sent before the client has taken the keymap in can get lost.
        result = subprocess.run(["wtype", "-s", str(round(100 * self.slowness)), *args], env=self.display.env,
                                capture_output=True, text=True, timeout=20)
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


class Weston:
    """Headless weston, whose shell has Qt draw every title bar. It takes no
    input from tests and offers no window list: the program's window is the
    box of the window's grey in a picture of the whole output, which holds one
    window at a time in the runs that use it."""

    qt_platform = "wayland"
    capabilities = {"pixels"}
    screen_extents = False
    stable_window_ids = False

    def __init__(self, scratch):
        require_tools("weston", "weston-screenshooter", "dbus-daemon", "dbus-send", "identify", "convert")
        check(os.geteuid() != 0, "start weston as an ordinary user")
        self.scratch = scratch
        runtime = runtime_dir(scratch)
        self.env = clean_env(XDG_RUNTIME_DIR=runtime)
        socket = "quenmar-weston"
        weston = scratch.start("weston", ["weston", "--backend=headless-backend.so", f"--socket={socket}",
                                          f"--width={OUTPUT_SIZE[0]}", f"--height={OUTPUT_SIZE[1]}", "--use-pixman",
                                          "--debug", "--idle-time=0", "--no-config"], self.env)

        def ready():
            check(weston.poll() is None, "weston ended at start:\n" + scratch.log_text("weston"))
            return os.path.exists(os.path.join(runtime, socket))

        wait_until(ready, 20, "weston's socket")
        self.env["WAYLAND_DISPLAY"] = socket
        start_buses(scratch, self.env)

    def _output(self, path):
        shots = self.scratch.path("shots")
        os.makedirs(shots, exist_ok=True)
        for old in os.listdir(shots):
            os.remove(os.path.join(shots, old))
        result = subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, capture_output=True, text=True,
                                timeout=30)
        taken = os.listdir(shots)
        check(result.returncode == 0 and len(taken) == 1, f"picture failed: {result.stderr}")
        shutil.move(os.path.join(shots, taken[0]), path)

    def windows(self, pid):
        path = self.scratch.path("output.png")
        self._output(path)
        # The box of the window's grey below the shell's panel, found by
        # ImageMagick: every other colour is painted black, then trimmed.
        found = subprocess.run(["convert", path, "-crop", f"{OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1] - PANEL}+0+{PANEL}",
                                "+repage", "-fill", "black", "+opaque", "#%02X%02X%02X" % WINDOW_GREY, "-format", "%@",
                                "info:"], capture_output=True, text=True, timeout=30)
        check(found.returncode == 0, f"cannot read the output: {found.stderr}")
        size, x, y = found.stdout.strip().split("+")
        width, height = map(int, size.split("x"))
        box = (int(x), int(y) + PANEL, width, height)
        if width < 8 or height < 8:
            return {}
        # Qt's title bar would sit right above the splash, light where the
        # desktop is dark; a splash must have none.
        if box[2:] == SPLASH_SIZE:
            above = self._crop(path, (box[0], box[1] - 8, box[2], 8))
            check(not any(min(pixel) >= 0xC8 for row in above for pixel in row), "Qt drew a title bar on the splash")
        return {"grey": box}

    is_main = staticmethod(Xvfb.is_main)
    content_origin = staticmethod(Xvfb.content_origin)

    def _crop(self, whole, rect):
        """The rows of an area of a picture of the output."""
        path = self.scratch.path("crop.png")
        x, y, width, height = rect
        result = subprocess.run(["convert", whole, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                                capture_output=True, text=True, timeout=30)
        check(result.returncode == 0, f"cannot crop the output: {result.stderr}")
        return read_rgb(path)[2]

    def grab(self, rect):
        """A look at the output takes a second: an area is cut from the look
        the last windows() took, so that the place and the pixels agree."""
        return self._crop(self.scratch.path("output.png"), rect)
