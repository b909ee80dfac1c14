#!/usr/bin/python3
"""How long Quenmar.exe takes under Wine to map its main window once the
splash's timer has fired, on a private Xvfb with a window manager (openbox)
running, and how large each executable is.

    main_window_delay.py --exe build-windows/Quenmar.exe [--exe OTHER.exe] [--runs 15]

Each run starts the program in a fresh Wine server and follows its X windows:
the splash is mapped, 4 s later the timer hides it and shows the main window.
The timer's first effect on the X server is the splash's UnmapNotify (Wine
unmaps before anything else it does for the hide); the delay is from there to
the main window's MapNotify. Events are read as they come (no polling) on a
connection that selects StructureNotify on every window Wine creates, so a
window manager's reparenting does not hide them. With several executables the
runs alternate between them. A benchmark, not a test: nothing here is run by
ctest.

Without a window manager Wine waits up to 2 s for every hide to be confirmed,
which no real desktop does; hence openbox (Debian's `openbox`).
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

from desktop import Xvfb  # noqa: E402
from harness import Failure, Scratch, check, require_tools, wait_until  # noqa: E402
from layout import MAIN_CONTENT, SPLASH_DELAY, SPLASH_SIZE  # noqa: E402
from wine import create_prefix, wine_env  # noqa: E402

RUN_TIMEOUT = SPLASH_DELAY + 30  # the first start of a new Wine server is slow


def start_window_manager(scratch, display):
    """openbox on the display, and the moment it has taken the screen
    (its _NET_SUPPORTING_WM_CHECK on the root window)."""
    from Xlib import X, display as xdisplay
    require_tools("openbox")
    scratch.start("openbox", ["openbox", "--sm-disable"], display.env)
    connection = xdisplay.Display(display.display)
    try:
        check_atom = connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_until(lambda: connection.screen().root.get_full_property(check_atom, X.AnyPropertyType), 20,
                   "openbox to manage the screen")
    finally:
        connection.close()


class WindowWatcher:
    """The Map and Unmap events of every window made on the display, with the
    moment each was read."""

    def __init__(self, display_name):
        from Xlib import X, display as xdisplay
        self.X = X
        self.connection = xdisplay.Display(display_name)
        self.root = self.connection.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.connection.sync()

    def close(self):
        self.connection.close()

    def _describe(self, window):
        """(WM_CLASS, width, height) of a window, or None when it is gone."""
        from Xlib.error import BadDrawable, BadWindow
        try:
            names = window.get_wm_class() or ()
            geometry = window.get_geometry()
        except (BadWindow, BadDrawable):
            return None
        return tuple(name.lower() for name in names), geometry.width, geometry.height

    def events(self, deadline):
        """Yields (moment, "map" or "unmap", wm_class, width, height) until
        the deadline."""
        from Xlib.error import CatchError
        X = self.X
        while True:
            if not self.connection.pending_events():
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                select.select([self.connection.fileno()], [], [], left)
                if not self.connection.pending_events():
                    continue
            event = self.connection.next_event()
            moment = time.monotonic()
            if event.type == X.CreateNotify:
                # The window's own Map and Unmap, wherever the window manager
                # puts it. A window gone again by then is of no interest.
                event.window.change_attributes(event_mask=X.StructureNotifyMask, onerror=CatchError())
                self.connection.flush()
            elif event.type in (X.MapNotify, X.UnmapNotify) and event.event == event.window:
                described = self._describe(event.window)
                if described:
                    yield (moment, "map" if event.type == X.MapNotify else "unmap", *described)


def one_run(display, prefix, exe, scratch, label, trace=False):
    """(delay from the splash's unmap to the main window's map, splash shown
    for) in ms."""
    env = dict(display.env, **wine_env(prefix))
    watcher = WindowWatcher(display.display)
    program = None
    try:
        program = scratch.start(f"wine-{label}", ["wine", exe], env, stdout=subprocess.DEVNULL)
        splash_map = splash_unmap = main_map = None
        started = time.monotonic()
        for moment, kind, names, width, height in watcher.events(started + RUN_TIMEOUT):
            if trace:
                print(f"    {(moment - started) * 1000:9.1f} ms {kind:5} {width}x{height} {'.'.join(names)}")
            if "quenmar.exe" not in names:
                continue
            if kind == "map" and (width, height) == SPLASH_SIZE and splash_map is None:
                splash_map = moment
            elif kind == "unmap" and (width, height) == SPLASH_SIZE and splash_map is not None:
                splash_unmap = splash_unmap or moment
            elif kind == "map" and width == MAIN_CONTENT[0] and height > MAIN_CONTENT[1] and splash_unmap:
                main_map = moment
                break
        check(splash_map is not None, f"{label}: the splash was never mapped")
        check(splash_unmap is not None, f"{label}: the splash was never unmapped")
        check(main_map is not None, f"{label}: the main window was never mapped after the splash")
        return (main_map - splash_unmap) * 1000, (splash_unmap - splash_map) * 1000
    finally:
        watcher.close()
        subprocess.run(["wineserver", "--kill"], env=env, capture_output=True, timeout=60)
        if program is not None:
            try:
                program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()


def summary(values):
    ordered = sorted(values)
    quartiles = statistics.quantiles(ordered, n=4) if len(ordered) > 1 else [ordered[0]] * 3
    return (f"median {statistics.median(ordered):.1f} ms, quartiles {quartiles[0]:.1f} to {quartiles[2]:.1f}, "
            f"range {ordered[0]:.1f} to {ordered[-1]:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", action="append", required=True, help="an executable; give several to compare")
    parser.add_argument("--runs", type=int, default=15, help="runs of each executable")
    parser.add_argument("--prefix", help="a Wine prefix to reuse (made by tests/e2e/wine.py --create-prefix)")
    parser.add_argument("--trace", action="store_true", help="print every window's map and unmap")
    args = parser.parse_args()
    check(args.runs >= 1, "--runs must be at least 1")
    require_tools("wine", "wineserver", "Xvfb")
    exes = [os.path.abspath(exe) for exe in args.exe]
    for exe in exes:
        check(os.path.isfile(exe), f"no such executable: {exe}")
    labels = [f"{index + 1}" for index in range(len(exes))]

    for label, exe in zip(labels, exes):
        print(f"[{label}] {exe}: {os.path.getsize(exe):,} bytes")

    scratch = Scratch(prefix="quenmar-bench-wine-")
    try:
        display = Xvfb(scratch)
        prefix = args.prefix or scratch.path("wineprefix")
        if not args.prefix:
            print("making a Wine prefix ...", flush=True)
            create_prefix(display, prefix)
        start_window_manager(scratch, display)
        print("load average at the start: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
        delays = {label: [] for label in labels}
        missed = {label: 0 for label in labels}
        for run in range(args.runs):
            # Alternate which executable goes first.
            order = list(zip(labels, exes))
            if run % 2:
                order.reverse()
            for label, exe in order:
                try:
                    delay, splash = one_run(display, prefix, exe, scratch, label, args.trace)
                except Failure as failure:
                    # Counted and reported, never left out quietly.
                    missed[label] += 1
                    print(f"run {run + 1} [{label}]: MISSED: {failure}", flush=True)
                    continue
                delays[label].append(delay)
                print(f"run {run + 1} [{label}]: main window mapped {delay:.1f} ms after the splash's unmap "
                      f"(splash shown {splash:.0f} ms)", flush=True)
        print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())
        print()
        for label, exe in zip(labels, exes):
            counted = f"{len(delays[label])} runs" + (f" ({missed[label]} missed)" if missed[label] else "")
            print(f"[{label}] {os.path.basename(exe)}, {counted}: {summary(delays[label]) if delays[label] else '-'}")
            print(f"    each: {', '.join(f'{value:.1f}' for value in delays[label])}")
        if any(missed.values()):
            return 1
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        scratch.close()  # and with it a prefix made here
    return 0


if __name__ == "__main__":
    sys.exit(main())
