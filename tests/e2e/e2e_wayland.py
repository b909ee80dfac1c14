#!/usr/bin/python3
"""End-to-end runs of the real Quenmar binary as a native Wayland client, on
headless sway with server-side or client-side decorations, and a watching run
on headless weston (scenario "weston").

Keys go in through a virtual keyboard (wtype) and clicks through a virtual
pointer; what the windows show comes back over the accessibility bus, from
sway's window list and from screenshots (grim).

Sway refuses to run as root. Started as root, the script runs itself again
as the unprivileged user quenmar-e2e (created when missing), on copies of the
binary and the tools in a directory that user can read.

Usage: e2e_wayland.py --binary PATH --pointer-tool PATH --scenario NAME
                      --decorations server|client [--screenshots DIR]
Exits 0 on success and 1 on failure, also when the machine cannot run it.
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import App, Failure, check, read_rgb, wait_until  # noqa: E402
from e2e_quenmar import (CONTROLS, MAIN_CONTENT, RANGE_MESSAGE, SPLASH_DELAY, SPLASH_SIZE,  # noqa: E402
                         BACKGROUND_POINT, Quenmar)
from wayland_desktop import DECORATIONS, DESKTOP_COLOUR, WaylandDesktop, WestonDesktop  # noqa: E402

TEST_USER = "quenmar-e2e"
WINDOW_GREY = (0xEE, 0xEE, 0xEE)
# The labels of each window, in its content area: they must show the window's
# grey, never the desktop through a hole.
MAIN_LABELS = {"StaticText1": (20, 35, 410, 16), "Label1": (20, 155, 80, 20), "Label2": (350, 155, 80, 20)}
SPLASH_LABELS = {"StaticText2": (20, 92, 290, 18)}
# Where the pointer waits while a screenshot is taken.
OUT_OF_THE_WAY = (1000, 740)


class WaylandQuenmar(Quenmar):
    """The application on Wayland. There are no global window positions: the
    window's place comes from sway, and what the accessibility bus reports
    is measured from the window, so a known control gives the offset."""

    def main_window(self):
        for window, (x, y, width, height) in self.windows().items():
            # With client-side decorations the surface carries Qt's title
            # bar and a frame of equal width on the other three sides.
            frame = (width - MAIN_CONTENT[0]) // 2
            if width >= MAIN_CONTENT[0] and height > MAIN_CONTENT[1] + 2 * frame and frame < 20:
                return window, (x, y, width, height)
        return None

    def wait_for_main_window(self):
        # The compositor may still move or frame the window after it first
        # shows (client-side decorations come a frame later): wait until its
        # place holds still.
        places = []

        def settled():
            places.append(self.main_window())
            return places[-1] if len(places) > 1 and places[-1] and places[-1] == places[-2] else None

        self.main_id, _ = wait_until(settled, self.timeout, "the main window", interval=0.2)
        return self.main_id

    @property
    def content_origin(self):
        """Where the content area is on the output now."""
        if self.main_id is None:
            return None
        x, y, width, height = self.windows()[self.main_id]
        frame = (width - MAIN_CONTENT[0]) // 2
        return x + frame, y + height - frame - MAIN_CONTENT[1]

    @content_origin.setter
    def content_origin(self, value):
        pass  # always measured afresh

    @property
    def extents_offset(self):
        """What the accessibility bus reports is measured from the window;
        rEdit, at a known place, gives the way to the output."""
        if self.main_id is None:
            return 0, 0
        ex, ey, _, _ = self.extents(self.control("rEdit"))
        sx, sy = self.at(*CONTROLS["rEdit"][2][:2])
        return sx - ex, sy - ey

    @extents_offset.setter
    def extents_offset(self, value):
        pass  # always measured afresh


def hole_in(path, origin, labels):
    """What is wrong with the labels in a screenshot, or None: the margin
    left of each label's centred text must be the window's grey; a hole
    shows the desktop's colour."""
    _, _, rows = read_rgb(path)
    for name, (left, top, width, height) in labels.items():
        x0, middle = origin[0] + left, origin[1] + top + height // 2
        # The middle rows: some labels touch the picture above or the field below.
        margin = {rows[y][x] for y in range(middle - 3, middle + 4) for x in range(x0 + 1, x0 + 8)}
        if DESKTOP_COLOUR in margin:
            return f"{name} is a see-through hole"
        if margin != {WINDOW_GREY}:
            return f"{name} shows {sorted(margin)[:4]}, not the window's grey"
    return None


def settled_screenshot(desktop, app, window, path, origin, labels, what):
    """A screenshot of a window once it shows its labels on its grey; `origin`
    answers where the labels' area is on the output. A frame during a move or
    resize may still be wrong; a hole stays."""
    problems = []

    def shot():
        desktop.screenshot(window, path)
        x, y, _, _ = app.windows()[window]
        left, top = origin()
        problems.append(hole_in(path, (left - x, top - y), labels))
        return problems[-1] is None

    try:
        wait_until(shot, 5, what, interval=0.2)
    except Failure:
        raise Failure(f"{what}: {problems[-1]}") from None


def saw_beep_cue(desktop, app, field, tries=3):
    """Whether the field shows something other than its white background
    most right after a refused key, in any of a few tries."""
    left, top, width, height = CONTROLS[field][2]
    x, y = app.at(left, top)
    path = desktop.path("cue.png")
    for _ in range(tries):
        desktop.type_text("a")
        desktop.screenshot_area(x, y, width, height, path)
        _, _, rows = read_rgb(path)
        inside = [rows[row][column] for row in range(4, height - 4) for column in range(4, width - 4)]
        if max(set(inside), key=inside.count) != (0xFF, 0xFF, 0xFF):
            return True
        time.sleep(0.2)
    return False


def scenario_session(desktop, args):
    """Splash, conversions typed and clicked, the key filter, "?", Clear by
    keyboard, the range message, About, and Ctrl+Q."""
    app = WaylandQuenmar(desktop, args.binary, args.timeout_scale, ("-reverse", "-style", "windows", "notes.txt"))
    try:
        first = wait_until(app.windows, app.timeout, "the first window")
        check(len(first) == 1, f"only the splash is on screen: {first}")
        # The splash is a splash in both modes: its surface is its content
        # alone, with no title bar of Qt's and so no buttons.
        splash, (x, y, width, height) = next(iter(first.items()))
        check((width, height) == SPLASH_SIZE, f"the splash surface is {width}x{height}: Qt drew a title bar")
        shot = desktop.path("splash.png")
        desktop.move_pointer(*OUT_OF_THE_WAY)
        settled_screenshot(desktop, app, splash, shot, lambda: app.windows()[splash][:2], SPLASH_LABELS,
                           "the splash's credit line")
        _, _, rows = read_rgb(shot)
        check(set(rows[0]) == {WINDOW_GREY} and set(rows[5]) == {WINDOW_GREY},
              "the splash's top rows are not its plain grey")
        keep(shot, args, "wayland-splash.png")

        app.wait_for_main_window()
        elapsed = time.monotonic() - app.started
        check(elapsed >= SPLASH_DELAY, f"the main window came up {elapsed:.2f}s after start, before the timer")
        wait_until(lambda: app.splash_window() is None, app.timeout, "the splash to be hidden")
        check(app.field("rEdit") == "" and app.field("zEdit") == "", "both fields start empty")
        for name, (_, _, (left, top, width, height)) in CONTROLS.items():
            ex, ey, ew, eh = app.extents(app.control(name))
            placed = (ex + app.extents_offset[0], ey + app.extents_offset[1], ew, eh)
            check(placed == (*app.at(left, top), width, height), f"{name} at {placed}, expected at "
                  f"{(*app.at(left, top), width, height)}")

        # r -> z by keyboard: Tab leads from r to Calculate, space presses it.
        app.type_into("rEdit", "0.5")
        app.wait_fields("0.5", "", "typing 0.5")
        desktop.key("Tab", "space")
        app.wait_fields("+.500000", "+0.549306", "Calculate from r")
        shot = desktop.path("main.png")
        desktop.move_pointer(*OUT_OF_THE_WAY)
        settled_screenshot(desktop, app, app.main_id, shot, lambda: app.content_origin, MAIN_LABELS,
                           "the main window's labels")
        keep(shot, args, "wayland-main-window.png")

        # A refused letter changes neither field, but is seen: the field
        # flashes, as Wayland has no bell. The flash is short, so a few
        # letters give the screenshot a few chances to catch it. "?" after
        # them shows the description, so the letters have been handled.
        app.type_into("rEdit", "a")
        check(saw_beep_cue(desktop, app, "rEdit"), "a refused letter left the field as it was: no visual cue")
        app.click_control("qBtn")
        wait_until(lambda: app.showing(app.description()), app.timeout, "the description after \"?\"")
        check((app.field("rEdit"), app.field("zEdit")) == ("+.500000", "+0.549306"),
              f"a refused letter changed the fields: {app.field('rEdit')!r}, {app.field('zEdit')!r}")

        # Clear, clicked, empties both fields and hides the description.
        app.click_control("ClearBtn")
        app.wait_fields("", "", "Clear")
        wait_until(lambda: not app.showing(app.description()), app.timeout, "Clear to hide the description")

        # z -> r, clicked.
        app.type_into("zEdit", "1")
        app.click_control("CalcBtn")
        app.wait_fields("+.761594", "1", "Calculate from z")

        # Out of range: the modal message, one new window, dismissed by Return.
        app.click_control("ClearBtn")
        app.wait_fields("", "", "Clear before an out-of-range value")
        windows_before = set(app.windows())
        app.type_into("rEdit", "1.5")
        app.click_control("CalcBtn")
        wait_until(lambda: RANGE_MESSAGE in app.message_boxes(), app.timeout, "the range message")
        new_windows = wait_until(lambda: set(app.windows()) - windows_before, app.timeout, "the message window")
        check(len(new_windows) == 1, f"the message box is one new window: {new_windows}")
        desktop.key("Return")
        wait_until(lambda: not set(app.windows()) - windows_before, app.timeout, "Return to dismiss the message")
        app.wait_fields("+.000000", "", "fields after the range message")

        # About shows the splash over the main window; a click into the main
        # window hides it again.
        desktop.click(*app.at(*BACKGROUND_POINT))
        app.choose_menu("Edit", "About Quenmar")
        wait_until(lambda: app.splash_window() is not None, app.timeout, "About to show the splash")
        check(app.main_window() is not None, "the main window stays on screen under the About box")
        check(sum(1 for size in app.windows().values() if size[2:] == SPLASH_SIZE) == 1, "one About box")
        desktop.click(*app.at(*BACKGROUND_POINT))
        wait_until(lambda: app.splash_window() is None, app.timeout, "a click into the main window to hide About")

        desktop.key("ctrl+q")
        status = app.wait_exit(app.timeout)
        check(status == 0, f"Ctrl+Q ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


def scenario_close_request(desktop, args):
    """The compositor's close request (swaymsg kill) ends it with 0."""
    app = WaylandQuenmar(desktop, args.binary, args.timeout_scale)
    try:
        app.wait_for_main_window()
        # Close a window the program has finished showing: on a loaded
        # machine the compositor can list it before Qt has handled the show.
        wait_until(lambda: app.showing(app.main_frame()), app.timeout, "the main window to show")
        desktop.close(app.main_id)
        status = app.wait_exit(app.timeout)
        check(status == 0, f"the close request ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


def scenario_file_quit(desktop, args):
    """File > Quit, chosen with the pointer, ends it with 0."""
    app = WaylandQuenmar(desktop, args.binary, args.timeout_scale)
    try:
        app.wait_for_main_window()
        app.choose_menu("File", "Quit")
        status = app.wait_exit(app.timeout)
        check(status == 0, f"File > Quit ended the process with status {status}:\n{app.output()}")
    finally:
        app.stop()


def grey_box(path):
    """The bounding box (x, y, w, h) of the window grey on the output."""
    width, height, rows = read_rgb(path)
    xs, ys = [], []
    for y in range(height):
        row = rows[y]
        hits = [x for x in range(width) if row[x] == WINDOW_GREY]
        if hits:
            xs += (hits[0], hits[-1])
            ys.append(y)
    if not ys:
        return None
    return min(xs), ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1


def scenario_weston(desktop, args):
    """Under weston, which takes no input from tests: the splash without a
    title bar, the main window after four seconds with its labels on its
    grey, and the fields on the accessibility bus. The run ends the process."""
    app = App(desktop, args.binary, timeout=20 * args.timeout_scale)
    try:
        shot = desktop.path("weston.png")
        boxes = []

        def grey_of(size_test):
            desktop.screenshot_output(shot)
            boxes.append(grey_box(shot))
            return boxes[-1] if boxes[-1] and size_test(boxes[-1][2:]) else None

        try:
            wait_until(lambda: grey_of(lambda size: size[0] >= SPLASH_SIZE[0]), app.timeout, "the splash")
        except Failure:
            raise Failure(f"no splash on the output: the grey covers {boxes[-1]}") from None
        x, y, width, height = boxes[-1]
        check((width, height) == SPLASH_SIZE, f"the splash is {width}x{height} of grey")
        # Qt's title bar would sit right above, light where the desktop is dark.
        _, _, rows = read_rgb(shot)
        above = [rows[row][column] for row in range(max(0, y - 8), y) for column in range(x, x + width)]
        check(not any(min(pixel) >= 0xC8 for pixel in above), "Qt drew a title bar on the splash")

        x, y, width, height = wait_until(lambda: grey_of(lambda size: size[0] == MAIN_CONTENT[0] and size[1] >
                                                         MAIN_CONTENT[1]), app.timeout, "the main window")
        elapsed = time.monotonic() - app.started
        check(elapsed >= SPLASH_DELAY, f"the main window came up {elapsed:.2f}s after start, before the timer")
        problem = hole_in(shot, (x, y + height - MAIN_CONTENT[1]), MAIN_LABELS)
        check(problem is None, f"the main window's labels: {problem}")
        fields = [app.find("text", name) for name in ("r", "z")]
        check([app.text_of(field) for field in fields] == ["", ""], "both fields start empty")
    finally:
        app.stop()


SCENARIOS = {
    "session": scenario_session,
    "close_request": scenario_close_request,
    "file_quit": scenario_file_quit,
    "weston": scenario_weston,
}


def keep(shot, args, name):
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
        shutil.copyfile(shot, os.path.join(args.screenshots, name))


def sanitizer_options(work):
    """The sanitizers' settings for a sanitized binary, with a suppressions
    file copied to where the test user can read it."""
    passed = []
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name not in os.environ:
            continue
        options = []
        for option in os.environ[name].split(":"):
            key, _, value = option.partition("=")
            if key == "suppressions" and value:
                value = shutil.copy(value, os.path.join(work, f"{name.lower()}.supp"))
                os.chmod(value, 0o644)
            options.append(f"{key}={value}" if _ else key)
        passed.append(f"{name}={':'.join(options)}")
    return passed


def run_as_test_user(args):
    """Runs this script again as TEST_USER on copies it can read; copies the
    screenshots back."""
    try:
        user = pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
                              capture_output=True, text=True)
        check(made.returncode == 0, f"cannot create the user {TEST_USER}: {made.stderr}")
        user = pwd.getpwnam(TEST_USER)
    work = tempfile.mkdtemp(prefix="quenmar-e2e-wayland-root-")
    try:
        os.chmod(work, 0o755)
        here = os.path.dirname(os.path.abspath(__file__))
        for script in ("e2e_wayland.py", "e2e_quenmar.py", "desktop.py", "wayland_desktop.py"):
            shutil.copy(os.path.join(here, script), work)
        binary = shutil.copy(args.binary, os.path.join(work, "quenmar"))
        pointer = shutil.copy(args.pointer_tool, os.path.join(work, "wayland_pointer"))
        shots = os.path.join(work, "screenshots")
        os.mkdir(shots)
        os.chown(shots, user.pw_uid, user.pw_gid)
        for path in (binary, pointer):
            os.chmod(path, 0o755)
        environment = ["PATH=" + os.environ.get("PATH", ""), "HOME=" + shots]
        environment += sanitizer_options(work)
        command = ["runuser", "-u", TEST_USER, "--", "/usr/bin/env", "-i", *environment, "/usr/bin/python3", os.path.join(work, "e2e_wayland.py"),
                   "--binary", binary, "--pointer-tool", pointer, "--scenario", args.scenario,
                   "--decorations", args.decorations, "--screenshots", shots,
                   "--timeout-scale", str(args.timeout_scale)]
        status = subprocess.run(command).returncode
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
            for name in os.listdir(shots):
                shutil.copyfile(os.path.join(shots, name), os.path.join(args.screenshots, name))
        return status
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--pointer-tool", required=True, help="the wayland_pointer program")
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--decorations", required=True, choices=DECORATIONS)
    parser.add_argument("--screenshots", help="directory for wayland-splash.png and wayland-main-window.png")
    parser.add_argument("--timeout-scale", type=float, default=1.0, help="multiplies every wait")
    args = parser.parse_args()

    started = time.monotonic()
    what = f"{args.scenario} ({args.decorations}-side decorations)"
    try:
        if os.geteuid() == 0:
            status = run_as_test_user(args)
            print(f"{'passed' if status == 0 else 'FAILED'} {what} as {TEST_USER} in "
                  f"{time.monotonic() - started:.1f}s")
            return status
        if args.scenario == "weston":
            desktop = WestonDesktop()
        else:
            desktop = WaylandDesktop(args.pointer_tool, args.decorations, args.timeout_scale)
        with desktop:
            try:
                SCENARIOS[args.scenario](desktop, args)
            except Failure:
                for log in ("sway", "weston", "dbus", "at-spi", "pointer"):
                    text = desktop.log_text(log).strip()
                    if text:
                        print(f"--- {log} log ---\n{text[-3000:]}", file=sys.stderr)
                raise
    except Failure as failure:
        print(f"FAILED {what}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {what} in {time.monotonic() - started:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
