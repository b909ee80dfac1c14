"""The web page as a driver of the scenarios: the page in Chromium (through
Selenium) or Firefox ESR (through puppeteer-core over WebDriver BiDi), served
from the built site on a loopback port.

The page is the main window: its "windows" are the page itself and its open
dialogs (the range message, About). What a browser cannot do is declared:
there is no process to quit and no exit status, no close request, no
four-second splash (the page opens on the form at once), no command line and
no menu bar (About is a button). Firefox does not press a focused button for
keys synthesized over BiDi in a headless window, so its driver cannot press
buttons with keys.
"""

import os
import tempfile
import time

from browsers import Chromium, Firefox
from driver import Driver
from harness import check, read_rgb, save_rows, wait_until
from layout import BACKGROUND_POINT, CONTROLS, centre
from site_server import SiteServer

# Key names of the scenario (xdotool's) as the DOM names them.
KEYS = {"Return": "Enter", "space": " ", "Escape": "Escape", "Tab": "Tab", "End": "End", "BackSpace": "Backspace"}


class BrowserDriver(Driver):
    def __init__(self, browser_name, site, tools, timeout, screenshots=None):
        self.name = browser_name
        self.site = site
        self.tools = tools
        self.timeout = timeout
        self.screenshots = screenshots
        self.picture_prefix = f"web-{browser_name}-"
        self.capabilities = {"input", "pixels", "read_labels", "read_passively"}
        if browser_name == "chromium":
            self.capabilities.add("keys_press_buttons")
        self.browser = None
        self.server = None
        self.main_id = None
        self._scratch = tempfile.TemporaryDirectory(prefix="quenmar-e2e-web-")

    # The page

    def start(self, arguments=()):
        check(not arguments, "a page takes no command-line arguments")
        self.started = time.monotonic()
        self.server = SiteServer(self.site)
        self.browser = Chromium() if self.name == "chromium" else Firefox(self.tools)
        self.browser.open(self.server.url)

    def stop(self):
        if self.browser:
            self.browser.quit()
            self.browser = None
        if self.server:
            self.server.stop()
            self.server = None
        self._scratch.cleanup()

    def js(self, expression):
        return self.browser.run(expression)

    def wait_main(self):
        wait_until(lambda: self.js("performance.getEntriesByName('quenmar-usable').length > 0"), self.timeout,
                   "the page's core to be ready")
        self.main_id = "main"
        return self.main_id

    def _open_dialogs(self):
        return self.js("[...document.querySelectorAll('dialog[open]')].map((dialog) => dialog.id)")

    def on_screen(self):
        kinds = ["main"] + ["splash" if dialog == "SplashWnd" else "other" for dialog in self._open_dialogs()]
        return sorted(kinds)

    def splash_shown(self):
        return "SplashWnd" in self._open_dialogs()

    def main_shown(self):
        return self.js("document.querySelector('.content').getClientRects().length > 0")

    def window_count(self):
        return 1 + len(self._open_dialogs())

    # Input

    def _rect(self, selector):
        return self.js(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect(); "
                       "return [r.left, r.top, r.width, r.height]; })()")

    def click(self, target):
        if target == "splash":
            x, y, width, _ = self._rect("#SplashWnd")
            self.browser.click_at(x + width / 2, y + 20)
        elif target == "background":
            left, top, _, _ = self._rect(".content")
            self.browser.click_at(left + BACKGROUND_POINT[0], top + BACKGROUND_POINT[1])
        else:
            left, top, _, _ = self._rect(".content")
            x, y = centre(CONTROLS[target])
            self.browser.click_at(left + x, top + y)

    def type_into(self, field, text):
        self.click(field)
        self.key("End")
        self.browser.type(text)

    def key(self, *keys):
        for key in keys:
            self.browser.press(KEYS.get(key, key))

    def move_pointer_away(self):
        self.browser.move(1, 1)

    def open_about(self):
        self.browser.click("About")

    # Reading back

    def field(self, name):
        return self.js(f"document.getElementById('{name}').value")

    def description_shown(self):
        return not self.js("document.getElementById('describeTxt').hidden")

    def description_text(self):
        return self.js("document.getElementById('describeTxt').textContent")

    def message(self):
        return self.js("document.getElementById('MessageBox').open ? "
                       "document.getElementById('MessageText').textContent : null")

    def splash_texts(self):
        return [self.js("document.getElementById('StaticText2').textContent")]

    # Pictures

    def pixels(self, which, rect=None):
        selector = {"main": ".window", "content": ".content", "splash": "#SplashWnd"}[which]
        x, y, width, height = self._rect(selector if rect is None else ".content")
        if rect is not None:
            x, y, width, height = x + rect[0], y + rect[1], rect[2], rect[3]
        path = os.path.join(self._scratch.name, "shot.png")
        self.browser.screenshot(path, (round(x), round(y), round(width), round(height)))
        return read_rgb(path)[2]

    def keep_picture(self, name, rows):
        """Saves a picture (rows of (r, g, b)) into the screenshots folder, if
        one was given."""
        if self.screenshots:
            os.makedirs(self.screenshots, exist_ok=True)
            save_rows(rows, os.path.join(self.screenshots, self.picture_prefix + name))
