#!/usr/bin/python3
"""The web edition's size and its time to usable, in headless Chromium.

Size: every file of the site, raw and gzip-compressed (level 9), and what a
first visit transfers on a screen of device pixel ratio 1 and 2: the page
alone (the server refuses the service worker, so none comes), and the page
with its service worker, until the worker has taken over with everything it
keeps. The bodies the server sent are counted, raw and as their files
gzip-compressed (what a host that compresses would send); an answer 304 sends
none. Three hosts, each sending Last-Modified: python3 -m http.server (no
Cache-Control, 304 for a file that has not changed), one that has the browser
check every file before its use (Cache-Control: no-cache) and answers 304,
and one that does so and answers every check in full.

Time to usable: from the start of the navigation to the page's mark
"quenmar-usable" (the core loaded, the controls wired and what was typed
before applied), cold (a new browser profile: nothing cached, no service
worker), warm (the same page opened again, from the service worker's cache),
and cold on a throttled phone (1.6 Mbit/s down, 750 kbit/s up, 150 ms round
trip, the processor four times slower, as a slow mobile network), where the
first paint (first-contentful-paint) is given too.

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

THROTTLED_NETWORK = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
                     "uploadThroughput": 750e3 / 8}
THROTTLED_CPU = 4


def gzip_size(site, name, cache={}):
    if name not in cache:
        with open(os.path.join(site, name), "rb") as file:
            cache[name] = len(gzip.compress(file.read(), compresslevel=9, mtime=0))
    return cache[name]


def file_of(path):
    name = path.split("?")[0].lstrip("/")
    return name or "index.html"


def usable_ms(browser):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        mark = browser.run("(performance.getEntriesByName('quenmar-usable')[0] || {}).startTime")
        if mark is not None:
            return mark
        time.sleep(0.01)
    raise RuntimeError("the page never became usable")


def wait_for_worker(browser):
    """Until a service worker controls the page and has everything it keeps
    (it takes over only then)."""
    deadline = time.monotonic() + 30
    while not browser.run("navigator.serviceWorker.controller !== null"):
        if time.monotonic() > deadline:
            raise RuntimeError("no service worker took over")
        time.sleep(0.05)


def first_visit(site, ratio, worker, host):
    """What a first visit transfers: (requests, answered 304, raw bytes, gzip bytes)."""
    server = SiteServer(site, **host)
    if not worker:
        server.refuse("sw.js")
    browser = Chromium()
    try:
        browser.viewport(800, 600, ratio)
        browser.open(server.url)
        usable_ms(browser)
        if worker:
            wait_for_worker(browser)
        # Anything still on its way (the icon, the manifest).
        time.sleep(1)
        sent = [request for request in server.requests if request.status in (200, 304)]
        full = [request for request in sent if request.status == 200]
        return (len(sent), len(sent) - len(full), sum(request.size for request in full),
                sum(gzip_size(site, file_of(request.path)) for request in full))
    finally:
        browser.quit()
        server.stop()


def first_paint_ms(browser):
    return browser.run("(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime")


def timed_visits(site, runs):
    cold, warm, throttled, painted = [], [], [], []
    for _ in range(runs):
        server = SiteServer(site)
        browser = Chromium()
        try:
            browser.open(server.url)
            cold.append(usable_ms(browser))
            wait_for_worker(browser)
            time.sleep(0.5)
            browser.open(server.url)
            warm.append(usable_ms(browser))
        finally:
            browser.quit()
            server.stop()
        server = SiteServer(site)
        browser = Chromium()
        try:
            browser.cdp("Network.enable")
            browser.cdp("Network.emulateNetworkConditions", THROTTLED_NETWORK)
            browser.cdp("Emulation.setCPUThrottlingRate", {"rate": THROTTLED_CPU})
            browser.viewport(360, 640, 2)
            browser.open(server.url)
            throttled.append(usable_ms(browser))
            painted.append(first_paint_ms(browser))
        finally:
            browser.quit()
            server.stop()
    return cold, warm, throttled, painted


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()

    files = sorted(os.listdir(options.site))
    print("file raw gzip")
    for name in files:
        print(f"  {name} {os.path.getsize(os.path.join(options.site, name))} {gzip_size(options.site, name)}")
    print(f"whole site: {sum(os.path.getsize(os.path.join(options.site, name)) for name in files)} bytes raw, "
          f"{sum(gzip_size(options.site, name) for name in files)} gzip")

    hosts = (("python3 -m http.server", {}), ("no-cache, 304", {"no_cache": True}),
             ("no-cache, in full", {"no_cache": True, "revalidate": False}))
    for name, host in hosts:
        for ratio in (1, 2):
            for worker in (False, True):
                requests, unchanged, raw, packed = first_visit(options.site, ratio, worker, host)
                what = "with the service worker" if worker else "the page alone"
                print(f"first visit, {name}, device pixel ratio {ratio}, {what}: {raw} bytes raw, "
                      f"{packed} gzip ({requests} requests, {unchanged} of them answered 304)")

    cold, warm, throttled, painted = timed_visits(options.site, options.runs)
    for name, times in (("usable after a cold navigation", cold), ("usable after a warm navigation", warm),
                        ("usable after a cold navigation on a throttled phone", throttled),
                        ("first paint on the throttled phone", painted)):
        print(f"{name}: median {statistics.median(times):.0f} ms (runs: {', '.join(f'{t:.0f}' for t in times)})")


if __name__ == "__main__":
    main()
