"""Quenmar.exe under Wine on a private Xvfb. Wine offers no accessibility
bus, so the program is read back as its user would: a field's text through
Edit > Copy's shortcut and the clipboard, the message box through its own
Ctrl+C, the description and the menus from pictures of the screen.

    wine.py --create-prefix DIR     makes the Wine prefix the runs share
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean

from harness import Scratch, check, require_tools, wait_until  # noqa: E402
from layout import CONTROLS, DESCRIPTION, MAIN_CONTENT, centre  # noqa: E402

UI_FONT = "Liberation Sans"  # metrically the same as Arial; from Debian's fonts-liberation
# Where the menus' entries are, counted in lines of text from the top (-1: the last).
MENU_TITLES = ["File", "Edit"]
MENU_LINES = {("File", "Quit"): 0, ("Edit", "About Quenmar"): -1}


def wine_env(prefix):
    return {
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        # No prompt to install Wine's .NET or HTML engines into the prefix.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    }


def logfont(face, weight):
    """A LOGFONTW of 8 points at 96 dpi, as the registry keeps the UI fonts."""
    name = face.encode("utf-16-le").ljust(64, b"\0")
    return struct.pack("<iiiii8B", -11, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0x22) + name


def create_prefix(display, prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    env = dict(display.env, **wine_env(prefix))
    subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=300, check=True)
    # Wine names its dialog font for the user-interface texts, which a
    # program enumerating the installed families does not find; the
    # program would fall back to a serif face. A Windows installation names
    # a real sans-serif family there.
    for key, weight in (("MessageFont", 400), ("MenuFont", 400), ("StatusFont", 400), ("IconFont", 400),
                        ("CaptionFont", 700), ("SmCaptionFont", 400)):
        added = subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop\WindowMetrics", "/v", key,
                                "/t", "REG_BINARY", "/d", logfont(UI_FONT, weight).hex().upper(), "/f"],
                               env=env, capture_output=True, text=True, timeout=120)
        check(added.returncode == 0, f"could not set the {key}: {added.stderr}")
    subprocess.run(["wineserver", "--wait"], env=env, timeout=300, check=True)
    check(os.path.isdir(os.path.join(prefix, "drive_c", "windows")), f"no Wine prefix was made in {prefix}")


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


class ClipboardReader:
    capabilities = set()

    def __init__(self, driver):
        require_tools("xclip", "wine", "wineserver")
        self.driver = driver

    def clipboard(self):
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.driver.env, capture_output=True,
                                text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def field(self, name):
        """A field's text as Edit > Copy gives it: a triple click selects all
        of it, then Ctrl+C. An empty field copies nothing, so the marker put
        on the clipboard first stays."""
        marker = f"<unread {time.monotonic_ns()}>"
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker, env=self.driver.env, text=True,
                       timeout=10, check=True)
        self.driver.input.click(*self.driver.at(*centre(CONTROLS[name])), count=3)
        self.driver.key("ctrl+c")
        # An empty field leaves the marker; the waits that read a field try
        # again, so a copy slower than this reads as a mismatch, not a pass.
        deadline = time.monotonic() + 0.6
        while time.monotonic() < deadline:
            text = self.clipboard()
            if text is not None and text != marker:
                return text
            time.sleep(0.1)
        return ""

    def description_shown(self):
        """Text in the description's place: dark pixels on the window's grey."""
        rows = self.driver.pixels("content", DESCRIPTION)
        return sum(1 for row in rows for pixel in row if max(pixel) < 96) > 50

    def _others(self):
        """Windows that are neither the main window nor the splash: an open
        menu or the message box."""
        windows = self.driver.windows()
        splash = self.driver.splash_window()
        return [window for window in windows if window not in (self.driver.main_id, splash)]

    def message(self):
        """The text of the message box, or None. A Windows message box copies
        its title, text and buttons with Ctrl+C, between lines of dashes; a
        box whose text is not on the clipboard yet reads as ""."""
        if not self._others():
            return None
        self.driver.key("ctrl+c")
        time.sleep(0.2)
        parts = [part.strip() for part in (self.clipboard() or "").replace("\r", "").split("-" * 27)]
        parts = [part for part in parts if part]
        return parts[1] if len(parts) >= 3 else ""

    def gray(self, window):
        """What a window shows, as (width, height, one byte of grey per pixel)."""
        grab = subprocess.run(["import", "-window", str(window), "-colorspace", "gray", "-depth", "8", "gray:-"],
                              env=self.driver.env, capture_output=True, timeout=30)
        check(grab.returncode == 0, f"no picture of window {window}: {grab.stderr.decode(errors='replace')}")
        _, _, width, height = self.driver.windows()[window]
        check(len(grab.stdout) == width * height, "the picture does not match the window's size")
        return width, height, grab.stdout

    def choose_menu(self, title, item):
        """Opens a menu by clicking its title and clicks one of its items.
        The places are read off the screen: titles are the runs of text along
        the menu bar, left to right; items are the lines of text in the menu
        that opens, top to bottom."""
        main = self.driver.main_id
        width, height, pixels = self.gray(main)
        bar = height - MAIN_CONTENT[1]
        columns = [any(pixels[row * width + column] < 96 for row in range(bar)) for column in range(width)]
        titles = runs(columns, gap=6)
        check(len(titles) >= 2, f"menu titles along the bar: {titles}")
        left, right = titles[MENU_TITLES.index(title)]
        x, y, _, _ = self.driver.windows()[main]
        before = set(self.driver.windows())
        self.driver.input.click(x + (left + right) // 2, y + bar // 2)
        menu = wait_until(lambda: next(iter(set(self.driver.windows()) - before), None), self.driver.timeout,
                          f"the {title} menu")
        time.sleep(0.3)  # let it paint
        width, height, pixels = self.gray(menu)
        rows = [sum(pixels[row * width + column] < 96 for column in range(width)) >= 2 for row in range(height)]
        lines = [line for line in runs(rows, gap=2) if line[1] - line[0] >= 4]
        check(lines, f"no lines of text in the {title} menu")
        top, bottom = lines[MENU_LINES[(title, item)]]
        mx, my, _, _ = self.driver.windows()[menu]
        self.driver.input.click(mx + width // 3, my + (top + bottom) // 2)


def wine_command(exe):
    return lambda arguments: ["wine", exe, *arguments]


def stop_wine(driver):
    subprocess.run(["wineserver", "--kill"], env=driver.env, capture_output=True, timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--create-prefix", required=True, metavar="DIR")
    args = parser.parse_args()
    from desktop import Xvfb
    scratch = Scratch()
    try:
        create_prefix(Xvfb(scratch), os.path.abspath(args.create_prefix))
    finally:
        scratch.close()
    print(f"made the Wine prefix {args.create_prefix}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
