"""A static server for the site on a free loopback port, as a static host
serves it (python3 -m http.server): each file with its Last-Modified date,
and 304 for a conditional request when the file has not changed since. It
records every request with its answer, so that checks can see what the page
asked for and what was sent. Like other hosts, it can also ask the browser
to check every file with it before each use (Cache-Control: no-cache), and
answer such checks in full; and it can hold a file back until told, or
refuse one."""

import collections
import functools
import http.server
import threading

# One request and its answer: the status and the bytes of the body sent.
Request = collections.namedtuple("Request", "method path headers status size")


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
    }

    def log_message(self, *args):
        pass

    def send_response(self, code, message=None):
        self._status = int(code)
        super().send_response(code, message)

    def end_headers(self):
        if self.server.site.no_cache:
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def _name(self):
        return self.path.split("?")[0].lstrip("/")

    def send_head(self):
        site = self.server.site
        name = self._name()
        held = site.held.get(name)
        if held:
            held.wait()
        if name in site.refused:
            self.send_error(404)
            return None
        if not site.revalidate:
            del self.headers["If-Modified-Since"]
        return super().send_head()

    def do_GET(self):
        self._answer(body=True)

    def do_HEAD(self):
        self._answer(body=False)

    def _answer(self, body):
        self._status = None
        size = 0
        file = self.send_head()
        if file:
            try:
                if body:
                    data = file.read()
                    self.wfile.write(data)
                    size = len(data)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the browser went away (it was closed, or dropped the request)
            finally:
                file.close()
        self.server.site.record(Request(self.command, self.path, dict(self.headers), self._status, size))


class SiteServer:
    """`no_cache`: send Cache-Control: no-cache with every file.
    `revalidate`: answer a conditional request with 304 when the file has
    not changed (else always in full)."""

    def __init__(self, site, no_cache=False, revalidate=True):
        self.directory = site
        self.no_cache = no_cache
        self.revalidate = revalidate
        self.held = {}
        self.refused = set()
        self._requests = []
        self._lock = threading.Lock()
        handler = functools.partial(_Handler, directory=site)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._server.site = self
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"
        self.stopped = False

    def record(self, request):
        with self._lock:
            self._requests.append(request)

    @property
    def requests(self):
        """Every request answered so far, in order, as Request."""
        with self._lock:
            return list(self._requests)

    def hold(self, name):
        """Holds the answer for the file `name` back until the returned event
        is set."""
        event = threading.Event()
        self.held[name] = event
        return event

    def refuse(self, name):
        """Answers 404 for the file `name` from now on."""
        self.refused.add(name)

    def stop(self):
        """Closes the port: the site is then out of reach, as with no network."""
        for event in self.held.values():
            event.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self.stopped = True
