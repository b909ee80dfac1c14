#!/usr/bin/python3
"""Runs one end-to-end scenario of the real program with one driver.

  run.py --driver x11 --binary PATH --scenario session
  run.py --driver x11 --root DIR --binary /usr/bin/quenmar ...   the program installed in a root
  run.py --driver wayland-server|wayland-client|weston --binary PATH --pointer-tool PATH ...
  run.py --driver wine --exe Quenmar.exe --prefix DIR ...
  run.py --driver chromium|firefox --site build-web/site [--tools DIR] ...   the web page

Exits 0 when every step the driver can take passed (the steps it cannot take
are listed), 1 when a step failed or the run could not start.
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
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import scenario  # noqa: E402
from accessibility import AccessibilityReader  # noqa: E402
from desktop import Sway, Weston, WaylandInput, XInput, Xvfb  # noqa: E402
from driver import DesktopDriver  # noqa: E402
from harness import Failure, Scratch  # noqa: E402

BASE_TIMEOUT = 20  # seconds for every wait on the program


def x11(args, scratch):
    display = Xvfb(scratch)
    if args.root:
        # The installed program inside a root, on this machine's X server and
        # buses (the root sees this machine's /tmp).
        command = lambda arguments: ["chroot", args.root, args.binary, *arguments]  # noqa: E731
    else:
        command = lambda arguments: [args.binary, *arguments]  # noqa: E731
    return DesktopDriver("clean-system" if args.root else "x11", display, XInput, AccessibilityReader, command,
                         BASE_TIMEOUT * args.slowness, screenshots=args.screenshots)


def wayland(decorations):
    def make(args, scratch):
        display = Sway(scratch, decorations)
        return DesktopDriver(f"wayland-{decorations}", display,
                             lambda display: WaylandInput(display, args.pointer_tool, args.slowness),
                             AccessibilityReader, lambda arguments: [args.binary, *arguments],
                             BASE_TIMEOUT * args.slowness, screenshots=args.screenshots, picture_prefix="wayland-")
    return make


def weston(args, scratch):
    return DesktopDriver("weston", Weston(scratch), None, AccessibilityReader,
                         lambda arguments: [args.binary, *arguments], BASE_TIMEOUT * args.slowness)


def wine(args, scratch):
    import wine as wine_parts
    display = Xvfb(scratch)
    # Wine starts slowly; its Qt picks its own platform.
    return DesktopDriver("wine", display, XInput, wine_parts.ClipboardReader, wine_parts.wine_command(args.exe),
                         30 * args.slowness, env=dict(wine_parts.wine_env(args.prefix), QT_QPA_PLATFORM="windows"),
                         screenshots=args.screenshots, picture_prefix="windows-", after_stop=wine_parts.stop_wine)


def browser(name):
    def make(args, scratch):
        from browser import BrowserDriver
        return BrowserDriver(name, args.site, args.tools, BASE_TIMEOUT * args.slowness, screenshots=args.screenshots)
    return make


DRIVERS = {
    "x11": x11,
    "wayland-server": wayland("server"),
    "wayland-client": wayland("client"),
    "weston": weston,
    "wine": wine,
    "chromium": browser("chromium"),
    "firefox": browser("firefox"),
}
# Sway refuses to run as root: these drivers run as an unprivileged user.
UNPRIVILEGED = {"wayland-server", "wayland-client", "weston"}


def run(args, log=print):
    scratch = Scratch()
    driver = None
    try:
        driver = DRIVERS[args.driver](args, scratch)
        skipped = scenario.run(scenario.SCENARIOS[args.scenario], driver, log)
    except Failure:
        for name, text in scratch.logs().items():
            if text.strip():
                print(f"--- {name} log ---\n{text.strip()[-3000:]}", file=sys.stderr)
        if driver and driver.output().strip():
            print(f"--- program output ---\n{driver.output().strip()[-3000:]}", file=sys.stderr)
        raise
    finally:
        scratch.close()
    return skipped


def run_unprivileged(args):
    """Runs this script again as the system's unprivileged user "nobody", on
    copies it can read, so that no user is added to the machine for the
    run; copies the screenshots back."""
    user = pwd.getpwnam("nobody")
    uid, gid = user.pw_uid, user.pw_gid
    work = tempfile.mkdtemp(prefix="quenmar-e2e-user-")
    try:
        os.chmod(work, 0o755)
        for name in os.listdir(HERE):
            if name.endswith(".py"):
                shutil.copy(os.path.join(HERE, name), work)
        tools = {}
        for option in ("binary", "pointer_tool"):
            path = getattr(args, option)
            if path:
                tools[option] = shutil.copy(path, os.path.join(work, os.path.basename(path)))
                os.chmod(tools[option], 0o755)
        shots = os.path.join(work, "screenshots")
        os.mkdir(shots)
        os.chown(shots, uid, gid)
        environment = ["PATH=" + os.environ.get("PATH", ""), "HOME=" + shots]
        environment += sanitizer_options(work)
        command = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--", "/usr/bin/env", "-i",
                   *environment, "/usr/bin/python3", os.path.join(work, "run.py"), "--driver", args.driver,
                   "--scenario", args.scenario, "--binary", tools["binary"], "--slowness", str(args.slowness),
                   "--screenshots", shots]
        if "pointer_tool" in tools:
            command += ["--pointer-tool", tools["pointer_tool"]]
        status = subprocess.run(command).returncode
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
            for name in os.listdir(shots):
                shutil.copyfile(os.path.join(shots, name), os.path.join(args.screenshots, name))
        return status
    finally:
        shutil.rmtree(work, ignore_errors=True)


def sanitizer_options(work):
    """The sanitizers' settings for a sanitized program, with their
    suppressions files copied to where the unprivileged user can read them."""
    passed = []
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name not in os.environ:
            continue
        options = []
        for option in os.environ[name].split(":"):
            key, equals, value = option.partition("=")
            if key == "suppressions" and value:
                value = shutil.copy(value, os.path.join(work, f"{name.lower()}.supp"))
                os.chmod(value, 0o644)
            options.append(f"{key}={value}" if equals else key)
        passed.append(f"{name}={':'.join(options)}")
    return passed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True, choices=sorted(DRIVERS))
    parser.add_argument("--scenario", required=True, choices=sorted(scenario.SCENARIOS))
    parser.add_argument("--binary", help="the program (x11, Wayland and weston drivers)")
    parser.add_argument("--root", help="x11: start the program installed in this root")
    parser.add_argument("--pointer-tool", help="the wayland_pointer program (Wayland drivers)")
    parser.add_argument("--exe", help="Quenmar.exe (wine)")
    parser.add_argument("--prefix", help="the Wine prefix to run in (wine)")
    parser.add_argument("--site", help="the built web site (chromium, firefox)")
    parser.add_argument("--tools", help="the folder with node_modules of the web test tools (firefox)")
    parser.add_argument("--screenshots", help="folder for the pictures the documentation shows")
    parser.add_argument("--slowness", type=float, default=1.0,
                        help="multiplies every wait and slows the typing, for sanitized builds")
    args = parser.parse_args()
    needed = {"wine": ("exe", "prefix"), "chromium": ("site",), "firefox": ("site", "tools")}.get(args.driver,
                                                                                             ("binary",))
    if args.driver.startswith("wayland"):
        needed += ("pointer_tool",)
    for option in needed:
        if not getattr(args, option):
            parser.error(f"--{option.replace('_', '-')} is needed for the {args.driver} driver")

    started = time.monotonic()
    what = f"{args.scenario} on {args.driver}"
    if args.driver in UNPRIVILEGED and os.geteuid() == 0:
        status = run_unprivileged(args)
        print(f"{'passed' if status == 0 else 'FAILED'} {what} (unprivileged) in {time.monotonic() - started:.1f}s")
        return status
    try:
        skipped = run(args)
    except Failure as failure:
        print(f"FAILED {what}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {what} in {time.monotonic() - started:.1f}s"
          + (f"; skipped {len(skipped)} step(s) the driver cannot take" if skipped else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
