"""Two browsers behind one small interface for the page's driver
(browser.py), its checks (tests/web) and its benchmark (bench/web): Chromium
through Selenium and chromedriver, Firefox ESR through puppeteer-core over
WebDriver BiDi (firefox_bridge.js).

Keys are named as in the DOM ("Tab", "Enter", "Escape", "Backspace", or the
character); modifiers as "Control" or "Shift". Opening a page waits for its
document (DOMContentLoaded), not for everything it loads (the core may come
later). A browser may start with the
user's text settings changed: a default font size (the "font size" of the
settings) and a minimum font size, in CSS pixels."""

import json
import os
import subprocess
import tempfile


class Chromium:
    name = "chromium"
    # Enter and Space on a focused button press it, as for a person.
    keys_press_buttons = True

    def __init__(self, default_font=None, minimum_font=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self._profile = tempfile.TemporaryDirectory(prefix="quenmar-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        options.page_load_strategy = "eager"
        # Root needs --no-sandbox; the rest keeps a browser on a closed
        # network from calling home.
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=800,600", f"--user-data-dir={self._profile.name}"):
            options.add_argument(flag)
        fonts = {}
        if default_font:
            fonts["default_font_size"] = default_font
        if minimum_font:
            fonts["minimum_font_size"] = minimum_font
        if fonts:
            options.add_experimental_option("prefs", {"webkit": {"webprefs": fonts}})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(30)

    def open(self, url):
        self.driver.get(url)

    def reload(self):
        self.driver.refresh()

    def run(self, expression):
        """The value of a JavaScript expression in the page, promises awaited."""
        result = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"Promise.resolve().then(() => ({expression}))"
            ".then((value) => done({value}), (error) => done({error: String(error)}));")
        if "error" in result:
            raise RuntimeError(f"{expression}: {result['error']}")
        return result.get("value")

    def press(self, key, modifiers=()):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        names = {"Tab": Keys.TAB, "Enter": Keys.ENTER, "Escape": Keys.ESCAPE, "Backspace": Keys.BACKSPACE,
                 "Delete": Keys.DELETE, "End": Keys.END, "Control": Keys.CONTROL, "Shift": Keys.SHIFT}
        chain = ActionChains(self.driver)
        for modifier in modifiers:
            chain.key_down(names[modifier])
        chain.send_keys(names.get(key, key))
        for modifier in reversed(modifiers):
            chain.key_up(names[modifier])
        chain.perform()

    def type(self, text):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).send_keys(text).perform()

    def insert_text(self, text):
        """Text as an on-screen keyboard or an input method gives it: an
        input event with no key event of its own."""
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def click_at(self, x, y):
        """A press and release at a point of the page's viewport."""
        self._pointer(x, y, click=True)

    def move(self, x, y):
        self._pointer(x, y, click=False)

    def _pointer(self, x, y, click):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder

        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(x), int(y))
        if click:
            actions.pointer_action.click()
        actions.perform()

    def screenshot(self, path, clip=None):
        """The viewport, or the rectangle `clip` (x, y, width, height) of it, as a PNG file."""
        if clip is None:
            self.driver.save_screenshot(path)
            return
        import base64

        x, y, width, height = clip
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}})
        with open(path, "wb") as file:
            file.write(base64.b64decode(shot["data"]))

    def viewport(self, width, height, ratio=1):
        """The page's viewport in CSS pixels, on a screen of device pixel ratio `ratio`."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def quit(self):
        self.driver.quit()
        self._profile.cleanup()


class Firefox:
    name = "firefox"
    # Keys synthesized over WebDriver BiDi reach a focused button (keydown,
    # keypress, keyup) but Firefox does not press it for them; a person's
    # keys do. The checks click instead, and say so.
    keys_press_buttons = False

    def __init__(self, tools, default_font=None, minimum_font=None):
        self._profile = tempfile.TemporaryDirectory(prefix="quenmar-firefox-")
        prefs = {}
        # The page is in English: its fonts are the Western ones.
        if default_font:
            prefs["font.size.variable.x-western"] = default_font
        if minimum_font:
            prefs["font.minimum-size.x-western"] = minimum_font
        env = dict(os.environ, NODE_PATH=os.path.join(tools, "node_modules"), MOZ_CRASHREPORTER_DISABLE="1")
        self._bridge = subprocess.Popen(
            ["node", os.path.join(os.path.dirname(os.path.abspath(__file__)), "firefox_bridge.js"),
             "/usr/bin/firefox-esr", self._profile.name, json.dumps(prefs)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def _call(self, op, **arguments):
        self._bridge.stdin.write(json.dumps({"op": op, **arguments}) + "\n")
        self._bridge.stdin.flush()
        line = self._bridge.stdout.readline()
        if not line:
            raise RuntimeError(f"the Firefox bridge ended during {op}")
        answer = json.loads(line)
        if not answer["ok"]:
            raise RuntimeError(f"{op}: {answer['error']}")
        return answer["value"]

    def open(self, url):
        self._call("goto", url=url)

    def reload(self):
        self._call("reload")

    def run(self, expression):
        return self._call("run", expression=f"(async () => ({expression}))()")

    def press(self, key, modifiers=()):
        self._call("press", key=key, modifiers=list(modifiers))

    def type(self, text):
        self._call("type", text=text)

    def insert_text(self, text):
        # Firefox has no command for text without a key: the events an
        # on-screen keyboard sends are dispatched in the page instead, a key
        # the browser cannot name, then the input, which inserts the text
        # unless a handler cancels it.
        self.run(f"""(() => {{
            const field = document.activeElement;
            field.dispatchEvent(new KeyboardEvent('keydown', {{key: 'Unidentified', bubbles: true, cancelable: true}}));
            const input = new InputEvent('beforeinput', {{inputType: 'insertText', data: {json.dumps(text)},
                                                          bubbles: true, cancelable: true}});
            if (field.dispatchEvent(input)) {{
              field.setRangeText({json.dumps(text)}, field.selectionStart, field.selectionEnd, 'end');
              field.dispatchEvent(new InputEvent('input', {{inputType: 'insertText', data: {json.dumps(text)}, bubbles: true}}));
            }}
            return true;
          }})()""")

    def click(self, element_id):
        self._call("click", id=element_id)

    def click_at(self, x, y):
        self._call("clickAt", x=x, y=y)

    def move(self, x, y):
        self._call("move", x=x, y=y)

    def screenshot(self, path, clip=None):
        if clip is None:
            self._call("screenshot", path=path)
        else:
            x, y, width, height = clip
            self._call("screenshot", path=path, clip={"x": x, "y": y, "width": width, "height": height})

    def viewport(self, width, height, ratio=1):
        self._call("viewport", width=width, height=height, ratio=ratio)

    def quit(self):
        try:
            self._bridge.stdin.write(json.dumps({"op": "quit"}) + "\n")
            self._bridge.stdin.close()
            self._bridge.wait(timeout=30)
        finally:
            if self._bridge.poll() is None:
                self._bridge.kill()
            self._profile.cleanup()
