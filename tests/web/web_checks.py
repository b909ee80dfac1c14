#!/usr/bin/python3
"""Checks of the web page in a real browser (Chromium or Firefox ESR).

Group "form": what only a page must show beside the desktop's scenario (which
runs on the page too): the window's layout and texts, the page on phones and
tablets and with larger text, the touch keyboard, the tab order, the beeps,
the modal message, About, pasting, on-screen keyboards, and keys typed before
the core is there. Group "site": what a web site must do: its
Content-Security-Policy, no cookie and no request elsewhere, accessibility,
installability, offline at every pixel ratio, a first visit that downloads
nothing twice, and a new version that arrives.

Usage: web_checks.py --browser chromium|firefox --site DIR --group form|site
                     [--tools DIR] [--main-credit TEXT] [--splash-credit TEXT]
                     [--screenshots DIR]
Prints one line per check and exits 1 when any failed."""

import argparse
import hashlib
import os
import re
import shutil
import sys
import tempfile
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
# How long a wait for what must come may take: a guard against a hang, never
# a measure of speed; every wait ends as soon as what it waits for comes.
TIMEOUT = 60
# Phones and a tablet, in CSS pixels; up to PHONE_WIDTH every target is at
# least TARGET x TARGET and the fields' text at least 16 px.
SCREENS = [(320, 640), (360, 640), (768, 1024)]
PHONE_WIDTH = 360
TARGET = 44
# Text at 200 %, both ways a reader can ask for it: a larger default font
# (the browser's "font size") and a minimum font size.
TEXT_SETTINGS = [("the default text", {}), ("a default font of 32 px", {"default_font": 32}),
                 ("a minimum font size of 32 px", {"minimum_font": 32})]
# The widest texts the fields hold: nine characters, the plus sign the widest.
WIDEST_FIELDS = ("0.9999991", "+6.103034")
DAY = 24 * 3600


def wait(probe, what, timeout=TIMEOUT):
    return wait_until(probe, timeout, what)


def start_browser(options, **settings):
    return Chromium(**settings) if options.browser == "chromium" else Firefox(options.tools, **settings)


class Page:
    """The page in a browser, with the few reads the checks need."""

    def __init__(self, browser, url):
        self.browser = browser
        self.url = url

    def open(self, url=None):
        self.browser.open(url or self.url)
        self.wait_usable()

    def usable(self):
        return self.js("performance.getEntriesByName('quenmar-usable').length > 0")

    def wait_usable(self):
        wait(self.usable, "the core to be ready")
        self.watch_beeps()

    def watch_beeps(self):
        """Counts every wash added for a beep from now on."""
        self.js("""(() => { if (window.beeps !== undefined) return true; window.beeps = 0;
                   new MutationObserver((records) => records.forEach((record) => {
                     if (record.target.classList.contains('beep') && !(record.oldValue || '').includes('beep')) window.beeps++;
                   })).observe(document.documentElement, {attributes: true, attributeFilter: ['class'],
                                                          attributeOldValue: true, subtree: true}); return true; })()""")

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

    def rect(self, selector):
        return self.js(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect(); "
                       "return [r.left, r.top, r.width, r.height]; })()")

    def pictures_shown(self):
        """For every picture, the file it shows, or None while it shows none."""
        return self.js("[...document.images].map((p) => p.complete && p.naturalWidth > 0 ? "
                       "p.currentSrc.split('/').pop() : null)")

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

    def wait_for_worker(self):
        """Until the service worker has the site and controls the page (it
        takes over once it has everything it keeps)."""
        wait(lambda: self.js("navigator.serviceWorker.controller !== null"), "the service worker to take over")

    def screenshot(self, options, name, clip):
        if options.screenshots:
            os.makedirs(options.screenshots, exist_ok=True)
            self.browser.screenshot(os.path.join(options.screenshots, name), tuple(round(v) for v in clip))


# What is wrong with the page as it shows now: it scrolls sideways, a
# control or a text reaches off the screen, two of them overlap (the text of
# texts, the boxes of pictures, fields and buttons), a text is clipped by its
# box (a field's text is measured in the field's font), or, given a minimum
# size, a field or button is smaller than that or a field's text smaller than
# 16 px. With a modal dialog up, the dialog is what shows.
LAYOUT_PROBLEMS = r"""((target) => {
  const problems = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width) {
    problems.push(`the page scrolls sideways (${document.documentElement.scrollWidth} px in ${width} px)`);
  }
  const scope = document.querySelector('dialog[open]') || document;
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'
    && (scope === document || scope.contains(e)) && (scope !== document || !e.closest('dialog'));
  const name = (e) => e.id || e.className || e.tagName;
  const box = (e) => e.getBoundingClientRect();
  const textBoxes = (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
  };
  const inside = (r, outer) => r.left >= outer.left - 0.5 && r.right <= outer.right + 0.5
    && r.top >= outer.top - 0.5 && r.bottom <= outer.bottom + 0.5;
  const boxes = [];
  for (const e of document.querySelectorAll('img, input, button')) if (shown(e)) boxes.push([name(e), box(e)]);
  for (const e of document.querySelectorAll('p, label')) if (shown(e)) textBoxes(e).forEach((r) => boxes.push([name(e), r]));
  for (const [id, r] of boxes) {
    if (r.left < -0.5 || r.right > width + 0.5) problems.push(`${id} reaches off the screen (${r.left}..${r.right})`);
  }
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, p] = boxes[i];
      const [b, q] = boxes[j];
      const w = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      const h = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (a !== b && w > 0.5 && h > 0.5) problems.push(`${a} and ${b} overlap`);
    }
  }
  for (const e of document.querySelectorAll('p, label, button')) {
    if (shown(e) && textBoxes(e).some((r) => !inside(r, box(e)))) problems.push(`the text of ${name(e)} is cut`);
  }
  for (const e of document.querySelectorAll('input')) {
    if (!shown(e)) continue;
    const style = getComputedStyle(e);
    const probe = document.createElement('span');
    for (const property of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle']) probe.style[property] = style[property];
    Object.assign(probe.style, {position: 'absolute', left: '0', top: '0', whiteSpace: 'pre', lineHeight: 'normal'});
    probe.textContent = e.value || '0';
    document.body.append(probe);
    const needed = probe.getBoundingClientRect();
    probe.remove();
    if (needed.width > e.clientWidth + 0.5 || needed.height > e.clientHeight + 0.5) {
      problems.push(`${e.id} (${e.clientWidth} x ${e.clientHeight}) cuts ${JSON.stringify(e.value)} ` +
                    `(${needed.width.toFixed(1)} x ${needed.height.toFixed(1)})`);
    }
    if (target && parseFloat(style.fontSize) < 16) problems.push(`${e.id}'s text is ${style.fontSize}`);
  }
  if (target) {
    for (const e of document.querySelectorAll('input, button')) {
      const r = box(e);
      if (shown(e) && (r.width < target - 0.01 || r.height < target - 0.01)) {
        problems.push(`${e.id} is ${r.width.toFixed(1)} x ${r.height.toFixed(1)}, under ${target} x ${target}`);
      }
    }
  }
  return problems;
})"""


def layout_problems(page, target):
    return page.js(f"{LAYOUT_PROBLEMS}({target or 0})")


# ---- The form, as the main window ----

def check_texts_and_layout(page, server, options):
    page.browser.open(page.url)
    # The form is there at once: no splash to wait through.
    check(not page.is_open("SplashWnd"), "the page opens on the form, not on the splash")
    page.wait_usable()
    check(page.js("document.title") == "Quenmar", "the title is Quenmar")
    check(page.js("document.getElementById('describeTxt').textContent") == DESCRIPTION_TEXT,
          "the description's exact text")
    check(not page.description_shown(), "the description starts hidden")
    check(page.js("document.getElementById('StaticText1').textContent") == options.main_credit,
          f"the credit line reads {options.main_credit!r}")
    # Where the window fits, the page is the window: its places, texts and colours.
    origin = page.rect(".content")
    check(origin[2:] == list(MAIN_CONTENT), f"the content area is {MAIN_CONTENT} on a wide screen, not {origin[2:]}")
    places = {**CONTROLS, **MAIN_LABELS, **PICTURES}
    for name, place in places.items():
        left, top, width, height = page.rect(f"#{name}")
        found = (round(left - origin[0], 1), round(top - origin[1], 1), round(width, 1), round(height, 1))
        check(found == place, f"{name} at {place}, found {found}")
    for name, text in TEXTS.items():
        shown = page.js(f"document.getElementById('{name}').textContent")
        check(shown == text, f"{name} reads {text!r}, not {shown!r}")
    colours = page.js("[getComputedStyle(document.querySelector('.content')).backgroundColor, "
                      "getComputedStyle(document.getElementById('StaticText1')).color]")
    grey = "rgb({}, {}, {})".format(*WINDOW_GREY)
    check(colours == [grey, "rgb(0, 0, 199)"], f"the window's grey and the credit's blue, not {colours}")
    wait(lambda: all(page.pictures_shown()), "every picture to show")
    page.type_into("rEdit", "0.5")
    page.browser.click("CalcBtn")
    left, _, width, _ = page.rect(".window")
    _, top, _, height = page.rect(".content")
    page.screenshot(options, f"web-{options.browser}.png", (left - 16, 0, width + 32, top + height + 8))


def check_screens_and_text_sizes(page, server, options):
    """On a phone, a tablet and with text at 200 %: nothing cut, nothing
    overlapping, nothing off the screen, and on a phone targets for a finger."""
    failures = []
    for setting, fonts in TEXT_SETTINGS:
        browser = start_browser(options, **fonts) if fonts else page.browser
        try:
            shown = Page(browser, page.url)
            shown.open()
            for width, height in SCREENS:
                browser.viewport(width, height)
                target = TARGET if width <= PHONE_WIDTH else None
                shown.clear_form()
                shown.set_value("rEdit", WIDEST_FIELDS[0])
                shown.set_value("zEdit", WIDEST_FIELDS[1])
                states = [("the form", lambda: None),
                          ("the description", lambda: browser.click("qBtn")),
                          ("the range message", lambda: (shown.clear_form(), shown.type_into("rEdit", "1"),
                                                         browser.click("CalcBtn"))),
                          ("About", lambda: (browser.press("Escape"), browser.click("About")))]
                for state, show in states:
                    show()
                    for problem in layout_problems(shown, target):
                        failures.append(f"{width} px, {setting}, {state}: {problem}")
                browser.press("Escape")
                wait(lambda: not shown.js("document.querySelector('dialog[open]')"), "About to close")
            if not fonts:
                # The picture for the documentation: a phone after a conversion.
                browser.viewport(360, 640)
                shown.clear_form()
                shown.type_into("rEdit", "0.5")
                browser.click("CalcBtn")
                _, top, _, height = shown.rect(".content")
                shown.screenshot(options, f"web-{options.browser}-phone.png", (0, 0, 360, top + height))
                browser.viewport(800, 600)
        finally:
            if fonts:
                browser.quit()
    check(not failures, "\n  " + "\n  ".join(failures))


def check_fields_for_touch_keyboards(page, server, options):
    page.open()
    for field in ("rEdit", "zEdit"):
        kind = page.js(f"(() => {{ const f = document.getElementById('{field}'); "
                       "return [f.type, f.inputMode, f.maxLength]; })()")
        # A "decimal" or "numeric" keypad may offer a comma and no minus sign
        # or full stop; the full keyboard has both everywhere.
        check(kind == ["text", "text", 9], f"{field} asks for the full keyboard and holds 9 characters, not {kind}")


def check_tab_order(page, server, options):
    page.open()
    page.browser.click("rEdit")
    visited = ["rEdit"]
    for _ in PAGE_TAB_ORDER[1:]:
        page.browser.press("Tab")
        visited.append(page.focused())
    check(visited == PAGE_TAB_ORDER, f"Tab visits {PAGE_TAB_ORDER}, not {visited}")
    check(page.beeps() == 0, "Tab out of rEdit is accepted, without a beep")


def check_key_filter(page, server, options):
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


def check_keys_before_the_core(page, server, options):
    """What is typed and pressed while the core loads is applied when it
    comes, through the same filter: nothing is lost, nothing passes unheard."""
    core = server.hold("quenmar-core.wasm")
    page.browser.open(server.url)
    check(not page.usable(), "the page shows before its core is there")
    page.watch_beeps()
    page.type_into("rEdit", "0.5a")
    page.browser.click("CalcBtn")
    core.set()
    page.wait_usable()
    check(page.fields() == ("+.500000", "+0.549306"),
          f"what was typed and Calculate, pressed before the core came, converted (showing {page.fields()})")
    check(page.beeps() == 1, f"the refused letter beeped once ({page.beeps()} beeps)")


def check_message_is_modal(page, server, options):
    page.open()
    page.type_into("rEdit", "1")
    page.browser.click("CalcBtn")
    check(page.js("document.querySelector('dialog:modal') !== null"), "the range message is modal")
    shown = page.js("document.getElementById('MessageText').textContent")
    check(shown == RANGE_MESSAGE, f"the range message reads {shown!r}")
    page.browser.press("Escape")
    wait(lambda: not page.is_open("MessageBox"), "Escape to dismiss the message")


def check_about(page, server, options):
    page.open()
    page.browser.click("rEdit")
    for _ in range(PAGE_TAB_ORDER.index("About")):
        page.browser.press("Tab")
    check(page.focused() == "About", "Tab reaches About")
    page.press_button("About")
    check(page.is_open("SplashWnd"), "About shows the splash")
    shown = page.js("(() => { const p = document.getElementById('SplashCanvas1'); "
                    "return [p.currentSrc.split('/').pop().split('?')[0], p.naturalWidth > 0, "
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


def check_paste(page, server, options):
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


def check_keyboard_without_keys(page, server, options):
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

def check_content_security_policy(page, server, options):
    page.open()
    policy = page.js("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    check(policy == POLICY, f"the policy is {POLICY!r}, not {policy!r}")
    ran = page.js("""new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', () => resolve(window.inlineRan === true ? 'ran' : 'blocked'),
                                  {once: true});
        const script = document.createElement('script');
        script.textContent = 'window.inlineRan = true';
        document.head.append(script);
        setTimeout(() => resolve(window.inlineRan === true ? 'ran' : 'no report'), 20000);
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


def check_accessibility(page, server, options):
    page.open()
    with open(os.path.join(options.tools, "node_modules", "axe-core", "axe.min.js"), encoding="utf-8") as source:
        axe = source.read()

    def violations(state):
        if not page.js("typeof window.axe === 'object'"):
            page.js(f"(() => {{ {axe}\n; return true; }})()")
        found = page.js("axe.run(document).then((result) => result.violations.map((v) => "
                        "v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))")
        check(found == [], f"axe finds nothing {state}: {found}")

    for width, height in ((800, 600), (PHONE_WIDTH, 640)):
        page.browser.viewport(width, height)
        where = f"at {width} px"
        page.clear_form()
        violations(f"on the empty form {where}")
        page.browser.click("qBtn")
        page.type_into("rEdit", "0.5")
        page.browser.click("CalcBtn")
        page.browser.click("qBtn")
        violations(f"with the description and results {where}")
        page.clear_form()
        page.type_into("rEdit", "1")
        page.browser.click("CalcBtn")
        check(page.is_open("MessageBox"), "the message is up")
        violations(f"with the range message {where}")
        page.browser.press("Escape")
        page.browser.click("About")
        violations(f"with About {where}")
        page.browser.press("Escape")
    page.browser.viewport(800, 600)
    names = page.js("""[...document.querySelectorAll('input, button')].map((control) =>
        [control.id, control.labels && control.labels.length ? control.labels[0].textContent : control.textContent])""")
    check(all(name.strip() for _, name in names), f"every control has a name: {names}")


def check_installable(page, server, options):
    page.open()
    errors = page.browser.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
    check(errors == [], f"Chromium reports the page installable ({errors})")
    manifest = page.browser.cdp("Page.getAppManifest")
    check(manifest.get("errors") == [], f"the manifest has no errors ({manifest.get('errors')})")


def check_offline(page, server, options):
    """After one visit, offline, the page works and every picture shows at
    the visit's pixel ratio and at the other, sharp at ratio 2 (a browser
    may show the sharper pictures it holds at ratio 1 too); every picture of
    every ratio can be had."""
    for first in (1, 2):
        visited = server if first == 1 else SiteServer(options.site)
        page.browser.viewport(800, 600, first)
        page.open(visited.url)
        page.wait_for_worker()
        visited.stop()
        for ratio in (3 - first, first):
            page.browser.viewport(800, 600, ratio)
            page.browser.reload()
            page.wait_usable()
            what = f"offline at pixel ratio {ratio} after a visit at {first}"
            try:
                wait(lambda: all(page.pictures_shown()), "every picture")
            except Failure:
                raise Failure(f"{what}, pictures are missing: {page.pictures_shown()}") from None
            pictures = page.pictures_shown()
            check(ratio == 1 or all("@2x" in picture for picture in pictures), f"{what}, blurred pictures: {pictures}")
        missing = page.js("""Promise.all([...new Set([...document.images].flatMap((p) =>
            p.srcset.split(',').map((candidate) => candidate.trim().split(' ')[0])))].map((address) =>
            fetch(address).then((response) => response.ok ? null : address, () => address)))
            .then((found) => found.filter((address) => address !== null))""")
        check(missing == [], f"offline after a visit at pixel ratio {first}, these pictures cannot be had: {missing}")
        page.type_into("rEdit", "0.5")
        page.browser.click("CalcBtn")
        check(page.fields() == ("+.500000", "+0.549306"), f"the page converts offline ({page.fields()})")
    page.browser.viewport(800, 600)


def fresh_copy(site, age=0):
    """A copy of the site to serve, its files `age` seconds old."""
    folder = tempfile.mkdtemp(prefix="quenmar-site-")
    shutil.copytree(site, folder, dirs_exist_ok=True)
    when = time.time() - age
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (when, when))
    return folder


def downloads(server):
    """How often each file was sent whole ("" and "index.html" are one file)."""
    counts = {}
    for request in server.requests:
        if request.status == 200:
            name = request.path.split("?")[0].lstrip("/") or "index.html"
            counts[name] = counts.get(name, 0) + 1
    return counts


def check_first_visit_downloads_once(page, server, options):
    """The service worker keeps the site without downloading again what the
    page has just loaded: after a first visit with it, no file has come more
    often than after one without it, on hosts that send validators and have
    the browser check every file before its use, answering the check with
    304 or in full."""
    folder = fresh_copy(options.site)
    try:
        for revalidate in (True, False):
            host = "a host that answers 304" if revalidate else "a host that answers in full"
            counts = []
            for worker in (False, True):
                visited = SiteServer(folder, no_cache=True, revalidate=revalidate)
                try:
                    if not worker:
                        visited.refuse("sw.js")
                    page.open(visited.url)
                    if worker:
                        page.wait_for_worker()
                    # What the browser still fetches for itself (the icon, the manifest).
                    time.sleep(1)
                    counts.append(downloads(visited))
                finally:
                    visited.stop()
            alone, kept = counts
            twice = {name: count for name, count in kept.items() if count > max(alone.get(name, 0), 1)}
            check(not twice, f"on {host}, the service worker downloaded again what the page had: {twice} "
                             f"(without it: {alone})")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def deploy_second_version(folder):
    """Deploys a second build over the first, as the build would write it:
    its style sheet changed, and so its page, which asks for the style sheet
    at its new revised address (and says it is the second); its service
    worker with a new cache name and, where it lists them, the new digests.
    Returns the new cache name."""
    def write(name, text):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            file.write(text)
        return hashlib.sha256(text.encode()).hexdigest()

    def read(name):
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            return file.read()

    digests = {"quenmar.css": write("quenmar.css", read("quenmar.css") + "\n:root { --deployment: 2; }\n")}
    page = read("index.html").replace("<head>", '<head>\n<meta name="quenmar-deployment" content="2">', 1)
    page = re.sub(r'"quenmar\.css(\?v=[0-9a-f]+)?"', f'"quenmar.css?v={digests["quenmar.css"][:16]}"', page)
    digests["./"] = write("index.html", page)
    worker = read("sw.js")
    cache = "quenmar-5ec0d0000000000d"
    worker, found = re.subn(r"""(["'])quenmar-[0-9a-f]+\1""", f'"{cache}"', worker)
    check(found == 1, "the service worker names its cache once")
    if re.search(r"""["'][^"']+["']:\s*["'][0-9a-f]{64}["']""", worker):
        for name, digest in digests.items():
            entry = rf"""(["']){re.escape(name)}\1:\s*(["'])[0-9a-f]{{64}}\2"""
            worker, found = re.subn(entry, f'"{name}":"{digest}"', worker)
            check(found == 1, f"the service worker lists {name} once")
    write("sw.js", worker)
    return cache


def check_new_version_arrives(page, server, options):
    """A new build deployed on a host that sends only Last-Modified, its
    files a month old, so that the browser's HTTP cache holds the first
    build's as fresh: after one visit that brings the new service worker,
    the next visit shows the new build."""
    folder = fresh_copy(options.site, age=30 * DAY)
    deployed = SiteServer(folder)
    try:
        page.open(deployed.url)
        page.wait_for_worker()
        cache = deploy_second_version(folder)
        page.browser.reload()
        page.wait_usable()
        wait(lambda: page.js("caches.keys()") == [cache], "the new service worker to take over, alone")
        page.browser.reload()
        page.wait_usable()
        shown = page.js("[document.querySelector('meta[name=\"quenmar-deployment\"]') !== null, "
                        "getComputedStyle(document.documentElement).getPropertyValue('--deployment').trim()]")
        check(shown == [True, "2"], f"the second version's page and style sheet show ({shown})")
    finally:
        deployed.stop()
        shutil.rmtree(folder, ignore_errors=True)


# The form's behaviour as the window's (the Calculate table, "?", Clear, the
# range message, About) is the end-to-end scenario's, which runs on the page
# too (tests/e2e, the chromium and firefox drivers); these are what only a
# page must show.
FORM_CHECKS = [check_texts_and_layout, check_screens_and_text_sizes, check_fields_for_touch_keyboards,
               check_tab_order, check_key_filter, check_keys_before_the_core, check_message_is_modal, check_about,
               check_paste, check_keyboard_without_keys]
SITE_CHECKS = [check_content_security_policy, check_privacy, check_accessibility, check_installable, check_offline,
               check_first_visit_downloads_once, check_new_version_arrives]


def run_checks(checks, options, run):
    """Runs each check through `run(check, browser, server)` in one browser,
    each with a site of its own on a new port, so that no page, storage or
    service worker carries over; prints a line a check and returns the exit
    status."""
    failed = 0
    browser = start_browser(options)
    try:
        for function in checks:
            server = SiteServer(options.site)
            browser.viewport(800, 600)
            name = function.__name__[len("check_"):]
            started = time.monotonic()
            try:
                run(function, browser, server)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--browser", choices=("chromium", "firefox"), required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--group", choices=("form", "site"), required=True)
    parser.add_argument("--tools", help="the folder with node_modules (axe-core, puppeteer-core)")
    parser.add_argument("--main-credit", default="")
    parser.add_argument("--splash-credit", default="")
    parser.add_argument("--screenshots")
    parser.add_argument("--only", help="run only the named checks (comma-separated, without check_)")
    options = parser.parse_args()

    checks = FORM_CHECKS if options.group == "form" else SITE_CHECKS
    if options.browser == "firefox":
        # Installability is Chromium's own report.
        checks = [c for c in checks if c is not check_installable]
    if options.only:
        checks = [c for c in checks if c.__name__[len("check_"):] in options.only.split(",")]
    return run_checks(checks, options, lambda function, browser, server:
                      function(Page(browser, server.url), server, options))

if __name__ == "__main__":
    sys.exit(main())
