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

The statistics view: its files, what opening it adds to the converter's first
visit, what Boost.Math takes of its core (--named: the core built with its
functions' names), and its time to usable (the mark
"quenmar-statistics-usable": the form built and the address's result shown),
cold, warm and on the throttled phone.

Usage: web_bench.py --site DIR [--runs N] [--named WASM]"""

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
# The statistics view, opened with a result in its address.
STATISTICS = "statistics.html#test?R=0.5&N=50"
STATISTICS_MARK = "quenmar-statistics-usable"
VIEW_FILES = ("statistics.html", "statistics.js", "statistics.css", "quenmar-statistics.js", "quenmar-statistics.wasm")


def gzip_size(site, name, cache={}):
    if name not in cache:
        with open(os.path.join(site, name), "rb") as file:
            cache[name] = len(gzip.compress(file.read(), compresslevel=9, mtime=0))
    return cache[name]


def file_of(path):
    name = path.split("?")[0].lstrip("/")
    return name or "index.html"


def usable_ms(browser, mark_name="quenmar-usable"):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        mark = browser.run(f"(performance.getEntriesByName('{mark_name}')[0] || {{}}).startTime")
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


def leb(data, at):
    """An unsigned LEB128 number of a WebAssembly file and where it ends."""
    value, shift = 0, 0
    while True:
        byte = data[at]
        value |= (byte & 0x7F) << shift
        at += 1
        shift += 7
        if byte < 0x80:
            return value, at


def to_leb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def sections(data):
    """(id, start of the payload, end) of each section."""
    at = 8
    while at < len(data):
        kind = data[at]
        size, start = leb(data, at + 1)
        yield kind, start, start + size
        at = start + size


def boost_share(named):
    """What Boost.Math's own functions take of the statistics core, read from
    a build of it that keeps its functions' names: (functions, code bytes,
    the core's gzip size, its gzip size with those functions' code gone).
    Boost's code that was inlined into the core's own functions is not
    counted, so this is the least Boost contributes."""
    with open(named, "rb") as file:
        data = file.read()
    imported, names, bodies, code = 0, {}, [], None
    for kind, start, end in sections(data):
        if kind == 2:  # imports: the functions among them come first
            count, at = leb(data, start)
            for _ in range(count):
                for _ in range(2):
                    length, at = leb(data, at)
                    at += length
                what = data[at]
                at += 1
                if what == 0:
                    imported += 1
                    _, at = leb(data, at)
                elif what == 1:
                    at += 1
                    flags, at = leb(data, at)
                    _, at = leb(data, at)
                    if flags & 1:
                        _, at = leb(data, at)
                elif what == 2:
                    flags, at = leb(data, at)
                    _, at = leb(data, at)
                    if flags & 1:
                        _, at = leb(data, at)
                else:
                    at += 2
        elif kind == 10:
            code = (start, end)
            count, at = leb(data, start)
            for _ in range(count):
                size, body = leb(data, at)
                bodies.append(data[body:body + size])
                at = body + size
        elif kind == 0:
            length, at = leb(data, start)
            if data[at:at + length] == b"name":
                at += length
                while at < end:
                    sub, at = data[at], at + 1
                    size, at = leb(data, at)
                    if sub == 1:
                        count, entry = leb(data, at)
                        for _ in range(count):
                            index, entry = leb(data, entry)
                            length, entry = leb(data, entry)
                            names[index] = data[entry:entry + length].decode("utf-8", "replace")
                            entry += length
                    at += size

    def rebuilt(keep):
        payload = bytearray(to_leb(len(bodies)))
        for index, body in enumerate(bodies):
            body = body if keep(index) else b"\x00\x00\x0b"  # no locals, unreachable, end
            payload += to_leb(len(body)) + body
        out = bytearray(data[:8])
        for kind, start, end in sections(data):
            if kind == 0:
                continue  # the names are not part of the site's core
            header = data[start - len(to_leb(end - start)) - 1:start]
            if (start, end) == code:
                out += bytes([10]) + to_leb(len(payload)) + payload
            else:
                out += header + data[start:end]
        return len(gzip.compress(bytes(out), compresslevel=9, mtime=0))

    boost = {index for index in range(len(bodies)) if "boost::" in names.get(imported + index, "")}
    return (len(boost), sum(len(bodies[index]) for index in boost), rebuilt(lambda index: True),
            rebuilt(lambda index: index not in boost))


def view_visit(site):
    """What opening the statistics view adds to a first visit of the
    converter, once its worker has taken over: (requests, raw bytes, gzip
    bytes), the view's files and the worker keeping them."""
    server = SiteServer(site)
    browser = Chromium()
    try:
        browser.open(server.url)
        usable_ms(browser)
        wait_for_worker(browser)
        time.sleep(1)
        before = len(server.requests)
        browser.open(server.url + STATISTICS)
        usable_ms(browser, STATISTICS_MARK)
        time.sleep(1)
        full = [request for request in server.requests[before:] if request.status == 200]
        return (len(full), sum(request.size for request in full),
                sum(gzip_size(site, file_of(request.path)) for request in full))
    finally:
        browser.quit()
        server.stop()


def first_paint_ms(browser):
    return browser.run("(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime")


def timed_visits(site, runs, page="", mark_name="quenmar-usable"):
    """Time to usable of `page` (the converter unless another is named):
    cold, warm, cold on the throttled phone, and the first paint there."""
    cold, warm, throttled, painted = [], [], [], []
    for _ in range(runs):
        server = SiteServer(site)
        browser = Chromium()
        try:
            browser.open(server.url + page)
            cold.append(usable_ms(browser, mark_name))
            wait_for_worker(browser)
            time.sleep(0.5)
            # Another document first: the same address with a fragment again
            # would only scroll to it.
            browser.open("about:blank")
            browser.open(server.url + page)
            warm.append(usable_ms(browser, mark_name))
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
            browser.open(server.url + page)
            throttled.append(usable_ms(browser, mark_name))
            painted.append(first_paint_ms(browser))
        finally:
            browser.quit()
            server.stop()
    return cold, warm, throttled, painted


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--named", help="the statistics core built with its functions' names")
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

    print(f"the statistics view's files: {sum(os.path.getsize(os.path.join(options.site, name)) for name in VIEW_FILES)}"
          f" bytes raw, {sum(gzip_size(options.site, name) for name in VIEW_FILES)} gzip")
    requests, raw, packed = view_visit(options.site)
    print(f"opening the statistics view after the converter's first visit: {raw} bytes raw, {packed} gzip "
          f"({requests} requests)")
    if options.named:
        functions, code, whole, without = boost_share(options.named)
        print(f"Boost.Math in the statistics core: {functions} functions of its own, {code} bytes of code; "
              f"the core is {whole} bytes gzip, {without} without them ({whole - without} gzip bytes are Boost's)")

    cold, warm, throttled, _ = timed_visits(options.site, options.runs, STATISTICS, STATISTICS_MARK)
    for name, times in (("statistics view usable, cold", cold), ("statistics view usable, warm", warm),
                        ("statistics view usable, cold, throttled phone", throttled)):
        print(f"{name}: median {statistics.median(times):.0f} ms (runs: {', '.join(f'{t:.0f}' for t in times)})")

    cold, warm, throttled, painted = timed_visits(options.site, options.runs)
    for name, times in (("usable after a cold navigation", cold), ("usable after a warm navigation", warm),
                        ("usable after a cold navigation on a throttled phone", throttled),
                        ("first paint on the throttled phone", painted)):
        print(f"{name}: median {statistics.median(times):.0f} ms (runs: {', '.join(f'{t:.0f}' for t in times)})")


if __name__ == "__main__":
    main()
