#!/usr/bin/python3
"""End-to-end runs of the real Quenmar binary on a private X server.

Input goes in as real X events (XTEST through xdotool, and a WM_DELETE_WINDOW
client message for the close request); what the windows show comes back over
the accessibility bus (AT-SPI) and from the X server's window list.

Usage: e2e_quenmar.py --binary PATH --scenario NAME [--close-tool PATH]
                      [--screenshots DIR]
Exits 0 on success, 1 on failure and 77 when there is no Xvfb to run on.
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import App, Desktop, Failure, Skip, check, wait_until  # noqa: E402

SKIPPED = 77

# Window sizes and control geometry in the content area, in logical pixels
# (the X server runs at 96 dpi, so one logical pixel is one device pixel).
SPLASH_SIZE = (330, 165)
MAIN_CONTENT = (450, 300)
CONTROLS = {
    "rEdit": ("text", "r", (20, 174, 80, 22)),
    "zEdit": ("text", "z", (350, 174, 80, 22)),
    "CalcBtn": ("push button", "Calculate", (20, 240, 90, 40)),
    "qBtn": ("push button", "?", (180, 240, 90, 40)),
    "ClearBtn": ("push button", "Clear", (340, 240, 90, 40)),
}
# A point on the main window's own background, outside every control and
# right of the splash window (both come up at the screen's origin here).
BACKGROUND_POINT = (225, 215)

SPLASH_DELAY = 4.0
RANGE_MESSAGE = "r values must range from -1.00 to +1.00"
R_MASK_ZERO = "+.000000"


class Quenmar(App):
    """The application with its windows and controls found by what it shows."""

    def __init__(self, desktop, binary, timeout_scale, arguments=(), extra_env=None):
        super().__init__(desktop, binary, args=arguments, extra_env=extra_env, timeout=20 * timeout_scale)
        self.main_id = None
        self.content_origin = None
        self._controls = {}
        self._main_frame = None
        # What to add to a position the accessibility bus reports to find it
        # on the screen; X11 reports screen positions.
        self.extents_offset = (0, 0)

    def splash_window(self):
        for window, (_, _, width, height) in self.windows().items():
            if (width, height) == SPLASH_SIZE:
                return window
        return None

    def main_window(self):
        for window, (x, y, width, height) in self.windows().items():
            if width == MAIN_CONTENT[0] and height > MAIN_CONTENT[1]:
                return window, (x, y, width, height)
        return None

    def wait_for_main_window(self):
        self.main_id, (x, y, _, height) = wait_until(self.main_window, self.timeout, "the main window")
        # The menu bar sits above the content area.
        self.content_origin = (x, y + height - MAIN_CONTENT[1])
        return self.main_id

    def at(self, x, y):
        return self.content_origin[0] + x, self.content_origin[1] + y

    def centre(self, name):
        left, top, width, height = CONTROLS[name][2]
        return self.at(left + width // 2, top + height // 2)

    def click_control(self, name):
        self.desktop.click(*self.centre(name))

    def top_levels(self):
        """The application's windows on the accessibility bus: (role, node)."""
        application = self.application()
        application.clearCache()
        nodes = (application.getChildAtIndex(index) for index in range(application.childCount))
        return [(node.getRoleName(), node) for node in nodes if node is not None]

    def main_frame(self):
        if self._main_frame is None:
            def lookup():
                frames = [node for role, node in self.top_levels() if role == "frame" and node.name == "Quenmar"]
                return frames[0] if frames else None

            self._main_frame = wait_until(lookup, self.timeout, "the main window on the accessibility bus")
        return self._main_frame

    def control(self, name):
        if name not in self._controls:
            role, accessible_name, _ = CONTROLS[name]
            self._controls[name] = self.find(role, accessible_name, self.main_frame())
        return self._controls[name]

    def description(self):
        return self.find("text", "Description", self.main_frame())

    def field(self, name):
        return self.text_of(self.control(name))

    def wait_fields(self, r, z, what):
        wait_until(lambda: (self.field("rEdit"), self.field("zEdit")) == (r, z), self.timeout,
                   f"{what}: r {r!r} and z {z!r} (showing r {self.field('rEdit')!r}, z {self.field('zEdit')!r})")

    def type_into(self, name, text):
        """Clicks into a field, moves to its end and types `text`."""
        self.click_control(name)
        self.desktop.key("End")
        self.desktop.type_text(text)

    def message_boxes(self):
        """Message texts of the open alert dialogs, over AT-SPI."""
        texts = []
        for role, dialog in self.top_levels():
            if role not in ("alert", "dialog") or not self.showing(dialog):
                continue
            for label in self.find_all(lambda node: node.getRoleName() == "label", dialog):
                texts.append(label.name)
        return texts

    def choose_menu(self, menu, item):
        """Opens a menu of the menu bar and chooses an item, with mouse clicks
        at the places the accessibility bus reports for them."""
        bar = self.find("menu bar", "", self.main_frame())
        title = self.find("menu item", menu, bar)
        self.click_node(title)

        def shown_item():
            entry = self.find("menu item", item, title)
            return entry if self.showing(entry) and self.extents(entry)[2] > 0 else None

        entry = wait_until(shown_item, self.timeout, f"the {menu} menu to open")
        self.click_node(entry)

    def click_node(self, node):
        """Clicks the middle of what the accessibility bus reports."""
        x, y, width, height = self.extents(node)
        self.desktop.click(x + width // 2 + self.extents_offset[0], y + height // 2 + self.extents_offset[1])


def start(desktop, args, arguments=()):
    return Quenmar(desktop, args.binary, args.timeout_scale, arguments)


def save_screenshot(desktop, window, directory, name):
    if directory:
        os.makedirs(directory, exist_ok=True)
        desktop.screenshot(window, os.path.join(directory, name))


def scenario_session(desktop, args):
    """One long session: splash, conversions, key filter, "?", Clear, range
    message, About, and Ctrl+Q. It starts with arguments that Qt itself would
    act on (-reverse mirrors every layout): the program must ignore them."""
    app = start(desktop, args, ("-reverse", "-style", "windows", "notes.txt"))
    try:
        # The splash comes first, alone; the main window does not exist yet.
        splash = wait_until(app.splash_window, app.timeout, "the splash window")
        check(list(app.windows()) == [splash], f"only the splash is on screen: {app.windows()}")
        frames = [node for role, node in app.top_levels() if role == "frame"]
        check([frame.name for frame in frames] == [""], f"one untitled frame before the timer: "
              f"{[frame.name for frame in frames]}")
        app.find("label", args.splash_credit, frames[0])
        save_screenshot(desktop, splash, args.screenshots, "splash.png")

        # After the splash's 4000 ms the main window replaces it.
        app.wait_for_main_window()
        elapsed = time.monotonic() - app.started
        check(elapsed >= SPLASH_DELAY, f"the main window came up {elapsed:.2f}s after start, before the splash "
              "timer could fire")
        wait_until(lambda: app.splash_window() is None, app.timeout, "the splash to be hidden")
        check(app.field("rEdit") == "" and app.field("zEdit") == "", "both fields start empty")
        check(not app.showing(app.description()), "the description starts hidden")

        # The arguments changed nothing: the menu bar reads left to right.
        bar = app.find("menu bar", "", app.main_frame())
        file_x = app.extents(app.find("menu item", "File", bar))[0]
        edit_x = app.extents(app.find("menu item", "Edit", bar))[0]
        check(app.content_origin[0] <= file_x < edit_x, f"File at x={file_x}, Edit at x={edit_x}: the menu "
              "bar is mirrored")

        # The controls are where the layout puts them.
        for name, (_, _, (left, top, width, height)) in CONTROLS.items():
            expected = (*app.at(left, top), width, height)
            check(app.extents(app.control(name)) == expected,
                  f"{name} at {app.extents(app.control(name))}, expected {expected}")

        # r -> z, and the r rewritten in its mask.
        app.type_into("rEdit", "0.5")
        app.wait_fields("0.5", "", "typing 0.5")
        app.click_control("CalcBtn")
        app.wait_fields("+.500000", "+0.549306", "Calculate from r")
        save_screenshot(desktop, app.main_id, args.screenshots, "main-window.png")

        # A refused letter changes neither field. The click on "?" behind it
        # goes through the same input queue, so once the description shows,
        # the letter has been handled.
        app.type_into("rEdit", "a")
        app.click_control("qBtn")
        wait_until(lambda: app.showing(app.description()), app.timeout, "the description after \"?\"")
        check((app.field("rEdit"), app.field("zEdit")) == ("+.500000", "+0.549306"),
              f"a refused letter changed the fields: {app.field('rEdit')!r}, {app.field('zEdit')!r}")
        check(app.text_of(app.description()).startswith("The Fisher Z-Transformation is a way"),
              "the description text")

        # An accepted key empties the other field; typing leaves the
        # description showing.
        app.type_into("rEdit", "5")
        app.wait_fields("+.5000005", "", "a digit typed after a conversion")
        check(app.showing(app.description()), "typing keeps the description")

        # Clear empties both fields and hides the description.
        app.click_control("ClearBtn")
        app.wait_fields("", "", "Clear")
        wait_until(lambda: not app.showing(app.description()), app.timeout, "Clear to hide the description")

        # z -> r; the z text stays as typed.
        app.type_into("zEdit", "1")
        app.click_control("CalcBtn")
        app.wait_fields("+.761594", "1", "Calculate from z")

        # Out of range: the modal message, dismissed by a key; what Calculate
        # wrote stays.
        out_of_range = [
            ("rEdit", "1.5", "Return", R_MASK_ZERO, ""),
            ("zEdit", "7", "Escape", "", "7"),
        ]
        for field, typed, key, r_after, z_after in out_of_range:
            app.click_control("ClearBtn")
            app.wait_fields("", "", "Clear before an out-of-range value")
            windows_before = set(app.windows())
            app.type_into(field, typed)
            app.click_control("CalcBtn")
            wait_until(lambda: RANGE_MESSAGE in app.message_boxes(), app.timeout,
                       f"the range message for {field} {typed}")
            new_windows = set(app.windows()) - windows_before
            check(len(new_windows) == 1, f"the message box is one new window: {new_windows}")
            app.wait_fields(r_after, z_after, f"fields under the message for {field} {typed}")
            desktop.key(key)
            wait_until(lambda: not set(app.windows()) - windows_before, app.timeout,
                       f"{key} to dismiss the message box")
            check(RANGE_MESSAGE not in app.message_boxes(), "the message box is gone")
            app.wait_fields(r_after, z_after, f"fields after dismissing the message for {field} {typed}")

        # About, through the Edit menu, shows the splash again; a click into
        # the main window hides it. Xvfb runs no window manager, so nothing
        # hands the focus back to the main window when the message box
        # closes; a click does, as the user would, before the menu is used.
        desktop.click(*app.at(*BACKGROUND_POINT))
        wait_until(lambda: app.showing(app.main_frame()) and app.active(app.main_frame()), app.timeout,
                   "the main window to become active")
        app.choose_menu("Edit", "About Quenmar")
        wait_until(lambda: app.splash_window() == splash, app.timeout, "About to show the same splash window")
        check(app.main_window() is not None, "the main window stays on screen under the About box")
        desktop.click(*app.at(*BACKGROUND_POINT))
        wait_until(lambda: app.splash_window() is None, app.timeout, "a click into the main window to hide "
                   "the About box")

        # Ctrl+Q quits with status 0.
        desktop.key("ctrl+q")
        status = app.wait_exit(app.timeout)
        check(status == 0, f"Ctrl+Q ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


def scenario_close_request(desktop, args):
    """A press in the splash hides it at once, the main window still comes
    with the timer, and the window's close request ends the process with 0."""
    app = start(desktop, args)
    try:
        splash = wait_until(app.splash_window, app.timeout, "the splash window")
        x, y, width, height = app.windows()[splash]
        desktop.click(x + width // 2, y + 20)
        wait_until(lambda: not app.windows(), app.timeout, "a press in the splash to hide it")
        app.wait_for_main_window()
        elapsed = time.monotonic() - app.started
        check(elapsed >= SPLASH_DELAY, f"the main window came up {elapsed:.2f}s after start, before the timer")

        sent = subprocess.run([args.close_tool, str(app.main_id)], env=desktop.env, capture_output=True, text=True,
                              timeout=30)
        check(sent.returncode == 0, f"close request not sent: {sent.stderr}")
        status = app.wait_exit(app.timeout)
        check(status == 0, f"closing the main window ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


def scenario_file_quit(desktop, args):
    """File > Quit, chosen with the mouse, ends the process with 0."""
    app = start(desktop, args)
    try:
        app.wait_for_main_window()
        app.choose_menu("File", "Quit")
        status = app.wait_exit(app.timeout)
        check(status == 0, f"File > Quit ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


SCENARIOS = {
    "session": scenario_session,
    "close_request": scenario_close_request,
    "file_quit": scenario_file_quit,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--splash-credit", required=True, help="the credit line the splash shows")
    parser.add_argument("--close-tool", help="the program that sends a window its close request")
    parser.add_argument("--screenshots", default=os.environ.get("QUENMAR_E2E_SCREENSHOTS"),
                        help="directory for splash.png and main-window.png (default: $QUENMAR_E2E_SCREENSHOTS)")
    parser.add_argument("--timeout-scale", type=float, default=float(os.environ.get("QUENMAR_E2E_TIMEOUT_SCALE", 1)),
                        help="multiplies every wait, for slow (sanitized) builds")
    args = parser.parse_args()
    if args.scenario == "close_request" and not args.close_tool:
        parser.error("--close-tool is needed for close_request")

    started = time.monotonic()
    try:
        with Desktop() as desktop:
            try:
                SCENARIOS[args.scenario](desktop, args)
            except Failure:
                for log in ("xvfb", "dbus", "at-spi"):
                    text = desktop.log_text(log).strip()
                    if text:
                        print(f"--- {log} log ---\n{text}", file=sys.stderr)
                raise
    except Skip as reason:
        print(f"skipped: {reason}")
        return SKIPPED
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.scenario} in {time.monotonic() - started:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
