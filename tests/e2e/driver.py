"""The driver: what the scenario can do to the program and read back from
it, on one platform. `Driver` declares it: every method the scenarios call.
A desktop driver is put together from a display (where the windows are,
pictures, the close request), an input (keys and clicks), a reader (what the
fields, the description and the message say) and the command that starts
the program; the page's driver (browser.py) drives a browser.

What a driver cannot do is declared, never patched over: its capabilities
name what it can, and the scenario skips a step that needs anything else,
saying so. A method that needs a capability is called only by the steps
that need it; a driver without the capability leaves it to `Driver`, which
fails.
"""

import abc
import os
import subprocess
import time

from harness import Failure, check, save_rows, wait_until
from layout import BACKGROUND_POINT, CONTROLS, MAIN_CONTENT, SPLASH_SIZE, centre

CAPABILITIES = {
    "splash_at_start": "open on the splash for four seconds",
    "arguments": "start the program with command-line arguments",
    "input": "press real keys and click",
    "keys_press_buttons": "press a focused button with a key",
    "read_labels": "read the texts of labels and text areas",
    "read_passively": "read the fields without touching the program",
    "geometry": "read where the controls and menus are",
    "pixels": "take pictures of the screen",
    "menus": "choose from the menu bar",
    "quit": "quit the program and read its exit status",
    "close_request": "send the close request of a window manager",
}


class Driver(abc.ABC):
    """What every driver offers the scenarios. `name` names the platform,
    `timeout` is the seconds every wait on the program may take,
    `capabilities` the names of CAPABILITIES it has, and `started` the
    monotonic time of the last start."""

    name = None
    timeout = None
    capabilities = frozenset()
    started = None

    def _cannot(self, capability):
        raise Failure(f"the {self.name} driver cannot {CAPABILITIES[capability]}")

    # The program

    @abc.abstractmethod
    def start(self, arguments=()):
        """Starts the program (with its command-line arguments, "arguments")."""

    @abc.abstractmethod
    def stop(self):
        """Ends the program and whatever the driver started for it."""

    def wait_exit(self):
        """Waits for the program to end and returns its exit status ("quit")."""
        self._cannot("quit")

    def output(self):
        """What the program wrote so far, for the log of a failed run."""
        return ""

    # What is on screen

    @abc.abstractmethod
    def wait_main(self):
        """Waits for the main window and returns its id."""

    @abc.abstractmethod
    def on_screen(self):
        """What the program shows, sorted: "splash", "main" and "other" for
        each window."""

    @abc.abstractmethod
    def splash_shown(self):
        """Whether the splash (or the About box, the same window) shows."""

    @abc.abstractmethod
    def main_shown(self):
        """Whether the main window shows."""

    @abc.abstractmethod
    def window_count(self):
        """How many windows the program shows."""

    # Input ("input")

    @abc.abstractmethod
    def click(self, target):
        """Clicks a control of CONTROLS, "background" (the main window's own
        background) or "splash"."""

    @abc.abstractmethod
    def type_into(self, field, text):
        """Clicks into a field, moves to its end and types `text`."""

    @abc.abstractmethod
    def key(self, *keys):
        """Presses keys, named as xdotool names them ("Return", "Tab", "ctrl+q")."""

    @abc.abstractmethod
    def move_pointer_away(self):
        """Moves the pointer where it lights up no control."""

    @abc.abstractmethod
    def open_about(self):
        """Opens the About box as a user would."""

    def choose_menu(self, menu, item):
        """Chooses an item of the menu bar ("menus")."""
        self._cannot("menus")

    def request_close(self):
        """Sends the main window the window manager's close request ("close_request")."""
        self._cannot("close_request")

    # Reading back

    @abc.abstractmethod
    def field(self, name):
        """The text of the field rEdit or zEdit."""

    def fields(self):
        return self.field("rEdit"), self.field("zEdit")

    @abc.abstractmethod
    def description_shown(self):
        """Whether the description shows."""

    def description_text(self):
        """The description's text ("read_labels")."""
        self._cannot("read_labels")

    @abc.abstractmethod
    def message(self):
        """The text of the message box, or None when none shows."""

    @abc.abstractmethod
    def splash_texts(self):
        """The texts the splash shows."""

    def control_place(self, name):
        """Where a control is, (left, top, width, height) from the content
        area's corner ("geometry")."""
        self._cannot("geometry")

    def menu_title_places(self):
        """The menu titles' places, by title ("geometry")."""
        self._cannot("geometry")

    # Pictures ("pixels")

    def pixels(self, which, rect=None):
        """The rows of (r, g, b) of a window ("main", "splash", "content") or
        of `rect` within the content area."""
        self._cannot("pixels")

    def keep_picture(self, name, rows):
        """Saves a picture (rows of (r, g, b)) for the documentation, if the
        run was given a folder for them."""
        self._cannot("pixels")


class DesktopDriver(Driver):
    """A desktop program in its windows. `command(arguments)` is the command
    line that starts it; `make_input` and `make_reader` build the input and
    the reader for this driver."""

    def __init__(self, name, display, make_input, make_reader, command, timeout, env=None, screenshots=None,
                 picture_prefix="", after_stop=None):
        self.name = name
        self.display = display
        self.input = make_input(display) if make_input else None
        self.reader = make_reader(self)
        self.command = command
        self.timeout = timeout
        self.env = dict(display.env, QT_QPA_PLATFORM=display.qt_platform, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.env.update(env or {})
        self.screenshots = screenshots
        self.picture_prefix = picture_prefix
        self.after_stop = after_stop
        self.capabilities = ({"splash_at_start", "arguments", "menus", "quit", "keys_press_buttons"}
                             | display.capabilities
                             | self.reader.capabilities | (self.input.capabilities if self.input else set()))
        self.process = None
        self.pid = None
        self.started = None
        self.main_id = None
        self._splash_id = None
        self._output = None

    # The process

    def start(self, arguments=()):
        self._output_path = self.display.scratch.path(f"program-{time.monotonic_ns()}.log")
        self._output = open(self._output_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen(self.command(list(arguments)), env=self.env, stdout=self._output,
                                        stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def output(self):
        """What the program wrote so far."""
        if not self._output:
            return ""
        if not self._output.closed:
            self._output.flush()
        with open(self._output_path, "rb") as written:
            return written.read().decode(errors="replace")

    def wait_exit(self):
        try:
            return self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {self.timeout:.0f}s") from None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self._output:
            self._output.close()
        if self.after_stop:
            self.after_stop(self)

    # Windows

    def windows(self):
        check(self.process.poll() is None,
              f"the program ended early (status {self.process.returncode}):\n{self.output()}")
        return self.display.windows(self.pid)

    def splash_window(self):
        """The splash's window, or None. There is only ever one: About shows
        the same window again (on Wayland a shown-again window is a new
        surface, so only the count is checked there)."""
        splashes = [window for window, rect in self.windows().items() if tuple(rect[2:]) == SPLASH_SIZE]
        check(len(splashes) <= 1, f"more than one splash window: {splashes}")
        if not splashes:
            return None
        if self._splash_id is None:
            self._splash_id = splashes[0]
        elif self.display.stable_window_ids:
            check(splashes[0] == self._splash_id, f"a second splash window {splashes[0]} besides {self._splash_id}")
        return splashes[0]

    def splash_shown(self):
        return self.splash_window() is not None

    def main_window(self):
        for window, rect in self.windows().items():
            if self.display.is_main(rect):
                return window
        return None

    def main_shown(self):
        return self.main_window() is not None

    def wait_main(self):
        """Waits for the main window and for its place to hold still: a
        compositor may still move or frame it after it first shows."""
        places = []

        def settled():
            window = self.main_window()
            places.append((window, self.windows().get(window)))
            return window if window and len(places) > 1 and places[-1] == places[-2] else None

        self.main_id = wait_until(settled, self.timeout, "the main window", interval=0.2)
        return self.main_id

    def on_screen(self):
        """What the program shows, from one look at the screen: "splash",
        "main" and "other" (a message box, an open menu) for each window."""
        kinds = []
        for rect in self.windows().values():
            if tuple(rect[2:]) == SPLASH_SIZE:
                kinds.append("splash")
            elif self.display.is_main(rect):
                kinds.append("main")
            else:
                kinds.append("other")
        return sorted(kinds)

    def window_count(self):
        return len(self.windows())

    def content_origin(self):
        return self.display.content_origin(self.windows()[self.main_id])

    def at(self, x, y):
        left, top = self.content_origin()
        return left + x, top + y

    # Input

    def click(self, target):
        """Clicks a control by name, "background" (the main window's own
        background) or "splash"."""
        if target == "splash":
            x, y, width, _ = self.windows()[self.splash_window()]
            self.input.click(x + width // 2, y + 20)
        elif target == "background":
            self.input.click(*self.at(*BACKGROUND_POINT))
        else:
            self.input.click(*self.at(*centre(CONTROLS[target])))

    def click_at_extents(self, extents):
        """Clicks the middle of a place the accessibility bus reports. Where
        the bus measures from the window, rEdit, whose place is known, gives
        the way to the screen."""
        x, y, width, height = extents
        if not self.display.screen_extents:
            ex, ey, _, _ = self.reader.control_extents("rEdit")
            sx, sy = self.at(*CONTROLS["rEdit"][:2])
            x, y = x + sx - ex, y + sy - ey
        self.input.click(x + width // 2, y + height // 2)

    def type_into(self, field, text):
        """Clicks into a field, moves to its end and types `text`."""
        self.click(field)
        self.input.key("End")
        self.input.type_text(text)

    def key(self, *keys):
        self.input.key(*keys)

    def move_pointer_away(self):
        """Out of the pictures, where it could light up a control."""
        if self.input:
            self.input.move(1000, 740)

    # Reading back

    def field(self, name):
        return self.reader.field(name)

    def description_shown(self):
        return self.reader.description_shown()

    def description_text(self):
        if "read_labels" not in self.reader.capabilities:
            self._cannot("read_labels")
        return self.reader.description_text()

    def message(self):
        return self.reader.message()

    def splash_texts(self):
        return self.reader.splash_texts()

    def control_place(self, name):
        """Where a control is, measured from the content area's corner."""
        x, y, width, height = self.reader.control_extents(name)
        if self.display.screen_extents:
            left, top = self.content_origin()
            return x - left, y - top, width, height
        rx, ry, _, _ = self.reader.control_extents("rEdit")
        return x - rx + CONTROLS["rEdit"][0], y - ry + CONTROLS["rEdit"][1], width, height

    def menu_title_places(self):
        return self.reader.menu_titles()

    def choose_menu(self, menu, item):
        self.reader.choose_menu(menu, item)

    def open_about(self):
        self.choose_menu("Edit", "About Quenmar")

    def request_close(self):
        self.display.close_request(self.main_id)

    # Pictures

    def _window_rect(self, which):
        if which == "content":
            x, y = self.content_origin()
            return (x, y, *MAIN_CONTENT)
        window = self.main_id if which == "main" else self.splash_window()
        rect = self.windows().get(window)
        check(rect is not None, f"the {which} window is not on screen")
        return rect

    def pixels(self, which, rect=None):
        """The rows of (r, g, b) of a window ("main", "splash", "content") or
        of `rect` within the content area."""
        if rect is None:
            return self.display.grab(self._window_rect(which))
        x, y = self.content_origin()
        return self.display.grab((x + rect[0], y + rect[1], rect[2], rect[3]))

    def keep_picture(self, name, rows):
        """Saves a picture (rows of (r, g, b)) into the screenshots folder, if
        one was given."""
        if self.screenshots:
            os.makedirs(self.screenshots, exist_ok=True)
            save_rows(rows, os.path.join(self.screenshots, self.picture_prefix + name))
