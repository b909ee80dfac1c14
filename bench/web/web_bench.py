#!/usr/bin/python3
"""The web edition's size and its time to usable, in headless Chromium.

Size: every file of the site, raw and gzip-compressed (level 9), and what a
first visit fetches on a screen of device pixel ratio 1 and 2 (the page, the
core, the service worker's files and the pictures for that screen).
Time to usable: from the start of the navigation to the page's mark
"quenmar-usable" (the core loaded and the controls wired), cold (a new
browser profile: nothing cached, no service worker) and warm (the same page
opened again, from the service worker's cache).

Usage: web_bench.py --site DIR [--runs N]"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

from browsers import Chromium  # noqa: E402
from site_server import SiteServer  # noqa: E402


def sizes(site, names):
    raw = packed = 0
    for name in names:
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        raw += len(data)
        packed += len(gzip.compress(data, compresslevel=9, mtime=0))
    return raw, packed


def usable_ms(browser):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        mark = browser.run("(performance.getEntriesByName('quenmar-usable')[0] || {}).startTime")
        if mark is not None:
            return mark
        time.sleep(0.01)
    raise RuntimeError("the page never became usable")


def first_visit(site, ratio):
    """The files a first visit fetches, the service worker's included."""
    server = SiteServer(site)
    browser = Chromium()
    try:
        browser.cdp("Emulation.setDeviceMetricsOverride",
                    {"width": 800, "height": 600, "deviceScaleFactor": ratio, "mobile": False})
        browser.open(server.url)
        usable_ms(browser)
        # The worker's cache is full once every file it keeps has come.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not browser.run(
                "navigator.serviceWorker.controller !== null && caches.keys().then((n) => n.length === 1)"):
            time.sleep(0.05)
        time.sleep(1)
        names = {request.path.split("?")[0].lstrip("/") or "index.html" for request in server.requests}
        return sorted(names)
    finally:
        browser.quit()
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()

    files = sorted(os.listdir(options.site))
    print("file raw gzip")
    for name in files:
        raw, packed = sizes(options.site, [name])
        print(f"  {name} {raw} {packed}")
    raw, packed = sizes(options.site, files)
    print(f"whole site: {raw} bytes raw, {packed} gzip")
    for ratio in (1, 2):
        names = first_visit(options.site, ratio)
        raw, packed = sizes(options.site, names)
        print(f"first visit at device pixel ratio {ratio}: {raw} bytes raw, {packed} gzip ({len(names)} files)")

    cold, warm = [], []
    for _ in range(options.runs):
        server = SiteServer(options.site)
        browser = Chromium()
        try:
            browser.open(server.url)
            cold.append(usable_ms(browser))
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not browser.run("navigator.serviceWorker.controller !== null"):
                time.sleep(0.05)
            time.sleep(0.5)
            browser.open(server.url)
            warm.append(usable_ms(browser))
        finally:
            browser.quit()
            server.stop()
    print(f"usable after a cold navigation: median {statistics.median(cold):.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in cold)})")
    print(f"usable after a warm navigation: median {statistics.median(warm):.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in warm)})")


if __name__ == "__main__":
    main()
