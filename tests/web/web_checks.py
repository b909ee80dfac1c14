#!/usr/bin/python3
"""Checks of the web page in a real browser (Chromium or Firefox ESR): the
form as the main window behaves, and what only a web page must do (its
Content-Security-Policy, no cookie and no request elsewhere, accessibility,
installability, working offline).

Usage: web_checks.py --browser chromium|firefox --site DIR --group form|site
                     [--tools DIR] [--main-credit TEXT] [--splash-credit TEXT]
                     [--screenshots DIR]
Prints one line per check and exits 1 when any failed."""

import argparse
import os
import sys
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from browsers import Chromium, Firefox  # noqa: E402
from harness import Failure, check, wait_until  # noqa: E402
from layout import (CONTROLS, DESCRIPTION_TEXT, MAIN_CONTENT, MAIN_LABELS, PICTURES, RANGE_MESSAGE,  # noqa: E402
                    TAB_ORDER, TEXTS, WINDOW_GREY)
from site_server import SiteServer  # noqa: E402

# Only the site's own files, and the compiling of WebAssembly.
POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
          "connect-src 'self'; manifest-src 'self'; worker-src 'self'; base-uri 'none'; form-action 'none'")
# After the window's four, "?" and About.
PAGE_TAB_ORDER = TAB_ORDER + ["qBtn", "About"]
TIMEOUT = 20


def wait(probe, what, timeout=TIMEOUT):
    return wait_until(probe, timeout, what)


class Page:
    """The page in a browser, with the few reads the checks need."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url

    def open(self, url=None):
        self.browser.open(url or self.url)
        self.wait_usable()

    def wait_usable(self):
        wait(lambda: self.js("performance.getEntriesByName('quenmar-usable').length > 0"), "the core to be ready")
        # Every wash added for a beep is counted.
        self.js("""(() => { window.beeps = 0; new MutationObserver((records) => records.forEach((record) => {
                     if (record.target.classList.contains('beep') && !(record.oldValue || '').includes('beep')) window.beeps++;
                   })).observe(document.body, {attributes: true, attributeFilter: ['class'], attributeOldValue: true,
                                               subtree: true}); return true; })()""")

    def js(self, expression):
        return self.browser.run(expression)

    def value(self, element_id):
        return self.js(f"document.getElementById('{element_id}').value")

    def fields(self):
        return self.value("rEdit"), self.value("zEdit")

    def set_value(self, element_id, text):
        """A text put in as a conversion would write it, passing no key."""
        self.js(f"(document.getElementById('{element_id}').value = {text!r}, true)")

    def beeps(self):
        return self.js("window.beeps")

    def focused(self):
        return self.js("document.activeElement.id")

    def is_open(self, dialog):
        return self.js(f"document.getElementById('{dialog}').open")

    def description_shown(self):
        return not self.js("document.getElementById('describeTxt').hidden")

    def type_into(self, element_id, text):
        """Clicks into a field, moves to its end and types."""
        self.browser.click(element_id)
        self.js(f"(() => {{ const f = document.getElementById('{element_id}'); "
                "f.setSelectionRange(f.value.length, f.value.length); return true; })()")
        if text:
            self.browser.type(text)

    def press_button(self, element_id):
        """Presses the focused button from the keyboard, where the browser
        lets a driver do so."""
        check(self.focused() == element_id, f"{element_id} has the focus")
        if self.browser.keys_press_buttons:
            self.browser.press("Enter")
        else:
            print(f"note - {self.browser.name}: Enter synthesized here does not press {element_id}; clicked instead")
            self.browser.click(element_id)

    def clear_form(self):
        self.browser.click("ClearBtn")
        check(self.fields() == ("", ""), "Clear empties both fields")


# ---- The form, as the main window ----

def check_texts_and_layout(page, options):
    page.browser.open(page.url)
    # The form is there at once: no splash to wait through.
    check(not page.js("document.getElementById('SplashWnd').open"), "the page opens on the form, not on the splash")
    page.wait_usable()
    check(page.js("document.title") == "Quenmar", "the title is Quenmar")
    check(page.js("document.getElementById('describeTxt').textContent") == DESCRIPTION_TEXT,
          "the description's exact text")
    check(not page.description_shown(), "the description starts hidden")
    check(page.js("document.getElementById('StaticText1').textContent") == options.main_credit,
          f"the credit line reads {options.main_credit!r}")
    origin = page.js("(() => { const r = document.querySelector('.content').getBoundingClientRect(); "
                     "return [r.left, r.top, r.width, r.height]; })()")
    check(origin[2:] == list(MAIN_CONTENT), f"the content area is {MAIN_CONTENT} on a wide screen, not {origin[2:]}")
    for name, place in {**CONTROLS, **MAIN_LABELS, **PICTURES}.items():
        box = page.js(f"(() => {{ const r = document.getElementById('{name}').getBoundingClientRect(); "
                      "return [r.left, r.top, r.width, r.height]; })()")
        found = (round(box[0] - origin[0], 1), round(box[1] - origin[1], 1), round(box[2], 1), round(box[3], 1))
        check(found == place, f"{name} at {place}, found {found}")
    for name, text in TEXTS.items():
        shown = page.js(f"document.getElementById('{name}').textContent")
        check(shown == text, f"{name} reads {text!r}, not {shown!r}")
    colours = page.js("[getComputedStyle(document.querySelector('.content')).backgroundColor, "
                      "getComputedStyle(document.getElementById('StaticText1')).color]")
    grey = "rgb({}, {}, {})".format(*WINDOW_GREY)
    check(colours == [grey, "rgb(0, 0, 199)"], f"the window's grey and the credit's blue, not {colours}")
    pictures = page.js("['Canvas1', 'Canvas2'].map((id) => document.getElementById(id).naturalWidth)")
    check(all(width > 0 for width in pictures), "both pictures load")
    # A narrow screen gets the whole window, scaled down.
    page.browser.viewport(360, 640)
    narrow = page.js("(() => { const content = document.querySelector('.content').getBoundingClientRect(); "
                     "const clear = document.getElementById('ClearBtn').getBoundingClientRect(); "
                     "return [content.width, content.height, clear.right - content.left, "
                     "document.documentElement.scrollWidth]; })()")
    scale = narrow[0] / 450
    check(narrow[3] <= 360 and abs(narrow[1] - 300 * scale) < 1 and abs(narrow[2] - 430 * scale) < 1,
          f"on a 360-pixel screen the whole window shows, scaled ({narrow})")
    page.browser.viewport(800, 600)
    if options.screenshots:
        os.makedirs(options.screenshots, exist_ok=True)
        page.type_into("rEdit", "0.5")
        page.browser.click("CalcBtn")
        page.browser.screenshot(os.path.join(options.screenshots, f"{page.browser.name}-main-window.png"))
        page.browser.click("About")
        page.browser.screenshot(os.path.join(options.screenshots, f"{page.browser.name}-about.png"))
        page.browser.press("Escape")


def check_fields_for_touch_keyboards(page, options):
    page.open()
    for field in ("rEdit", "zEdit"):
        kind = page.js(f"(() => {{ const f = document.getElementById('{field}'); "
                       "return [f.type, f.inputMode, f.maxLength]; })()")
        # A "decimal" or "numeric" keypad may offer a comma and no minus sign
        # or full stop; the full keyboard has both everywhere.
        check(kind == ["text", "text", 9], f"{field} asks for the full keyboard and holds 9 characters, not {kind}")


def check_tab_order(page, options):
    page.open()
    page.browser.click("rEdit")
    visited = ["rEdit"]
    for _ in PAGE_TAB_ORDER[1:]:
        page.browser.press("Tab")
        visited.append(page.focused())
    check(visited == PAGE_TAB_ORDER, f"Tab visits {PAGE_TAB_ORDER}, not {visited}")
    check(page.beeps() == 0, "Tab out of rEdit is accepted, without a beep")


def check_key_filter(page, options):
    page.open()
    page.type_into("zEdit", "1")
    page.type_into("rEdit", "5")
    check(page.fields() == ("5", ""), f"typing in r empties z (showing {page.fields()})")
    for refused in ("a", " ", ",", "+", "\u00e9"):
        before = page.beeps()
        page.browser.type(refused)
        check(page.fields() == ("5", ""), f"{refused!r} changes nothing (showing {page.fields()})")
        check(page.beeps() == before + 1, f"{refused!r} beeps")
    page.browser.press("Enter")
    check(page.beeps() == 6 and page.fields() == ("5", ""), "Return is refused with a beep")
    page.type_into("rEdit", "-./")
    check(page.fields() == ("5-./", ""), "minus, full stop and slash are accepted")
    # Backspace in an empty z empties r.
    page.type_into("zEdit", "")
    page.browser.press("Backspace")
    check(page.fields() == ("", ""), f"Backspace in an empty z empties r (showing {page.fields()})")
    # The tenth character: not taken, and the other field is emptied all the same.
    page.type_into("rEdit", "123456789")
    page.set_value("zEdit", "+0.549306")
    page.type_into("rEdit", "0")
    check(page.fields() == ("123456789", ""), f"a tenth character is not taken but empties z ({page.fields()})")
    # Tab after a conversion empties the other field; the focus moves on.
    page.clear_form()
    page.type_into("rEdit", "0.5")
    page.browser.click("CalcBtn")
    check(page.fields() == ("+.500000", "+0.549306"), "Calculate converted")
    page.browser.click("rEdit")
    page.browser.press("Tab")
    check(page.value("zEdit") == "" and page.focused() == "CalcBtn", "Tab in r empties z and moves on")


def check_message_is_modal(page, options):
    page.open()
    page.type_into("rEdit", "1")
    page.browser.click("CalcBtn")
    check(page.js("document.querySelector('dialog:modal') !== null"), "the range message is modal")
    shown = page.js("document.getElementById('MessageText').textContent")
    check(shown == RANGE_MESSAGE, f"the range message reads {shown!r}")
    page.browser.press("Escape")
    wait(lambda: not page.is_open("MessageBox"), "Escape to dismiss the message")


def check_about(page, options):
    page.open()
    page.browser.click("rEdit")
    for _ in range(PAGE_TAB_ORDER.index("About")):
        page.browser.press("Tab")
    check(page.focused() == "About", "Tab reaches About")
    page.press_button("About")
    check(page.is_open("SplashWnd"), "About shows the splash")
    shown = page.js("(() => { const p = document.getElementById('SplashCanvas1'); "
                    "return [p.currentSrc.split('/').pop(), p.naturalWidth > 0, "
                    "document.getElementById('StaticText2').textContent]; })()")
    check(shown[0] in ("quenmar2.webp", "quenmar2@2x.webp") and shown[1], f"the splash picture quenmar2 ({shown[:2]})")
    check(shown[2] == options.splash_credit, f"the splash's credit line {options.splash_credit!r}, not {shown[2]!r}")
    page.browser.press("x")
    check(not page.is_open("SplashWnd"), "a key hides it again")
    check(page.fields() == ("", ""), "the key went nowhere else")
    page.browser.click("About")
    check(page.is_open("SplashWnd"), "About shows it again")
    page.browser.click("SplashWnd")
    check(not page.is_open("SplashWnd"), "a press hides it again")


def check_paste(page, options):
    page.open()
    # The clipboard gets a 12-character text from a field's own Copy.
    page.set_value("zEdit", "123456789012")
    page.js("(document.getElementById('zEdit').focus(), document.getElementById('zEdit').select(), true)")
    page.browser.press("c", ["Control"])
    page.set_value("zEdit", "+0.549306")
    page.type_into("rEdit", "")
    before = page.beeps()
    page.browser.press("v", ["Control"])
    check(page.fields() == ("123456789", "+0.549306"),
          f"pasted text passes no filter, empties nothing and keeps to 9 characters ({page.fields()})")
    check(page.beeps() == before, "pasting does not beep")


def check_keyboard_without_keys(page, options):
    page.open()
    # On-screen keyboards report "Unidentified" keys; their text comes as input.
    page.set_value("zEdit", "+0.549306")
    page.type_into("rEdit", "")
    page.browser.insert_text("5")
    check(page.fields() == ("5", ""), f"an accepted character from an on-screen keyboard empties z ({page.fields()})")
    before = page.beeps()
    page.browser.insert_text("a")
    check(page.fields() == ("5", ""), f"a refused one changes nothing ({page.fields()})")
    check(page.beeps() == before + 1, "and beeps")


# ---- What a web page must do ----

def check_content_security_policy(page, options):
    page.open()
    policy = page.js("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    check(policy == POLICY, f"the policy is {POLICY!r}, not {policy!r}")
    ran = page.js("""new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', () => resolve(window.inlineRan === true ? 'ran' : 'blocked'),
                                  {once: true});
        const script = document.createElement('script');
        script.textContent = 'window.inlineRan = true';
        document.head.append(script);
        setTimeout(() => resolve(window.inlineRan === true ? 'ran' : 'no report'), 2000);
      })""")
    check(ran == "blocked", f"an inline script is blocked and reported ({ran})")


def check_privacy(page, server, options):
    page.open()
    page.type_into("rEdit", "0.5")
    page.browser.click("CalcBtn")
    page.browser.click("About")
    page.browser.press("Escape")
    stored = page.js("[document.cookie, localStorage.length, sessionStorage.length]")
    check(stored == ["", 0, 0], f"no cookie and nothing stored ({stored})")
    if page.browser.name == "chromium":
        cookies = page.browser.cdp("Network.getAllCookies")["cookies"]
        check(cookies == [], f"the browser holds no cookie ({cookies})")
    origins = page.js("[...new Set(performance.getEntriesByType('resource').map((e) => new URL(e.name).origin))]")
    check(all(origin == server.url.rstrip("/") for origin in origins), f"every request stays on the site ({origins})")
    site_files = set(os.listdir(options.site))
    for request in server.requests:
        check(request.method in ("GET", "HEAD"), f"only reads: {request.method} {request.path}")
        name = request.path.split("?")[0].lstrip("/")
        check(name == "" or name in site_files, f"only the site's own files: {request.path}")
        check("Cookie" not in request.headers, f"no cookie sent with {request.path}")


def check_accessibility(page, options):
    page.open()
    with open(os.path.join(options.tools, "node_modules", "axe-core", "axe.min.js"), encoding="utf-8") as source:
        axe = source.read()

    def violations(state):
        if not page.js("typeof window.axe === 'object'"):
            page.js(f"(() => {{ {axe}\n; return true; }})()")
        found = page.js("axe.run(document).then((result) => result.violations.map((v) => "
                        "v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))")
        check(found == [], f"axe finds nothing {state}: {found}")

    violations("on the empty form")
    page.browser.click("qBtn")
    page.type_into("rEdit", "0.5")
    page.browser.click("CalcBtn")
    page.browser.click("qBtn")
    violations("with the description and results")
    page.clear_form()
    page.type_into("rEdit", "1")
    page.browser.click("CalcBtn")
    check(page.is_open("MessageBox"), "the message is up")
    violations("with the range message")
    page.browser.press("Escape")
    page.browser.click("About")
    violations("with About")
    page.browser.press("Escape")
    names = page.js("""[...document.querySelectorAll('input, button')].map((control) =>
        [control.id, control.labels && control.labels.length ? control.labels[0].textContent : control.textContent])""")
    check(all(name.strip() for _, name in names), f"every control has a name: {names}")


def check_installable(page, options):
    page.open()
    errors = page.browser.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
    check(errors == [], f"Chromium reports the page installable ({errors})")
    manifest = page.browser.cdp("Page.getAppManifest")
    check(manifest.get("errors") == [], f"the manifest has no errors ({manifest.get('errors')})")


def check_offline(page, server, options):
    page.open()
    # The service worker takes over on the first visit and keeps the site.
    wait(lambda: page.js("navigator.serviceWorker.controller !== null"), "the service worker to take over")
    wait(lambda: page.js("caches.keys().then((names) => names.length === 1 && caches.open(names[0]))"
                               ".then((cache) => cache && cache.keys()).then((keys) => keys ? keys.length : 0)") >= 11,
               "the site and its pictures in the cache")
    server.stop()
    page.browser.reload()
    page.wait_usable()
    pictures = page.js("[...document.images].map((p) => p.complete && p.naturalWidth > 0)")
    check(all(pictures), f"every picture shows offline ({pictures})")
    page.type_into("rEdit", "0.5")
    page.browser.click("CalcBtn")
    check(page.fields() == ("+.500000", "+0.549306"), f"the page converts offline ({page.fields()})")


# The form's behaviour as the window's (the Calculate table, "?", Clear, the
# range message, About) is the end-to-end scenario's, which runs on the page
# too (tests/e2e, the chromium and firefox drivers); these are what only a
# page must show.
FORM_CHECKS = [check_texts_and_layout, check_fields_for_touch_keyboards, check_tab_order, check_key_filter,
               check_message_is_modal, check_about, check_paste, check_keyboard_without_keys]
SITE_CHECKS = [check_content_security_policy, check_privacy, check_accessibility, check_installable, check_offline]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--browser", choices=("chromium", "firefox"), required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--group", choices=("form", "site"), required=True)
    parser.add_argument("--tools", help="the folder with node_modules (axe-core, puppeteer-core)")
    parser.add_argument("--main-credit", default="")
    parser.add_argument("--splash-credit", default="")
    parser.add_argument("--screenshots")
    options = parser.parse_args()

    checks = FORM_CHECKS if options.group == "form" else SITE_CHECKS
    if options.browser == "firefox":
        # Installability is Chromium's own report.
        checks = [c for c in checks if c is not check_installable]
    failed = 0
    # One browser for all the checks; each check has a site of its own on a
    # new port, so no page, storage or service worker carries over.
    browser = Chromium() if options.browser == "chromium" else Firefox(options.tools)
    try:
        for function in checks:
            server = SiteServer(options.site)
            page = Page(browser, server.url)
            name = function.__name__[len("check_"):]
            started = time.monotonic()
            try:
                if function in (check_privacy, check_offline):
                    function(page, server, options)
                else:
                    function(page, options)
                print(f"ok - {options.browser} {name} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as error:  # noqa: BLE001 - every failure is reported, then the next check runs
                failed += 1
                print(f"FAILED - {options.browser} {name}: {error}", flush=True)
                if not isinstance(error, Failure):
                    traceback.print_exc()
            finally:
                if not server.stopped:
                    server.stop()
    finally:
        browser.quit()
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
