#!/usr/bin/python3
"""The Windows installer and the portable archive under Wine: each puts a
copy of Quenmar.exe somewhere, and that copy must come up and quit.

  release_checks.py installer --installer PATH --prefix DIR --company NAME
  release_checks.py portable --archive PATH --prefix DIR
Exits 0 on success and 1 on failure.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import run  # noqa: E402
from harness import Failure, check, wait_until  # noqa: E402
from wine import wine_env  # noqa: E402


def start_and_quit(prefix, exe):
    """The one runner, on the copy at `exe`."""
    run.run(argparse.Namespace(driver="wine", scenario="start_and_quit", exe=exe, prefix=prefix, screenshots=None,
                               slowness=1.0))


def wine(prefix, *args):
    env = dict(os.environ, **wine_env(prefix))
    result = subprocess.run(["wine", *args], env=env, capture_output=True, text=True, timeout=120)
    subprocess.run(["wineserver", "--wait"], env=env, timeout=120)
    return result


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def installer(args):
    drive_c = os.path.join(args.prefix, "drive_c")
    program_files = os.path.join(drive_c, "Program Files", "Quenmar")
    shortcut = os.path.join(drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Quenmar",
                            "Quenmar.lnk")
    uninstall_key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenmar"
    maker_key = "HKLM\\Software\\" + args.company
    check(not os.path.exists(program_files), "Quenmar is already installed in the test prefix")
    before = files_under(drive_c)

    installed = wine(args.prefix, args.installer, "/S")
    check(installed.returncode == 0, f"the silent install failed: {installed.returncode} {installed.stderr}")
    exe = os.path.join(program_files, "Quenmar.exe")
    check(os.path.isfile(exe), f"no {exe} after the install: {sorted(files_under(drive_c) - before)}")
    check(os.path.isfile(os.path.join(program_files, "Uninstall.exe")), "no uninstaller beside the program")
    check(os.path.isfile(shortcut), "no Start-menu shortcut")
    query = wine(args.prefix, "reg", "query", uninstall_key)
    for value in ("DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion"):
        check(value in query.stdout, f"the uninstaller's registration lacks {value}:\n{query.stdout}")

    start_and_quit(args.prefix, exe)

    removed = wine(args.prefix, os.path.join(program_files, "Uninstall.exe"), "/S")
    check(removed.returncode == 0, f"the silent uninstall failed: {removed.returncode} {removed.stderr}")
    wait_until(lambda: not os.path.exists(program_files), 30, "the uninstaller to remove the program folder")
    left = sorted(path for path in files_under(drive_c) - before
                  if "quenmar" in path.lower() or path.startswith("Program Files"))
    check(not left, f"files left after the uninstall: {left}")
    check(wine(args.prefix, "reg", "query", uninstall_key).returncode != 0,
          "the uninstaller's registration is still there")
    check(wine(args.prefix, "reg", "query", maker_key).returncode != 0, f"the registry key {maker_key} is still there")


def portable(args):
    with zipfile.ZipFile(args.archive) as archive:
        names = archive.namelist()
        check(names == ["Quenmar.exe"], f"the archive holds the program alone: {names}")
        folder = os.path.join(args.prefix, "drive_c", "portable")
        archive.extractall(folder)
    try:
        start_and_quit(args.prefix, os.path.join(folder, "Quenmar.exe"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=("installer", "portable"))
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--installer")
    parser.add_argument("--archive")
    parser.add_argument("--company")
    args = parser.parse_args()
    args.prefix = os.path.abspath(args.prefix)
    started = time.monotonic()
    try:
        {"installer": installer, "portable": portable}[args.check](args)
    except Failure as failure:
        print(f"FAILED {args.check}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.check} in {time.monotonic() - started:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
