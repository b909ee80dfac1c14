"""A static server for the site on a free loopback port, as any static host
would serve it, recording each request so that checks can see what the page
sent."""

import functools
import http.server
import threading


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
    }

    def log_message(self, *args):
        pass

    def send_head(self):
        self.server.requests.append((self.command, self.path, dict(self.headers)))
        return super().send_head()


class SiteServer:
    def __init__(self, site):
        handler = functools.partial(_Handler, directory=site)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._server.requests = []
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"
        self.stopped = False

    @property
    def requests(self):
        return list(self._server.requests)

    def stop(self):
        """Closes the port: the site is then out of reach, as with no network."""
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self.stopped = True
