#!/usr/bin/python3
"""Checks of the statistics view in a real browser (Chromium or Firefox ESR):
every case of the shared table (tests/statistics/cases.json, computed by R)
filled into its form as a person would, by the fields' labels (correlate's
table pasted into the Data form), and its results and sentence read back; a refused input (a study's at its field
alone), the table of studies' names, a pasted table of studies, a link
opened afresh, Back and Forward, the pictures' marks where their numbers
put them and their words off their lines, phones, larger text, no line
break inside a number, results of several rows, the Plan section's curves,
the keyboard, axe-core, the policy, privacy and offline after one visit.

Usage: statistics_checks.py --browser chromium|firefox --site DIR --cases FILE
                            [--tools DIR] [--screenshots DIR] [--only NAMES]
Prints one line per check and exits 1 when any failed."""

import argparse
import json
import os
import re
import shutil
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import check, wait_until  # noqa: E402
from site_server import SiteServer  # noqa: E402
from web_checks import deploy_second_version, fresh_copy, run_checks, start_browser  # noqa: E402

POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
          "connect-src 'self'; manifest-src 'self'; worker-src 'self'; base-uri 'none'; form-action 'none'")
# A guard against a hang, never a measure of speed (see web_checks.py).
TIMEOUT = 60
TARGET = 44
PHONES = (320, 360, 414)
STATISTICS_FILES = ("statistics.html", "statistics.js", "statistics.css", "quenmar-statistics.js",
                    "quenmar-statistics.wasm")
# The README's example, as a spreadsheet copies it (a header, tabs) and as R
# prints a data frame (row numbers, spaces).
PASTED = {"a spreadsheet's copy": "study\tr\tN\nSmith\t0.5\t40\nJones\t0.6\t90\nLee\t0.4\t25\nKim\t0.2\t400\n"
                                  "Ortiz\t0.7\t60\n",
          "R's print of a data frame": "    r   n\n1 0.5  40\n2 0.6  90\n3 0.4  25\n4 0.2 400\n5 0.7  60\n"}


def wait(probe, what, timeout=TIMEOUT):
    return wait_until(probe, timeout, what)


class View:
    """The statistics view in a browser."""

    def __init__(self, browser, server):
        self.browser = browser
        self.server = server

    def js(self, expression):
        return self.browser.run(expression)

    def open(self, request=""):
        self.browser.open(f"{self.server.url}statistics.html" + (f"#{request}" if request else ""))
        wait(lambda: self.js("performance.getEntriesByName('quenmar-statistics-usable').length > 0"),
             "the statistics core to be ready")
        self.wait_shown()

    def wait_shown(self):
        """Until the view shows what its address asks for."""
        wait(lambda: self.js("document.body.dataset.shown === location.hash.slice(1)"), "the view to show its address")

    def choose(self, command):
        self.js(f"(document.querySelector('nav a[href=\"#{command}\"]').click(), true)")
        wait(lambda: self.js("document.getElementById('FormTitle').textContent") == command, f"the form of {command}")
        self.wait_shown()

    def field(self, label):
        """The id of the control its label names."""
        found = self.js(f"(() => {{ const l = [...document.querySelectorAll('#Fields label')].find((l) => "
                        f"l.textContent === {label!r} && l.offsetParent !== null); return l ? l.htmlFor : null; }})()")
        check(found is not None, f"a field labelled {label!r}")
        return found

    def type_into(self, element_id, text):
        """Clicks into a control, empties it as a person would and types."""
        self.js(f"(document.getElementById({element_id!r}).scrollIntoView({{block: 'center'}}), true)")
        self.browser.click(element_id)
        self.js(f"(() => {{ const f = document.getElementById({element_id!r}); f.select(); return true; }})()")
        self.browser.press("Backspace")
        if text:
            self.browser.type(text)

    def select(self, element_id, word):
        # A choice, made from the keyboard: the list's first letters.
        self.js(f"(() => {{ const s = document.getElementById({element_id!r}); s.value = {word!r}; "
                "s.dispatchEvent(new Event('change', {bubbles: true})); return true; })()")

    def compute(self):
        self.js("(document.getElementById('Compute').scrollIntoView({block: 'center'}), (delete document.body.dataset.shown), true)")
        self.browser.click("Compute")
        self.wait_shown()

    def results(self):
        """The results as shown, or None when there are none: the values of
        one row by name, their text and TSV; of several, `rows`, each by name,
        its text and the TSV that Copy takes."""
        shown = self.js("""(() => document.getElementById('Results').hidden ? null : {
            text: document.getElementById('TextLine').textContent,
            apa: document.getElementById('Sentence').textContent,
            several: document.getElementById('Values').classList.contains('rows'),
            head: [...document.querySelectorAll('#Values thead th')].map((cell) => cell.textContent),
            cells: [...document.querySelectorAll('#Values tbody tr')].map((row) => [...row.cells].map((c) => c.textContent)),
            tsv: document.getElementById('CopyTsv').dataset.tsv})()""")
        if shown is None:
            return None
        if not shown["several"]:
            shown["values"] = {cells[0]: [cells[1], cells[2]] for cells in shown["cells"]}
            return shown
        # The table's columns may come in another order than the TSV's.
        tsv = [line.split("\t") for line in shown["tsv"].splitlines()]
        copied = [dict(zip(tsv[0], line)) for line in tsv[1:]]
        shown["rows"] = [{name: [text, data.get(name)] for name, text in zip(shown["head"], cells)}
                         for cells, data in zip(shown["cells"], copied)]
        shown["values"] = shown["rows"][0]
        return shown

    def studies(self):
        return self.js("[...document.querySelectorAll('#Studies tbody tr')].map((row) => "
                       "[...row.querySelectorAll('input')].map((input) => input.value))")

    def fill_studies(self, pairs):
        """One row of the table for each R:N, typed in, rows added as needed."""
        while self.js("document.querySelectorAll('#Studies tbody tr').length") < len(pairs):
            self.browser.click("AddStudy")
        rows = self.js("[...document.querySelectorAll('#Studies tbody tr')].map((row, i) => "
                       "[...row.querySelectorAll('input')].map((input) => (input.id = input.id || "
                       "`study-${i + 1}-${input.name}`)))")
        for (label, r, n), pair in zip(rows, pairs):
            value, size = pair.split(":")
            self.type_into(r, value)
            self.type_into(n, size)


def fill_case(view, case):
    """The case's command line, into its form, by the fields' labels."""
    view.choose(case["command"])
    arguments = list(case["arguments"])
    positional = view.js("[...document.querySelectorAll('#Fields label')].map((l) => l.textContent)"
                         ".filter((name) => /^[RN][12]?$/.test(name))")
    pairs = []
    given = {}
    while arguments:
        argument = arguments.pop(0)
        if argument.startswith("--"):
            given[argument[2:]] = arguments.pop(0)
        elif ":" in argument:
            pairs.append(argument)
        else:
            given[positional[len([name for name in given if name in positional])]] = argument
    designs = view.js("[...document.querySelectorAll('input[id^=\"design-\"]')].map((radio) => radio.id)")
    if designs:
        # The first design that shows every field the case gives.
        shown = lambda name: view.js(f"[...document.querySelectorAll('#Fields label')].some((l) => "
                                     f"l.textContent === {name!r} && l.offsetParent !== null)")
        chosen = None
        for design in designs:
            view.browser.click(design)
            if all(shown(name) for name in given):
                chosen = design
                break
        check(chosen is not None, f"a design that shows the fields {sorted(given)}")
    if view.js("document.getElementById('design-separate') !== null"):
        design = "separate" if "r34" in given else "shared"
        # Only the chosen design's fields are to be seen.
        seen = view.js("['r34', 'r14', 'r24'].map((f) => document.getElementById(`field-${f}-block`).offsetParent !== null)")
        check(seen == [design == "separate"] * 3, f"the {design} design shows r34, r14, r24: {seen}")
    if pairs:
        view.fill_studies(pairs)
    for name, value in given.items():
        control = view.field(name)
        if view.js(f"document.getElementById({control!r}).tagName") == "SELECT":
            view.select(control, value)
        else:
            view.type_into(control, value)
    view.compute()


def close_enough(shown, expected):
    if isinstance(expected, str):
        return shown == expected
    try:
        number = float(shown)
    except ValueError:
        return False  # NA, or a word, where R has a number
    return abs(number - expected) <= 1e-10 * max(1.0, abs(expected))


# A value as the text form writes it: six decimals with a sign, an integer,
# a p below what six decimals show, or a word (a list of a table's columns).
TEXT_FORM = re.compile(r"[+-]?\d*\.\d{6}|\d+|<\.000001|[a-zA-Z-]+(,[a-zA-Z-]+)*")


def text_form_of(shown, expected):
    """Whether `shown` is R's value as the text form writes it (a word, such
    as a study's label, as it is)."""
    if isinstance(expected, str):
        return shown == expected
    if not TEXT_FORM.fullmatch(shown):
        return False
    if shown == "<.000001":
        return expected < 0.000001
    if not re.fullmatch(r"[+-]?[\d.]+", shown):
        return False  # a word where R has a number
    return abs(float(shown) - expected) <= 0.0000005 + 1e-9 * max(1.0, abs(expected))


# ---- The forms, against R ----

def differences(view, case):
    """How the results shown differ from R's case: the line quenmar-cli
    prints and the sentence exactly, each value's text as the text form
    writes R's value, its TSV to R's digits."""
    shown = view.results()
    if shown is None:
        return [f"{case['name']}: no results ({view.js('document.body.innerText')[:300]})"]
    failures = []
    if shown["text"] != case["text"]:
        failures.append(f"{case['name']}: prints {shown['text']!r}, R's table {case['text']!r}")
    if shown["apa"] != case["apa"]:
        failures.append(f"{case['name']}: the sentence {shown['apa']!r}, R's table {case['apa']!r}")
    expected_rows = case.get("rows", [case.get("values")])
    shown_rows = shown.get("rows") or [shown["values"]]
    if len(shown_rows) != len(expected_rows):
        failures.append(f"{case['name']}: {len(shown_rows)} rows shown, R's table has {len(expected_rows)}")
    for row, (values, expected_values) in enumerate(zip(shown_rows, expected_rows)):
        where = f"{case['name']}" + (f", row {row + 1}" if "rows" in case else "")
        for name, expected in expected_values.items():
            if (name not in values or not text_form_of(values[name][0], expected)
                    or not close_enough(values[name][1], expected)):
                failures.append(f"{where}: {name} {values.get(name)}, R gives {expected!r}")
        for name, (text, data) in values.items():
            if name not in expected_values and (text, data) != ("NA", "NA"):
                failures.append(f"{where}: {name} shows {text}, where R's table has nothing")
    return failures


def check_cases(view, options):
    """Every case of the shared table, typed into its form: the line
    quenmar-cli prints and the sentence exactly, each value's text as the
    text form writes R's value, its TSV to R's digits."""
    view.open()
    # The commands with a form, as the page lists them from the core's table.
    shown = view.js("[...document.querySelectorAll('nav a')].map((link) => link.textContent)")
    check(len(shown) > 0, "the page lists the commands it has a form for")
    with open(options.cases, encoding="utf-8") as file:
        # A case whose table comes on standard input has no form.
        cases = [case for case in json.load(file) if case["command"] in shown and "input" not in case]
    failures = []
    for case in cases:
        fill_case(view, case)
        failures += differences(view, case)
    check(not failures, "\n  " + "\n  ".join(failures))
    several = len([case for case in cases if "rows" in case])
    check(several > 0, "R's table has results of several rows for the forms")
    print(f"note - {len(cases)} cases of the table, each typed into its form, {several} of several rows")


# The options of the Data form, the only names its address may hold.
DATA_OPTIONS = {"x", "y", "covariates", "method", "alternative", "level", "decimal"}


def paste_data(view, text):
    """A table pasted into the Data form, as a spreadsheet's copy arrives."""
    view.js(f"(() => {{ const a = document.getElementById('field-FILE'); a.focus(); a.value = {json.dumps(text)}; "
            "a.dispatchEvent(new Event('input', {bubbles: true})); return true; })()")


def fill_data_case(view, case):
    """A case of a command of a table (correlate, the tables of studies): its
    table pasted into the Data form, its options (every argument but the
    file, -) into their fields."""
    view.open()
    view.choose(case["command"])
    paste_data(view, case["input"])
    arguments = [argument for argument in case["arguments"] if argument != "-"]
    while arguments:
        name, value = arguments.pop(0)[2:], arguments.pop(0)
        control = view.field(name)
        if view.js(f"document.getElementById({control!r}).tagName") == "SELECT":
            view.select(control, value)
        else:
            view.type_into(control, value)
    view.compute()


SCATTER = """(() => {
    const svg = document.querySelector('#PictureSvg svg');
    const axis = (selector, start, end) => { const a = svg.querySelector(selector).dataset;
      return (v) => +a[start] + (v - +a.from) / (+a.to - +a.from) * (+a[end] - +a[start]); };
    const x = axis('.axis:not(.vertical)', 'xFrom', 'xTo'), y = axis('.axis.vertical', 'yFrom', 'yTo');
    return {points: [...svg.querySelectorAll('circle')].map((c) => [+c.getAttribute('cx'), +c.getAttribute('cy')]),
            fit: !!svg.querySelector('g.fit'), described: svg.querySelector('desc').textContent,
            x: DATA.map((pair) => x(pair[0])), y: DATA.map((pair) => y(pair[1]))};
  })()"""


def check_data_form(view, options):
    """correlate's Data form: each case of R's table pasted as its table, its
    results R's; the address keeps the options, never the data; the scatter
    plot's points are the pairs; a link opened afresh asks for the data
    again; the result's r and N go on into the other forms."""
    with open(options.cases, encoding="utf-8") as file:
        # Every pair of a table's columns (rows of several) is the command line's.
        cases = [case for case in json.load(file) if case["command"] == "correlate" and "rows" not in case]
    check(len(cases) > 0, "R's table has cases of correlate")
    failures = []
    for case in cases:
        fill_data_case(view, case)
        failures += differences(view, case)
        request = urllib.parse.unquote(view.js("location.hash.slice(1)"))
        names = {part.split("=")[0] for part in request.split("?", 1)[1].split("&")} if "?" in request else set()
        rows = [line.strip() for line in case["input"].splitlines()[1:] if line.strip()]
        if not names <= DATA_OPTIONS or "\n" in request or any(row in request for row in rows):
            failures.append(f"{case['name']}: the address holds more than the options: {request!r}")
    check(not failures, "\n  " + "\n  ".join(failures))
    print(f"note - {len(cases)} cases of correlate, each pasted into the Data form")
    for record in view.server.requests:
        check("height" not in record.path, f"the host saw the data: {record.path}")

    # The scatter plot of the first case: a point a pair, where the axes put it.
    case = next(case for case in cases if case["name"] == "correlate_pearson")
    pairs = [[float(cell) for cell in line.split(",")] for line in case["input"].splitlines()[1:] if line]
    fill_data_case(view, case)
    picture = view.js(SCATTER.replace("DATA", json.dumps(pairs)))
    off = [(shown, x, y) for shown, x, y in zip(picture["points"], picture["x"], picture["y"])
           if abs(shown[0] - x) > 0.01 or abs(shown[1] - y) > 0.01]
    check(len(picture["points"]) == len(pairs) and not off, f"a point a pair, where the axes put it ({off})")
    shown = view.results()
    check(picture["fit"] and picture["described"] == "Scatter plot of weight against height, N = 12 pairs, with the "
          "least-squares line: " + shown["apa"], f"the line, and the text alternative: {picture['described']!r}")
    check_download(view, "scatter-plot.svg")

    # Its r and N into ci: the very texts of the result.
    r, n = shown["values"]["r"][1], shown["values"]["n"][1]
    uses = view.js("[...document.querySelectorAll('#UsesList a')].map((a) => a.textContent)")
    check(uses == ["ci", "test", "compare, as sample 1", "compare, as sample 2", "power"], f"where r and N go ({uses})")
    view.js("(delete document.body.dataset.shown, [...document.querySelectorAll('#UsesList a')]"
            ".find((a) => a.textContent === 'ci').click(), true)")
    wait(lambda: view.js("document.getElementById('FormTitle').textContent") == "ci", "the ci form")
    view.wait_shown()
    filled = view.js("['R', 'N'].map((f) => document.getElementById(`field-${f}`).value)")
    ci = view.results()
    check(filled == [r, n] and ci is not None and ci["values"]["r"][1] == r and ci["values"]["n"][1] == n,
          f"ci takes r = {r} and N = {n} ({filled}, {ci and ci['apa']})")
    # Back: the Data form with its data, which the page kept.
    view.js("(history.back(), true)")
    wait(lambda: view.js("document.getElementById('FormTitle').textContent") == "correlate", "Back to the Data form")
    view.wait_shown()
    check((view.results() or {}).get("apa") == case["apa"], "Back shows the result again, the data kept")
    view.js("(delete document.body.dataset.shown, [...document.querySelectorAll('#UsesList a')]"
            ".find((a) => a.textContent === 'compare, as sample 2').click(), true)")
    view.wait_shown()
    filled = view.js("['R1', 'N1', 'R2', 'N2'].map((f) => document.getElementById(`field-${f}`).value)")
    check(filled == ["", "", r, n], f"compare takes them as sample 2 ({filled})")

    # A link opened afresh (a new page: the page keeps the data while it is
    # open): the options, and a word that the data are to be pasted again.
    view.browser.open("about:blank")
    view.open("correlate?x=height&y=weight&method=spearman")
    state = view.js("""(() => { const note = document.getElementById('DataAgain');
        return [note.offsetParent !== null, note.textContent, document.getElementById('field-x').value,
                document.getElementById('field-method').value, document.getElementById('field-FILE').value,
                document.getElementById('field-FILE-message').textContent, document.getElementById('Results').hidden,
                document.getElementById('field-FILE').getAttribute('aria-describedby').split(' ').includes(note.id)]; })()""")
    check(state[0] and "paste" in state[1] and state[2:] == ["height", "spearman", "", "required", True, True],
          f"a link brings the options, and asks for the data again ({state})")
    paste_data(view, case["input"])
    check(view.js("document.getElementById('DataAgain').offsetParent === null"), "pasted, the note goes")
    view.compute()
    shown = view.results()
    check(shown is not None and shown["values"]["method"][1] == "spearman" and
          view.js("document.querySelector('#PictureSvg g.fit') === null"),
          "and the result comes, without a line of ranks")
    # The columns offered are the header's (a moment after the typing stops).
    offered = lambda: view.js("[...document.querySelectorAll('#ColumnNames option')].map((o) => o.value)")
    wait(lambda: offered() == ["height", "weight"], "the header's columns to be offered")

    # On a phone, with its result: nothing off the screen, targets for a
    # finger, the picture's words apart (a large mean's long labels too).
    failures = []
    large = next(case for case in cases if case["name"] == "correlate_large_mean")
    for width in PHONES + (800,):
        view.browser.viewport(width, 700)
        target = TARGET if width in PHONES else 0
        fill_data_case(view, large)
        failures += [f"{width} px, {large['name']}: {problem}" for problem in view.js(f"{VIEW_PROBLEMS}({target})")]
        fill_data_case(view, case)
        failures += [f"{width} px: {problem}" for problem in view.js(f"{VIEW_PROBLEMS}({target})")]
        if options.screenshots and width in (360, 800):
            view.js("(document.getElementById('Results').scrollIntoView(), true)")
            os.makedirs(options.screenshots, exist_ok=True)
            view.browser.screenshot(os.path.join(options.screenshots, "web-statistics-scatter-"
                                                 f"{'phone' if width == 360 else 'desktop'}.png"))
    view.browser.viewport(800, 600)
    check(not failures, "\n  " + "\n  ".join(failures))


# The commands that read a table of studies, a row each.
STUDIES_COMMANDS = ("leave-one-out", "influence", "bias", "metareg", "subgroups")


def check_studies_tables(view, options):
    """The commands of a table of studies: each case of R's table pasted into
    the Data form, every row metafor's; and the pictures of subgroups (the
    forest plot of subgroups) and bias (the funnel plot) at a desktop's and a
    phone's width, for the README."""
    with open(options.cases, encoding="utf-8") as file:
        cases = [case for case in json.load(file) if case["command"] in STUDIES_COMMANDS]
    check({case["command"] for case in cases} == set(STUDIES_COMMANDS),
          "R's table has cases of every command of a table of studies")
    failures = []
    for case in cases:
        fill_data_case(view, case)
        failures += differences(view, case)
        # Each draws its picture but influence, and metareg of more than one moderator.
        arguments = case["arguments"]
        moderators = arguments[arguments.index("--moderators") + 1] if "--moderators" in arguments else ""
        pictured = case["command"] != "influence" and "," not in moderators
        if view.js("document.querySelector('#PictureSvg svg') !== null") != pictured:
            failures.append(f"{case['name']}: {'no' if pictured else 'a'} picture")
    check(not failures, "\n  " + "\n  ".join(failures))
    print(f"note - {len(cases)} cases of tables of studies, each pasted into the Data form")
    if options.screenshots:
        for name, picture in (("subgroups_molloy_design", "subgroups"), ("bias_molloy_fixed", "funnel")):
            case = next(case for case in cases if case["name"] == name)
            for width, size in ((800, "desktop"), (360, "phone")):
                view.browser.viewport(width, 800)
                fill_data_case(view, case)
                view.js("(document.getElementById('PictureSvg').scrollIntoView({block: 'center'}), true)")
                os.makedirs(options.screenshots, exist_ok=True)
                view.browser.screenshot(os.path.join(options.screenshots, f"web-statistics-{picture}-{size}.png"))
        view.browser.viewport(800, 600)


def check_refused_input(view, options):
    """A wrong input is refused at its field, with quenmar-cli's message tied
    to it for screen readers, and no number is shown."""
    view.open()
    view.choose("ci")
    view.type_into(view.field("R"), "1.5")
    view.type_into(view.field("N"), "50")
    view.compute()
    state = view.js("""(() => { const f = document.getElementById('field-R');
        const message = document.getElementById('field-R-message');
        return [f.getAttribute('aria-invalid'), f.getAttribute('aria-describedby').split(' ').includes(message.id),
                message.textContent, message.offsetParent !== null,
                document.getElementById('Results').hidden]; })()""")
    check(state == ["true", True, "not a correlation between -1 and 1 (both excluded)", True, True],
          f"R = 1.5 is refused at R, with the message tied to it and no result ({state})")
    # A sample size of 3 and an empty R, each at its own field.
    view.type_into(view.field("R"), "")
    view.type_into(view.field("N"), "3")
    view.compute()
    messages = view.js("['R', 'N'].map((f) => document.getElementById(`field-${f}-message`).textContent)")
    check(messages == ["required", "not an integer above 3"], f"each field says what is wrong ({messages})")
    view.type_into(view.field("R"), "0.5")
    view.type_into(view.field("N"), "50")
    view.compute()
    check(view.results() is not None and view.js("document.querySelectorAll('[aria-invalid]').length") == 0,
          "put right, the result comes and the marks go")


def check_studies_named(view, options):
    """The table of studies as first shown names each row's controls by its
    number and ties them to the row's message, as after a row is added."""
    view.open("average")
    named = view.js("""[...document.querySelectorAll('#Studies tbody tr')].map((row) =>
        [...row.querySelectorAll('input, button')].map((c) => [c.getAttribute('aria-label'),
          !!(c.getAttribute('aria-describedby') || '').split(' ').filter(Boolean).every((id) => document.getElementById(id))]))""")
    expected = [[[f"{what} of study {i}", True] for what in ("Label", "r", "N")] + [[f"Remove study {i}", True]]
                for i in (1, 2)]
    check(named == expected, f"the first rows' controls are named by their numbers ({named})")


def check_refused_study_field(view, options):
    """A study refused for its N marks its N alone, one refused for its r its
    r alone, with the message at the row."""
    for request, row, faulty in (("average?study=0.5:40&study=0.6:3", 2, "n"), ("average?study=1.5:40&study=0.6:90", 1, "r"),
                                 ("average?study=0.5:40&study=:90&method=DL", 2, "r")):
        view.open(request)
        marked = view.js("""[...document.querySelectorAll('#Studies tbody tr')].map((row) =>
            [...row.querySelectorAll('input')].filter((c) => c.getAttribute('aria-invalid') === 'true').map((c) => c.name))""")
        wanted = [[faulty] if i == row else [] for i in range(1, len(marked) + 1)]
        message = view.js(f"document.getElementById('study-{row}-message').textContent")
        check(marked == wanted and message.startswith("R is " if faulty == "r" else "N is "),
              f"{request}: only study {row}'s {faulty} is marked ({marked}, {message!r})")


def check_pasted_table(view, options):
    """A table pasted from a spreadsheet or from R becomes the rows of
    studies; its average is quenmar-cli's."""
    with open(options.cases, encoding="utf-8") as file:
        expected = next(case for case in json.load(file) if case["name"] == "average_dl_readme")
    for source, text in PASTED.items():
        view.open()
        view.choose("average")
        view.browser.click("Pasted")
        view.js(f"(() => {{ const a = document.getElementById('Pasted'); a.value = {text!r}; "
                "a.dispatchEvent(new Event('input', {bubbles: true})); return true; })()")
        view.browser.click("TakePasted")
        rows = view.studies()
        check([row[1:] for row in rows] == [["0.5", "40"], ["0.6", "90"], ["0.4", "25"], ["0.2", "400"], ["0.7", "60"]],
              f"{source}: five studies, r and N in order ({rows})")
        if source == "a spreadsheet's copy":
            check([row[0] for row in rows] == ["Smith", "Jones", "Lee", "Kim", "Ortiz"], f"{source}: the labels")
        view.select("field-method", "DL")
        view.compute()
        shown = view.results()
        check(shown is not None and shown["apa"] == expected["apa"], f"{source}: the average is R's ({shown})")
    # Rows are added and removed.
    before = len(view.studies())
    view.browser.click("AddStudy")
    check(len(view.studies()) == before + 1, "Add a study adds a row")
    view.js("(document.querySelector('#Studies tbody tr:last-child .remove').click(), true)")
    check(len(view.studies()) == before, "Remove takes it away")


def check_links(view, options):
    """A link opened afresh fills the form and shows the result; Back and
    Forward step through earlier results; the host never sees an input."""
    request = "average?study=0.5:40:Smith&study=0.6:90:Jones%20%26%20Co&study=0.4:25&method=REML&level=0.9"
    view.open(request)
    shown = view.results()
    check(shown is not None and shown["values"]["method"][1] == "REML" and shown["values"]["level"][1] == "0.9",
          f"the link shows its result at once ({shown and shown['values'].get('method')})")
    check(view.studies() == [["Smith", "0.5", "40"], ["Jones & Co", "0.6", "90"], ["", "0.4", "25"]],
          f"and fills the table ({view.studies()})")
    check(view.js("document.getElementById('field-method').value") == "REML", "and the method")
    view.choose("test")
    view.type_into(view.field("R"), "0.5")
    view.type_into(view.field("N"), "50")
    view.compute()
    first = view.results()["apa"]
    view.type_into(view.field("N"), "30")
    view.compute()
    second = view.results()["apa"]
    check(first != second, "two results")
    view.js("(history.back(), true)")
    wait(lambda: (view.results() or {}).get("apa") == first, "Back to show the first result")
    view.wait_shown()
    check(view.js("document.getElementById('field-N').value") == "50", "Back fills the form as it was")
    view.js("(history.forward(), true)")
    wait(lambda: (view.results() or {}).get("apa") == second, "Forward to show the second")
    for record in view.server.requests:
        check("R=" not in record.path and "study" not in record.path, f"the host saw an input: {record.path}")


def check_pictures(view, options):
    """The forest plot's and the power curve's marks are where their numbers
    put them, read from the SVG itself; each has its text alternative and
    can be downloaded as the same SVG."""
    view.open("average?study=0.5:40&study=0.6:90&study=0.4:25&study=0.2:400&study=0.7:60&method=DL")
    forest = view.js("""(() => {
        const svg = document.querySelector('#PictureSvg svg');
        const axis = svg.querySelector('.axis');
        const scale = (v) => +axis.dataset.xFrom + (v - +axis.dataset.from) / (+axis.dataset.to - +axis.dataset.from)
                             * (+axis.dataset.xTo - +axis.dataset.xFrom);
        const off = [];
        for (const g of svg.querySelectorAll('g.pooled')) {
          const xs = g.querySelector('polygon').getAttribute('points').split(' ').map((p) => +p.split(',')[0]);
          const want = [scale(+g.dataset.lower), scale(+g.dataset.r), scale(+g.dataset.upper), scale(+g.dataset.r)];
          if (xs.some((x, i) => Math.abs(x - want[i]) > 0.01)) off.push(`diamond ${g.dataset.label}: ${xs} for ${want}`);
        }
        for (const g of svg.querySelectorAll('g.study, g.prediction')) {
          const line = g.querySelector('line');
          const ends = [+line.getAttribute('x1'), +line.getAttribute('x2')];
          const want = [scale(+g.dataset.lower), scale(+g.dataset.upper)];
          if (ends.some((x, i) => Math.abs(x - want[i]) > 0.01)) off.push(`${g.getAttribute('class')}: ${ends} for ${want}`);
        }
        return {off, models: [...svg.querySelectorAll('g.pooled')].map((g) => g.dataset.label),
                studies: svg.querySelectorAll('g.study').length,
                prediction: [...svg.querySelectorAll('g.prediction')].map((g) => [+g.dataset.lower, +g.dataset.upper]),
                described: svg.getAttribute('role') === 'img' && svg.querySelector('desc').textContent,
                width: svg.getBoundingClientRect().width, page: document.documentElement.clientWidth};
      })()""")
    check(not forest["off"], f"the forest plot's marks where their numbers put them: {forest['off']}")
    check(forest["models"] == ["fixed", "random"] and forest["studies"] == 5,
          f"five studies and both models' diamonds ({forest['models']}, {forest['studies']})")
    shown = view.results()
    check(forest["prediction"] == [[float(shown["values"]["pi_lower"][1]), float(shown["values"]["pi_upper"][1])]],
          f"the prediction interval is the result's ({forest['prediction']})")
    check(forest["described"] == "Forest plot of " + shown["apa"], f"its text alternative: {forest['described']!r}")
    check_download(view, "forest-plot.svg")

    view.open("n?R=0.3")
    curve = view.js("""(() => {
        const svg = document.querySelector('#PictureSvg svg');
        const axis = svg.querySelector('.axis:not(.vertical)');
        const x = (v) => +axis.dataset.xFrom + (v - +axis.dataset.from) / (+axis.dataset.to - +axis.dataset.from)
                         * (+axis.dataset.xTo - +axis.dataset.xFrom);
        const marked = svg.querySelector('g.marked');
        const circle = marked.querySelector('circle');
        const target = svg.querySelector('g.target');
        return {n: +marked.dataset.n, power: +marked.dataset.power, cx: +circle.getAttribute('cx'), x: x(+marked.dataset.n),
                target: target && +target.dataset.power, described: svg.querySelector('desc').textContent};
      })()""")
    shown = view.results()
    check(curve["n"] == int(shown["values"]["n"][1]) and abs(curve["power"] - float(shown["values"]["power"][1])) < 1e-12,
          f"the curve marks the answer, N and its power ({curve})")
    check(abs(curve["cx"] - curve["x"]) <= 0.01, f"at its place on the N axis ({curve['cx']} for {curve['x']})")
    check(curve["target"] == 0.8, f"and the target ({curve['target']})")
    check(curve["described"] == "Power curve over N: " + shown["apa"], f"its text alternative: {curve['described']!r}")
    check_download(view, "power-curve.svg")


# The words of the pictures against their lines, in the SVG's own units: a
# marked point's and the target's words off the curve and the axes; the
# forest plot's line of no correlation through no words.
PICTURE_CROSSINGS = r"""(() => {
  const svg = document.querySelector('#PictureSvg svg');
  const crossings = [];
  const box = (t) => { const b = t.getBBox(); return {left: b.x, right: b.x + b.width, top: b.y, bottom: b.y + b.height}; };
  // Whether the segment passes through the box (grown by half the stroke), sampled finely.
  const crosses = (b, x1, y1, x2, y2, half) => {
    for (let i = 0; i <= 50; ++i) {
      const x = x1 + (x2 - x1) * i / 50, y = y1 + (y2 - y1) * i / 50;
      if (x > b.left - half && x < b.right + half && y > b.top - half && y < b.bottom + half) return true;
    }
    return false;
  };
  const words = [...svg.querySelectorAll('g.marked text, g.target text')];
  const curve = svg.querySelector('polyline.curve');
  if (curve) {
    const points = curve.getAttribute('points').trim().split(' ').map((p) => p.split(',').map(Number));
    const lines = [...svg.querySelectorAll('.axis > line:first-of-type')].map((l) =>
      ['x1', 'y1', 'x2', 'y2'].map((a) => +l.getAttribute(a)));
    for (const t of words) {
      const b = box(t);
      for (let i = 0; i + 1 < points.length; ++i) {
        if (crosses(b, ...points[i], ...points[i + 1], 1)) { crossings.push(`"${t.textContent}" crosses the curve`); break; }
      }
      for (const line of lines) {
        if (crosses(b, ...line, 0.5)) crossings.push(`"${t.textContent}" crosses an axis`);
      }
    }
  }
  for (const l of svg.querySelectorAll('line.null')) {
    const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((a) => +l.getAttribute(a));
    for (const t of svg.querySelectorAll('text')) {
      if (crosses(box(t), x1, y1, x2, y2, 0.5)) crossings.push(`the line of no correlation crosses "${t.textContent}"`);
    }
  }
  return crossings;
})()"""


def check_pictures_words_clear(view, options):
    """At a phone's width and a desktop's, the power curve's words (the
    marked N and power, the target) keep off the curve and the axes, wherever
    the point falls: low, high, at either end, on a falling or a flat curve;
    the forest plot's line of no correlation runs through no study's words."""
    failures = []
    requests = ["power?R=0.3&N=4", "power?R=0.05&N=2500", "n?R=0.3", "n?R=0.1&power=0.95", "power?R=0.9&N=5",
                "power?R=0.5&N=30", "power?R=-0.3&N=50&alternative=greater", "power?R=0&N=50",
                "n?R=0.6&power=0.99&alpha=0.001",
                "average?method=REML&study=0.1:20:Smith&study=0.6:90:Jones&study=-0.2:40:Lee&study=0.3:60",
                "average?method=fixed&study=-0.5:40:A%20long%20label%20of%20a%20study&study=0.6:90&study=0.05:400",
                "effect?N=50", "effect?N=50&alternative=greater&rho0=0.2", "effect?N=1000&power=0.95",
                "alpha?R=0.3&N=50", "compare-n?R1=0.5&R2=0.3&ratio=2", "dependent-power?N=200&r12=0.5&r13=0.3&r23=0.4"]
    for width in (360, 800):
        view.browser.viewport(width, 800)
        for request in requests:
            view.open(request)
            failures += [f"{width} px, {request}: {crossing}" for crossing in view.js(PICTURE_CROSSINGS)]
    view.browser.viewport(800, 600)
    check(not failures, "\n  " + "\n  ".join(failures))


PLAN = ("power", "n", "effect", "alpha", "compare-power", "compare-n", "dependent-power", "dependent-n")
# A request of each, and the value its marks stand at along the axis.
PLAN_REQUESTS = (("power?R=0.3&N=60&covariates=2", "n"), ("n?R=0.25&alternative=greater", "n"),
                 ("effect?N=80&rho0=0.1", "effect"), ("alpha?R=0.3&N=50", "n"),
                 ("compare-power?R1=0.5&N1=100&R2=0.3&N2=150", "n1"), ("compare-n?R1=0.5&R2=0.3&ratio=2", "n1"),
                 ("dependent-power?N=200&r12=0.5&r13=0.3&r23=0.4", "n"),
                 ("dependent-n?r12=0.5&r34=0.3&r13=0.4&r14=0.2&r23=0.1&r24=0.3", "n"))
PLAN_MARKS = """((along) => {
    const svg = document.querySelector('#PictureSvg svg');
    const axis = svg.querySelector('.axis:not(.vertical)').dataset;
    const x = (v) => +axis.xFrom + (v - +axis.from) / (+axis.to - +axis.from) * (+axis.xTo - +axis.xFrom);
    return {marks: [...svg.querySelectorAll('g.marked')].map((g) => ({data: {...g.dataset},
              cx: +g.querySelector('circle').getAttribute('cx'), x: x(+g.dataset[along])})),
            target: svg.querySelector('g.target') && +svg.querySelector('g.target').dataset.power,
            described: svg.querySelector('desc').textContent,
            file: document.getElementById('DownloadPicture').download};
  })"""


def check_plan_section(view, options):
    """The power commands are listed under the heading Plan; each one's
    curve marks its answer where the axis puts it, standing for the values
    shown (N, N1 and N2, the correlations found, the power, the target); a
    link of a design brings the design back."""
    view.open()
    sections = view.js("[...document.querySelectorAll('nav .section')].map((s) => "
                       "[s.querySelector('h2').textContent, [...s.querySelectorAll('a')].map((a) => a.textContent)])")
    first = view.js("[...document.querySelectorAll('#Commands a')].map((a) => a.textContent)")
    check(len(sections) == 1 and sections[0][0] == "Plan" and set(PLAN) <= set(sections[0][1])
          and not set(PLAN) & set(first), f"the plan's commands under their heading ({sections}, {first})")
    failures = []
    for request, along in PLAN_REQUESTS:
        view.open(request)
        shown = view.results()
        if shown is None:
            failures.append(f"{request}: no result")
            continue
        picture = view.js(f"{PLAN_MARKS}({along!r})")
        values = {name: float(data) for name, (text, data) in shown["values"].items() if data not in ("NA",)
                  and re.fullmatch(r"[-+.\deE]+", data)}
        if not picture["marks"] or not picture["described"].endswith(": " + shown["apa"]):
            failures.append(f"{request}: {len(picture['marks'])} marks, described {picture['described']!r}")
        for mark in picture["marks"]:
            data = {name: float(value) for name, value in mark["data"].items() if name != "name"}
            if abs(mark["cx"] - mark["x"]) > 0.01:
                failures.append(f"{request}: the mark at {mark['cx']}, its {along} at {mark['x']}")
            for name in ("n", "n1", "n2", "power"):
                if name in data and name in values and data[name] != values[name]:
                    failures.append(f"{request}: the mark's {name} {data[name]}, the result's {values[name]}")
            if "name" in mark["data"]:
                # A correlation found: the result's, at the target power.
                if data["effect"] != values[mark["data"]["name"]] or abs(data["power"] - values["target"]) > 1e-6:
                    failures.append(f"{request}: the mark {mark['data']}, the result's {values}")
        if picture["target"] != values.get("target"):
            failures.append(f"{request}: the target {picture['target']}, the result's {values.get('target')}")
    check(not failures, "\n  " + "\n  ".join(failures))
    check_download(view, "power-curve.svg")
    # A link of the design with no variable shared brings it back, and so
    # does Compute, which asks for the same.
    view.open("dependent-n?r12=0.5&r34=0.3&r13=0.4&r14=0.2&r23=0.1&r24=0.3")
    first = view.results()
    state = view.js("[document.getElementById('design-separate').checked, "
                    "document.getElementById('field-r34-block').offsetParent !== null]")
    view.compute()
    again = view.results()
    check(state == [True, True] and first is not None and again is not None and again["apa"] == first["apa"]
          and "r34=0.3" in view.js("location.hash"), f"the design comes back with the link ({state})")


def check_download(view, name):
    link = view.js("(() => { const a = document.getElementById('DownloadPicture'); return [a.download, a.href, "
                   "document.querySelector('#PictureSvg svg').outerHTML]; })()")
    check(link[0] == name, f"the picture downloads as {name} ({link[0]})")
    prefix = "data:image/svg+xml;charset=utf-8,"
    check(link[1].startswith(prefix), "as SVG")
    svg = urllib.parse.unquote(link[1][len(prefix):])
    check(svg.startswith("<svg ") and svg.count("<g class=") == link[2].count("<g class="),
          "the very picture shown")


# The texts that read wrong when a line breaks inside them: each "p < .001"
# or "r(48) = .50" of the sentence, and each number of the results' table.
BROKEN_TEXTS = r"""(() => {
  const broken = [];
  // How many lines the characters [from, to) of the element's text stand on.
  const lines = (element, from, to) => {
    const range = document.createRange();
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    let at = 0, started = false;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const end = at + node.length;
      if (!started && from < end) { range.setStart(node, from - at); started = true; }
      if (started && to <= end) { range.setEnd(node, to - at); break; }
      at = end;
    }
    const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.bottom)));
    return tops.size;
  };
  const sentence = document.getElementById('Sentence');
  // How wide a text is on one line, in the sentence's font.
  const wide = (text) => {
    const probe = document.createElement('span');
    probe.style.whiteSpace = 'nowrap';
    probe.textContent = text;
    sentence.append(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return width;
  };
  for (const found of sentence.textContent.matchAll(/\S+ [=<>] [^\s,;]+/g)) {
    const end = found.index + found[0].length;
    if (lines(sentence, found.index, end) === 1) continue;
    // Only what is wider than a line (with the comma that goes with it) may
    // break, and only before its sign.
    const sign = found.index + found[0].search(/ [=<>] /) + 1;
    const held = found[0] + (/[,;]/.test(sentence.textContent[end] || '') ? sentence.textContent[end] : '');
    if (lines(sentence, sign, end) > 1 || wide(held) <= sentence.clientWidth) broken.push(`the sentence breaks "${found[0]}"`);
  }
  for (const cell of document.querySelectorAll('#Values tbody td')) {
    if (lines(cell, 0, cell.textContent.length) > 1) broken.push(`the table breaks ${cell.textContent}`);
  }
  return broken;
})()"""


def check_no_break_inside(view, options):
    """On phones, with the default text and at 200 %, the sentence keeps each
    "p < .001" on one line (one wider than a line breaks before its sign
    alone), and no number of the results' table breaks (its box scrolls
    instead), of one row or of several; what Copy takes is still the core's
    sentence."""
    failures = []
    requests = ["test?R=0.5&N=50", "ci?R=0.123456&N=123456", "compare?R1=0.5&N1=50&R2=0.3&N2=60",
                "dependent?N=103&r12=0.5&r13=0.3&r23=0.4", "dependent?N=103&r12=0.5&r34=0.3&r13=0.4&r14=0.2&r23=0.1&r24=0.3",
                "average?method=REML&study=0.5:40:Smith&study=0.6:90:Jones&study=0.4:25:Lee&study=0.2:400:Kim&"
                "study=0.7:60:Ortiz", "power?R=0.05&N=2500", "n?R=0.3",
                "dependent?N=103&r12=0.5&r13=0.3&r23=0.4&method=all"]
    for setting, fonts in (("the default text", {}), ("a default font of 32 px", {"default_font": 32})):
        browser = start_browser(options, **fonts) if fonts else view.browser
        try:
            shown = View(browser, view.server)
            for width in PHONES:
                browser.viewport(width, 800)
                for request in requests:
                    shown.open(request)
                    failures += [f"{width} px, {setting}, {request}: {problem}" for problem in shown.js(BROKEN_TEXTS)]
        finally:
            if fonts:
                browser.quit()
    view.browser.viewport(800, 600)
    view.open("test?R=0.5&N=50")
    check(view.js("document.getElementById('Sentence').textContent") == "r(48) = .50, 95% CI [.26, .68], p < .001",
          "the sentence's text is the core's")
    check(not failures, "\n  " + "\n  ".join(failures))


# What is wrong with the view as it shows: it scrolls sideways, a control
# reaches off the screen, a text is cut by its box, and on a phone a control
# smaller than a finger or a field's text under 16 px.
VIEW_PROBLEMS = r"""((target) => {
  const problems = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width + 0.5) {
    problems.push(`the view scrolls sideways (${document.documentElement.scrollWidth} px in ${width} px)`);
  }
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const name = (e) => e.id || e.name || e.textContent.trim().slice(0, 20) || e.tagName;
  for (const e of document.querySelectorAll('input, select, textarea, button, a[href], svg')) {
    if (!shown(e)) continue;
    const r = e.getBoundingClientRect();
    if (r.left < -0.5 || r.right > width + 0.5) problems.push(`${name(e)} reaches off the screen (${r.left}..${r.right})`);
    // A radio is pressed at itself or at a label of its own: the larger is its target.
    const pressed = e.type === 'radio'
      ? [e, ...e.labels].map((t) => t.getBoundingClientRect()).reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a))
      : r;
    if (target && e.tagName !== 'svg' && (pressed.width < target - 0.01 || pressed.height < target - 0.01)) {
      problems.push(`${name(e)} is ${pressed.width.toFixed(1)} x ${pressed.height.toFixed(1)}, under ${target} x ${target}`);
    }
    if (target && ['INPUT', 'SELECT', 'TEXTAREA'].includes(e.tagName) && parseFloat(getComputedStyle(e).fontSize) < 16) {
      problems.push(`${name(e)}'s text is ${getComputedStyle(e).fontSize}`);
    }
  }
  // Words that must stand whole on the screen (a data table may scroll
  // sideways in its own box; its title may not).
  for (const e of document.querySelectorAll('h2, h3, caption, legend')) {
    if (!shown(e)) continue;
    const range = document.createRange();
    range.selectNodeContents(e);
    for (const r of range.getClientRects()) {
      if (r.width > 0 && (r.right > width + 0.5 || r.left < -0.5)) problems.push(`the title ${name(e)} reaches off the screen`);
    }
    let box = e.parentElement;
    while (box && getComputedStyle(box).overflowX === 'visible') box = box.parentElement;
    if (box && box !== document.documentElement && box !== document.body) {
      const inner = box.getBoundingClientRect();
      for (const r of range.getClientRects()) {
        if (r.width > 0 && r.right > inner.right + 0.5) problems.push(`the title ${name(e)} is cut by its scrolling box`);
      }
    }
  }
  // The pictures' words: inside the picture, none over another.
  for (const svg of document.querySelectorAll('svg')) {
    if (!shown(svg)) continue;
    const frame = svg.getBoundingClientRect();
    const boxes = [...svg.querySelectorAll('text')].map((t) => [t.textContent, t.getBoundingClientRect()]);
    for (const [text, r] of boxes) {
      if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5) problems.push(`the picture's "${text}" reaches out of it`);
    }
    for (let i = 0; i < boxes.length; ++i) {
      for (let j = i + 1; j < boxes.length; ++j) {
        const [a, ra] = boxes[i], [b, rb] = boxes[j];
        const across = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const down = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (across > 1 && down > 1) problems.push(`the picture's "${a}" and "${b}" overlap`);
      }
    }
  }
  for (const e of document.querySelectorAll('p, label, button, th, td, h1, h2, a, span, legend')) {
    if (!shown(e) || e.closest('svg') || e.closest('.visually-hidden') || e.querySelector('.visually-hidden')) continue;
    const range = document.createRange();
    range.selectNodeContents(e);
    const outer = e.getBoundingClientRect();
    for (const r of range.getClientRects()) {
      if (r.width > 0 && (r.right > outer.right + 1 || r.left < outer.left - 1) && getComputedStyle(e).overflow === 'visible'
          && r.right > width + 0.5) problems.push(`the text of ${name(e)} is cut`);
    }
  }
  return problems;
})"""


def check_phones_and_text_sizes(view, options):
    """At 320, 360 and 414 CSS pixels and with text at 200 %: nothing off the
    screen, nothing sideways, targets for a finger, fields' text of 16 px,
    titles whole, and the pictures' words inside them and apart."""
    failures = []
    requests = ["ci", "average?study=0.5:40:Smith&study=0.6:90&study=0.2:400&method=REML", "dependent",
                "n?R=0.3", "test?R=1.5&N=3", "correlate?x=a", "dependent?N=103&r12=0.5&r13=0.3&r23=0.4&method=all",
                "effect?N=50", "compare-n?R1=0.5&R2=0.3&ratio=2", "compare-effect?R1=0.5&N1=100&N2=120"]
    for setting, fonts in (("the default text", {}), ("a default font of 32 px", {"default_font": 32})):
        browser = start_browser(options, **fonts) if fonts else view.browser
        try:
            shown = View(browser, view.server)
            for width in PHONES + (800,):
                browser.viewport(width, 700)
                for request in requests:
                    shown.open(request)
                    if request == "dependent":
                        browser.click("design-separate")
                    target = TARGET if width in PHONES else None
                    for problem in shown.js(f"{VIEW_PROBLEMS}({target or 0})"):
                        failures.append(f"{width} px, {setting}, {request}: {problem}")
            if not fonts and options.screenshots:
                for width, name in ((800, "desktop"), (360, "phone")):
                    for request, picture in (("average?study=0.5:40:Smith&study=0.6:90:Jones&study=0.4:25:Lee&"
                                              "study=0.2:400:Kim&study=0.7:60:Ortiz&method=REML", "forest"),
                                             ("n?R=0.3", "power"), ("effect?N=50", "effect"),
                                             ("dependent?N=103&r12=0.5&r13=0.3&r23=0.4&method=all", "rows")):
                        browser.viewport(width, 800)
                        shown.open(request)
                        shown.js("(document.getElementById('Results').scrollIntoView(), true)")
                        os.makedirs(options.screenshots, exist_ok=True)
                        browser.screenshot(os.path.join(options.screenshots,
                                                        f"web-statistics-{picture}-{name}.png"))
        finally:
            if fonts:
                browser.quit()
    view.browser.viewport(800, 600)
    check(not failures, "\n  " + "\n  ".join(failures))


def check_keyboard(view, options):
    """Every control is reached with Tab, and the form is used with keys
    alone: a command chosen, fields typed, Compute pressed."""
    view.open("average")
    focusable = view.js("[...document.querySelectorAll('a[href], input, select, textarea, button')]"
                        ".filter((e) => e.getClientRects().length > 0 && !e.disabled).length")
    view.js("(document.activeElement.blur(), document.body.focus(), true)")
    reached = set()
    for _ in range(focusable + 5):
        view.browser.press("Tab")
        reached.add(view.js("(() => { const e = document.activeElement; return e.id || e.name + ':' + "
                            "[...document.querySelectorAll(e.tagName)].indexOf(e); })()"))
    check(len(reached) >= focusable, f"Tab reaches every control ({len(reached)} of {focusable})")
    view.open("ci")
    view.js("(document.getElementById('field-R').focus(), true)")
    view.browser.type("0.5")
    view.browser.press("Tab")
    view.browser.type("50")
    view.browser.press("Enter")
    wait(lambda: view.results() is not None, "Return in a field to compute")
    check(view.results()["apa"].startswith("r(48) = .50"), "from the keyboard alone")
    # The command's links from the keyboard.
    view.js("(document.querySelector('nav a[href=\"#power\"]').focus(), true)")
    view.browser.press("Enter")
    wait(lambda: view.js("document.getElementById('FormTitle').textContent") == "power", "Enter on a command's link")


def check_accessibility(view, options):
    with open(os.path.join(options.tools, "node_modules", "axe-core", "axe.min.js"), encoding="utf-8") as source:
        axe = source.read()
    failures = []
    for width in (800, 360):
        view.browser.viewport(width, 700)
        for request in ("ci", "average?study=0.5:40&study=0.6:90&method=DL", "dependent?N=50&r12=.9&r13=.9&r23=-.5",
                        "test?R=1.5&N=x", "n?R=0.3", "correlate?x=a", "effect?N=50",
                        "dependent?N=103&r12=0.5&r13=0.3&r23=0.4&method=all"):
            view.open(request)
            view.js(f"(() => {{ {axe}\n; return true; }})()")
            found = view.js("axe.run(document).then((result) => result.violations.map((v) => "
                            "v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')))")
            failures += [f"{width} px, {request}: {violation}" for violation in found]
    view.browser.viewport(800, 600)
    check(not failures, "axe finds nothing:\n  " + "\n  ".join(failures))


def check_policy_and_privacy(view, options):
    view.open("test?R=0.5&N=50")
    policy = view.js("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    check(policy == POLICY, f"the policy is the site's ({policy!r})")
    stored = view.js("[document.cookie, localStorage.length, sessionStorage.length]")
    check(stored == ["", 0, 0], f"no cookie and nothing stored ({stored})")
    origins = view.js("[...new Set(performance.getEntriesByType('resource').map((e) => new URL(e.name).origin))]")
    check(all(origin == view.server.url.rstrip("/") for origin in origins), f"every request stays on the site ({origins})")
    site_files = set(os.listdir(options.site))
    for record in view.server.requests:
        check(record.method in ("GET", "HEAD"), f"only reads: {record.method} {record.path}")
        check(record.path.split("?")[0].lstrip("/") in site_files | {""}, f"only the site's own files: {record.path}")


def check_the_converter_links_here(view, options):
    """The converter's first visit loads nothing of the statistics; its
    visible link leads here, and this view's link leads back."""
    view.browser.open(view.server.url)
    wait(lambda: view.js("performance.getEntriesByName('quenmar-usable').length > 0"), "the converter to be ready")
    time.sleep(1)
    loaded = [r.path.split("?")[0].lstrip("/") for r in view.server.requests]
    check(not set(loaded) & set(STATISTICS_FILES), f"the converter loads nothing of the statistics ({loaded})")
    link = view.js("(() => { const a = document.getElementById('StatisticsLink'); const r = a.getBoundingClientRect(); "
                   "return [a.textContent, r.width > 0 && r.height > 0, new URL(a.href).pathname]; })()")
    check(link == ["Statistics", True, "/statistics.html"], f"a visible link to the statistics ({link})")
    view.browser.click("StatisticsLink")
    wait(lambda: view.js("performance.getEntriesByName('quenmar-statistics-usable').length > 0"), "the statistics view")
    view.browser.click("ConverterLink")
    wait(lambda: view.js("performance.getEntriesByName('quenmar-usable').length > 0"), "the converter again")


def missing_from_worker(view):
    """The view's files the service worker's caches do not hold."""
    kept = view.js("caches.keys().then((names) => Promise.all(names.map((name) => caches.open(name)"
                   ".then((cache) => cache.keys())))).then((lists) => lists.flat().map((r) => r.url))")
    return [name for name in STATISTICS_FILES if not any(url.endswith("/" + name) for url in kept)]


def check_offline(view, options):
    """After one visit to the view, it works without the network."""
    view.open()
    wait(lambda: view.js("navigator.serviceWorker.controller !== null"), "the service worker to take over")
    # The worker's own copies: the browser's HTTP cache might answer offline
    # too, but keeps nothing for sure.
    missing = missing_from_worker(view)
    check(not missing, f"the worker keeps the view ({missing} missing)")
    view.server.stop()
    view.browser.open(f"{view.server.url}statistics.html#test?R=0.5&N=50")
    wait(lambda: view.js("performance.getEntriesByName('quenmar-statistics-usable').length > 0"),
         "the view, offline")
    shown = view.results()
    check(shown is not None and shown["apa"] == "r(48) = .50, 95% CI [.26, .68], p < .001",
          f"offline, the view computes ({shown and shown['apa']})")


def check_offline_after_an_update(view, options):
    """The view, used once, stays usable offline after a new build has come
    through the converter's page: the new worker keeps what the old one had."""
    # A month old, so that the new build's files are newer by the clock too.
    folder = fresh_copy(options.site, age=30 * 24 * 3600)
    deployed = SiteServer(folder)
    try:
        used = View(view.browser, deployed)
        used.open()
        wait(lambda: used.js("navigator.serviceWorker.controller !== null"), "the service worker to take over")
        cache = deploy_second_version(folder)
        used.browser.open(deployed.url)
        # The browser looks for a new worker after a navigation, in its own
        # time; asked now, it looks at once.
        used.js("navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => true)")
        wait(lambda: used.js("caches.keys()") == [cache], "the new build's worker to take over, alone")
        missing = missing_from_worker(used)
        check(not missing, f"the new build's worker keeps the view ({missing} missing)")
        deployed.stop()
        used.browser.open(f"{deployed.url}statistics.html#test?R=0.5&N=50")
        wait(lambda: used.js("performance.getEntriesByName('quenmar-statistics-usable').length > 0"),
             "the view, offline")
        shown = used.results()
        check(shown is not None and shown["apa"] == "r(48) = .50, 95% CI [.26, .68], p < .001",
              f"offline after the update, the view computes ({shown and shown['apa']})")
    finally:
        if not deployed.stopped:
            deployed.stop()
        shutil.rmtree(folder, ignore_errors=True)


CHECKS = [check_cases, check_plan_section, check_data_form, check_studies_tables, check_refused_input, check_studies_named, check_refused_study_field,
          check_pasted_table, check_links, check_pictures, check_pictures_words_clear, check_no_break_inside, check_phones_and_text_sizes, check_keyboard, check_accessibility, check_policy_and_privacy,
          check_the_converter_links_here, check_offline, check_offline_after_an_update]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--browser", choices=("chromium", "firefox"), required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--cases", required=True)
    parser.add_argument("--tools", help="the folder with node_modules (axe-core, puppeteer-core)")
    parser.add_argument("--screenshots")
    parser.add_argument("--only", help="run only the named checks (comma-separated, without check_)")
    options = parser.parse_args()
    checks = CHECKS
    if options.only:
        checks = [c for c in checks if c.__name__[len("check_"):] in options.only.split(",")]
    return run_checks(checks, options, lambda function, browser, server: function(View(browser, server), options))

if __name__ == "__main__":
    sys.exit(main())
