#!/usr/bin/python3
"""Quenmar.exe as a Windows user meets it, run under Wine on a private Xvfb.

Input goes in as real X events (XTEST through xdotool); results come back
through the clipboard (Ctrl+C, Edit > Copy's shortcut), the X window list and
screenshots, since Wine offers no accessibility bus.

Usage: wine_quenmar.py --exe PATH --prefix DIR --scenario NAME [--screenshots DIR]
       wine_quenmar.py --prefix DIR --create-prefix
Exits 0 on success and 1 on failure.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from desktop import Desktop, Failure, Skip, check, wait_until  # noqa: E402
from e2e_quenmar import (BACKGROUND_POINT, MAIN_CONTENT, RANGE_MESSAGE, SPLASH_DELAY,  # noqa: E402
                         Quenmar as NativeQuenmar)

TIMEOUT = 30  # seconds for every wait on the program; Wine starts slowly


def wine_env(desktop, prefix):
    env = dict(desktop.env)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        # No prompt to install Wine's .NET or HTML engines into the prefix.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    return env


def run_wine(env, *args, timeout=120):
    result = subprocess.run(["wine", *args], env=env, capture_output=True, text=True, timeout=timeout)
    return result


def create_prefix(desktop, prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    env = wine_env(desktop, prefix)
    subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=300, check=True)
    # Wine names its dialog font for the user-interface texts, which a
    # program enumerating the installed families does not find; the
    # program would fall back to a serif face. A Windows installation names
    # a real sans-serif family there.
    for key, weight in (("MessageFont", 400), ("MenuFont", 400), ("StatusFont", 400), ("IconFont", 400),
                        ("CaptionFont", 700), ("SmCaptionFont", 400)):
        added = run_wine(env, "reg", "add", r"HKCU\Control Panel\Desktop\WindowMetrics", "/v", key,
                         "/t", "REG_BINARY", "/d", logfont(UI_FONT, weight).hex().upper(), "/f")
        check(added.returncode == 0, f"could not set the {key}: {added.stderr}")
    subprocess.run(["wineserver", "--wait"], env=env, timeout=300, check=True)
    check(os.path.isdir(os.path.join(prefix, "drive_c", "windows")), f"no Wine prefix was made in {prefix}")


UI_FONT = "Liberation Sans"  # metrically the same as Arial; from Debian's fonts-liberation


def logfont(face, weight):
    """A LOGFONTW of 8 points at 96 dpi, as the registry keeps the UI fonts."""
    name = face.encode("utf-16-le").ljust(64, b"\0")
    return struct.pack("<iiiii8B", -11, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0x22) + name


class Quenmar(NativeQuenmar):
    """Quenmar.exe started under Wine, its windows found on the X server as
    the native program's are; Wine gives them the program's process id."""

    def __init__(self, desktop, env, exe):
        # Wine's Qt picks its own platform; the X11 one named for the native
        # program does not exist in it.
        env = dict(env, QT_QPA_PLATFORM="windows")
        super().__init__(desktop, "wine", TIMEOUT / 20, (exe,), extra_env=env)
        self.env = env

    def stop(self):
        super().stop()
        subprocess.run(["wineserver", "--kill"], env=self.env, capture_output=True, timeout=60)

    def gray(self, window):
        """What a window shows, as (width, height, one byte of grey per pixel)."""
        grab = subprocess.run(["import", "-window", str(window), "-colorspace", "gray", "-depth", "8", "gray:-"],
                              env=self.env, capture_output=True, timeout=30)
        check(grab.returncode == 0, f"no picture of window {window}: {grab.stderr.decode(errors='replace')}")
        _, _, width, height = self.windows()[window]
        check(len(grab.stdout) == width * height, "the picture does not match the window's size")
        return width, height, grab.stdout

    def choose_menu(self, title, item):
        """Opens a menu by clicking its title and clicks one of its items.
        The places are read off the screen: titles are the runs of text along
        the menu bar, left to right; items are the lines of text in the menu
        that opens, top to bottom. `item` counts those lines (-1: the last)."""
        width, height, pixels = self.gray(self.main_id)
        bar = height - MAIN_CONTENT[1]
        columns = [any(pixels[row * width + column] < 96 for row in range(bar)) for column in range(width)]
        titles = runs(columns, gap=6)
        check(len(titles) >= 2, f"menu titles along the bar: {titles}")
        left, right = titles[MENU_TITLES.index(title)]
        x, y, _, _ = self.windows()[self.main_id]
        before = set(self.windows())
        self.desktop.click(x + (left + right) // 2, y + bar // 2)
        menu = wait_until(lambda: next(iter(set(self.windows()) - before), None), TIMEOUT, f"the {title} menu")
        time.sleep(0.3)  # let it paint
        width, height, pixels = self.gray(menu)
        rows = [sum(pixels[row * width + column] < 96 for column in range(width)) >= 2 for row in range(height)]
        lines = [line for line in runs(rows, gap=2) if line[1] - line[0] >= 4]
        check(lines, f"no lines of text in the {title} menu")
        top, bottom = lines[item]
        mx, my, _, _ = self.windows()[menu]
        self.desktop.click(mx + width // 3, my + (top + bottom) // 2)

    def clipboard(self):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def field(self, name):
        """A field's text as Edit > Copy gives it: a click into the field, a
        triple click to select all of it, then Ctrl+C. An empty field copies
        nothing, so the marker put on the clipboard first stays."""
        marker = f"<unread {time.monotonic_ns()}>"
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker, env=self.env, text=True,
                       timeout=10, check=True)
        self.desktop.xdotool("mousemove", "--sync", *self.centre(name))
        self.desktop.xdotool("click", "--repeat", 3, "--delay", 60, 1)
        self.desktop.key("ctrl+c")
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            text = self.clipboard()
            if text is not None and text != marker:
                return text
            time.sleep(0.1)
        return ""

    def fields(self):
        return self.field("rEdit"), self.field("zEdit")

    def wait_fields(self, r, z, what):
        wait_until(lambda: self.fields() == (r, z), TIMEOUT, f"{what}: r {r!r} and z {z!r}, "
                   f"showing {self.fields()}")

    def type_into(self, name, text):
        self.click_control(name)
        self.desktop.key("End")
        self.desktop.type_text(text)

    def screenshot(self, window, directory, name):
        if directory:
            os.makedirs(directory, exist_ok=True)
            self.desktop.screenshot(window, os.path.join(directory, name))


MENU_TITLES = ["File", "Edit"]
QUIT, ABOUT = 0, -1  # File's first line of text; Edit's last


def runs(flags, gap):
    """(first, last) of each run of true flags, runs closer than `gap` joined."""
    found = []
    for index, flag in enumerate(flags):
        if not flag:
            continue
        if found and index - found[-1][1] <= gap:
            found[-1] = (found[-1][0], index)
        else:
            found.append((index, index))
    return found


def start(desktop, args, exe=None):
    return Quenmar(desktop, wine_env(desktop, args.prefix), exe or args.exe)


def expect_exit_zero(app, how):
    status = app.wait_exit(TIMEOUT)
    check(status == 0, f"{how} ended Quenmar.exe with status {status}:\n{app.output()}")


def splash_then_main(app):
    """The splash alone, then after its four seconds the main window."""
    splash = wait_until(app.splash_window, TIMEOUT, "the splash window")
    check(app.main_window() is None, f"only the splash is on screen: {app.windows()}")
    app.wait_for_main_window()
    wait_until(lambda: app.splash_window() is None, TIMEOUT, "the splash to be hidden")
    return splash


def start_and_quit(desktop, args, exe, what):
    """Starts a copy of the program, sees its splash and main window, and
    quits it with Ctrl+Q."""
    app = start(desktop, args, exe)
    try:
        splash_then_main(app)
        desktop.key("ctrl+q")
        expect_exit_zero(app, f"Ctrl+Q in {what}")
    finally:
        app.stop()


def scenario_session(desktop, args):
    app = start(desktop, args)
    try:
        splash = wait_until(app.splash_window, TIMEOUT, "the splash window")
        shown = time.monotonic()
        check(app.main_window() is None, f"only the splash is on screen: {app.windows()}")
        app.screenshot(splash, args.screenshots, "windows-splash.png")
        app.wait_for_main_window()
        elapsed = time.monotonic() - shown
        check(elapsed >= SPLASH_DELAY - 0.5, f"the main window came {elapsed:.2f}s after the splash, before "
              "the splash timer could fire")
        wait_until(lambda: app.splash_window() is None, TIMEOUT, "the splash to be hidden")
        check(app.fields() == ("", ""), f"both fields start empty: {app.fields()}")

        # r -> z with the mouse on Calculate.
        app.type_into("rEdit", "0.5")
        app.click_control("CalcBtn")
        app.wait_fields("+.500000", "+0.549306", "Calculate from r")
        app.screenshot(app.main_id, args.screenshots, "windows-main-window.png")

        # A refused letter changes nothing; an accepted digit empties z.
        app.type_into("rEdit", "a")
        app.wait_fields("+.500000", "+0.549306", "after a refused letter")
        app.type_into("rEdit", "5")
        app.wait_fields("+.5000005", "", "a digit typed after a conversion")

        # Clear, then z -> r with a negative z; the z text stays as typed.
        app.click_control("ClearBtn")
        app.wait_fields("", "", "Clear")
        app.type_into("zEdit", "-1")
        app.click_control("CalcBtn")
        app.wait_fields("-.761594", "-1", "Calculate from z")

        # Out of range: the modal message comes up as a window of its own and
        # a key dismisses it; what Calculate wrote stays.
        app.click_control("ClearBtn")
        app.wait_fields("", "", "Clear before an out-of-range value")
        before = set(app.windows())
        app.type_into("rEdit", "1.5")
        app.click_control("CalcBtn")
        message = wait_until(lambda: set(app.windows()) - before, TIMEOUT, "the range message")
        check(len(message) == 1, f"the message is one new window: {message}")
        box = next(iter(message))
        app.screenshot(box, args.screenshots, "windows-range-message.png")
        # A Windows message box copies its title and text with Ctrl+C.
        desktop.key("ctrl+c")
        wait_until(lambda: RANGE_MESSAGE in (app.clipboard() or ""), TIMEOUT,
                   f"the range message's text on the clipboard (found {app.clipboard()!r})")
        desktop.key("Return")
        wait_until(lambda: not set(app.windows()) - before, TIMEOUT, "Return to dismiss the range message")
        app.wait_fields("+.000000", "", "the fields after the range message")

        # About from the Edit menu shows the splash again; a click into the
        # main window hides it.
        desktop.click(*app.at(*BACKGROUND_POINT))
        app.choose_menu("Edit", ABOUT)
        wait_until(lambda: app.splash_window() == splash, TIMEOUT, "About to show the same splash window")
        desktop.click(*app.at(*BACKGROUND_POINT))
        wait_until(lambda: app.splash_window() is None, TIMEOUT, "a click into the main window to hide About")

        desktop.key("ctrl+q")
        expect_exit_zero(app, "Ctrl+Q")
    finally:
        app.stop()


def scenario_file_quit(desktop, args):
    app = start(desktop, args)
    try:
        splash_then_main(app)
        app.choose_menu("File", QUIT)
        expect_exit_zero(app, "File > Quit")
    finally:
        app.stop()


def scenario_close_request(desktop, args):
    app = start(desktop, args)
    try:
        splash_then_main(app)
        send_close_request(desktop, app.main_id)
        expect_exit_zero(app, "the close request")
    finally:
        app.stop()


def send_close_request(desktop, window):
    """Sends the window the WM_DELETE_WINDOW message a window manager sends
    when the user closes it; Xvfb runs no window manager."""
    from Xlib import X, display
    from Xlib.protocol import event
    connection = display.Display(desktop.display)
    try:
        target = connection.create_resource_object("window", window)
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        check(delete in (target.get_wm_protocols() or []), "the window does not take WM_DELETE_WINDOW")
        message = event.ClientMessage(window=target, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        connection.flush()
    finally:
        connection.close()


def drive_c(prefix):
    return os.path.join(prefix, "drive_c")


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def registry_has(env, key):
    return run_wine(env, "reg", "query", key).returncode == 0


def scenario_installer(desktop, args):
    env = wine_env(desktop, args.prefix)
    program_files = os.path.join(drive_c(args.prefix), "Program Files", "Quenmar")
    shortcut = os.path.join(drive_c(args.prefix), "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                            "Quenmar", "Quenmar.lnk")
    uninstall_key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenmar"
    maker_key = "HKLM\\Software\\" + args.company
    check(not os.path.exists(program_files), "Quenmar is already installed in the test prefix")
    before = files_under(drive_c(args.prefix))

    installed = run_wine(env, args.installer, "/S")
    subprocess.run(["wineserver", "--wait"], env=env, timeout=120)
    check(installed.returncode == 0, f"the silent install failed: {installed.returncode} {installed.stderr}")
    exe = os.path.join(program_files, "Quenmar.exe")
    check(os.path.isfile(exe), f"no {exe} after the install: {sorted(files_under(drive_c(args.prefix)) - before)}")
    check(os.path.isfile(os.path.join(program_files, "Uninstall.exe")), "no uninstaller beside the program")
    check(os.path.isfile(shortcut), "no Start-menu shortcut")
    query = run_wine(env, "reg", "query", uninstall_key)
    for value in ("DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion"):
        check(value in query.stdout, f"the uninstaller's registration lacks {value}:\n{query.stdout}")

    start_and_quit(desktop, args, exe, "the installed program")

    removed = run_wine(env, os.path.join(program_files, "Uninstall.exe"), "/S")
    subprocess.run(["wineserver", "--wait"], env=env, timeout=120)
    check(removed.returncode == 0, f"the silent uninstall failed: {removed.returncode} {removed.stderr}")
    wait_until(lambda: not os.path.exists(program_files), TIMEOUT, "the uninstaller to remove the program folder")
    left = sorted(path for path in files_under(drive_c(args.prefix)) - before
                  if "quenmar" in path.lower() or path.startswith("Program Files"))
    check(not left, f"files left after the uninstall: {left}")
    check(not registry_has(env, uninstall_key), "the uninstaller's registration is still there")
    check(not registry_has(env, maker_key), f"the registry key {maker_key} is still there")


def scenario_portable(desktop, args):
    import zipfile
    with zipfile.ZipFile(args.archive) as archive:
        names = archive.namelist()
        check(names == ["Quenmar.exe"], f"the archive holds the program alone: {names}")
        folder = desktop.path("portable")
        archive.extractall(folder)
    start_and_quit(desktop, args, os.path.join(folder, "Quenmar.exe"), "the portable program")


SCENARIOS = {
    "session": scenario_session,
    "close_request": scenario_close_request,
    "file_quit": scenario_file_quit,
    "installer": scenario_installer,
    "portable": scenario_portable,
}


def save_screen(desktop, path):
    """The whole screen as the failure left it, for the log reader."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["import", "-window", "root", path], env=desktop.env, capture_output=True, timeout=30)
    print(f"screen saved in {path}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--prefix", required=True, help="the Wine prefix to run in")
    parser.add_argument("--create-prefix", action="store_true", help="make a new Wine prefix and stop")
    parser.add_argument("--exe")
    parser.add_argument("--scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--installer")
    parser.add_argument("--archive")
    parser.add_argument("--company")
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    if not args.create_prefix and not args.scenario:
        parser.error("give --scenario or --create-prefix")

    started = time.monotonic()
    try:
        with Desktop() as desktop:
            if args.create_prefix:
                create_prefix(desktop, args.prefix)
            else:
                try:
                    SCENARIOS[args.scenario](desktop, args)
                except Failure:
                    if args.screenshots:
                        save_screen(desktop, os.path.join(args.screenshots, f"failed-{args.scenario}.png"))
                    raise
    except (Failure, Skip) as failure:
        print(f"FAILED {args.scenario or 'create-prefix'}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.scenario or 'create-prefix'} in {time.monotonic() - started:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
