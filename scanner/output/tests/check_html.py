#!/usr/bin/env python3
"""The HTML page rendered by headless Chromium: the example's page, whose
rendered DOM must show the tables with the counts of the same run's CSV, the
matrix and the picture; and a page of hostile names (<script>, attribute
breakers, bytes that are not UTF-8), which must show them as text, keep its
title and create no script, no image and no event handler; and a page of
100 files by 100 tables, whose picture must draw folders, each a link to its
files in the matrix. Screenshots of all three go to WORKDIR for a person to
look at.

usage: check_html.py CHROMIUM FIXTURE HOST MODEL WORKDIR"""
import collections
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

from hostile_cases import CASES, fixture_args, text

TITLE = "virOdu report"
CHROMIUM_TIMEOUT = 120  # seconds; a first start builds its caches


class Dom(HTMLParser):
    """The parts of a dumped DOM the checks read: every element with its
    attributes, the title, and the rows of cell texts of each section's tables."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.title = None
        self.rows = collections.defaultdict(list)  # section id -> [[cell text]]
        self.svg_texts = []
        self._section = None
        self._cell = None
        self._row = None
        self._in_title = False
        self._svg_text = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.append((tag, attrs))
        if tag == "section":
            self._section = attrs.get("id")
        elif tag == "tr":
            self._row = []
        elif tag in ("td", "th") and self._row is not None:
            self._cell = []
        elif tag == "title" and self.title is None and not self._section:
            self._in_title, self.title = True, ""
        elif tag == "text":
            self._svg_text = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._row.append("".join(self._cell))
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.rows[self._section].append(self._row)
            self._row = None
        elif tag == "title":
            self._in_title = False
        elif tag == "text" and self._svg_text is not None:
            self.svg_texts.append("".join(self._svg_text))
            self._svg_text = None
        elif tag == "section":
            self._section = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)
        if self._in_title:
            self.title += data
        if self._svg_text is not None:
            self._svg_text.append(data)


def chromium(binary, page, *args):
    with tempfile.TemporaryDirectory() as profile:
        command = [binary, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--hide-scrollbars", f"--user-data-dir={profile}"]
        # Chromium refuses to run as root inside its sandbox.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        if shutil.which(binary) is None:
            raise RuntimeError(f"no Chromium ({binary}): run tools/setup.sh")
        run = subprocess.run(command + list(args) + ["file://" + os.path.abspath(page)],
                             capture_output=True, timeout=CHROMIUM_TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError(f"chromium failed ({run.returncode}): {run.stderr.decode(errors='replace')[-2000:]}")
    return run.stdout


def render(binary, page, screenshot):
    chromium(binary, page, "--window-size=1280,2000", f"--screenshot={screenshot}")
    with open(screenshot, "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            raise RuntimeError(f"{screenshot} is not a PNG")
    dom = Dom()
    dom.feed(chromium(binary, page, "--dump-dom").decode("utf-8"))
    return dom


def safety(dom, name):
    """Data must never become markup that runs or loads."""
    failures = []
    if dom.title != TITLE:
        failures.append(f"{name}: title {dom.title!r}")
    for tag, attrs in dom.elements:
        if tag in ("script", "img", "iframe", "object", "embed", "link", "base", "form"):
            failures.append(f"{name}: a {tag} element {attrs}")
        for key, value in attrs.items():
            if key.startswith("on"):
                failures.append(f"{name}: an event handler {key}={value!r} on {tag}")
            if key == "href" and value and value.lower().lstrip().startswith("javascript:"):
                failures.append(f"{name}: a script link {value!r}")
    policies = [a.get("content", "") for t, a in dom.elements
                if t == "meta" and a.get("http-equiv", "").lower() == "content-security-policy"]
    if len(policies) != 1 or "default-src 'none'" not in policies[0] or "script-src" in policies[0]:
        failures.append(f"{name}: Content-Security-Policy {policies}")
    return failures


def check_example(binary, host, model, workdir):
    page = os.path.join(workdir, "example.html")
    subprocess.run([host, "--html", page, model], check=True, capture_output=True)
    dom = render(binary, page, os.path.join(workdir, "example.png"))
    failures = safety(dom, "example")

    rows = list(csv.reader(io.StringIO(
        subprocess.run([host, "--format", "csv", model], check=True, capture_output=True).stdout.decode("utf-8"),
        newline="")))[1:]
    per_table = collections.defaultdict(collections.Counter)
    files_of = collections.defaultdict(set)
    cells = collections.Counter()
    for file, _line, _statement, table, access, _via, _callee in rows:
        per_table[table][access or "other"] += 1
        files_of[table].add(file)
        cells[(file, table)] += 1
    want = {t: [str(c["read"]), str(c["write"]), str(c["ddl"]), str(c["other"]), str(sum(c.values())),
                str(len(files_of[t]))] for t, c in per_table.items()}
    got = {r[0]: r[1:] for r in dom.rows["tables"][1:]}
    if got != want:
        failures.append(f"tables section:\n  got  {got}\n  want {want}")

    header, *body = dom.rows["matrix"]
    shown = {(r[0], t): int(v) for r in body for t, v in zip(header[1:], r[1:]) if v}
    if shown != dict(cells):
        failures.append(f"matrix:\n  got  {shown}\n  want {dict(cells)}")
    if len(dom.rows["occurrences"]) - 1 != len(rows):
        failures.append(f"{len(dom.rows['occurrences']) - 1} references shown for {len(rows)}")

    curves = sum(1 for t, a in dom.elements if t == "path")
    if curves != len(cells):
        failures.append(f"{curves} curves in the picture for {len(cells)} file and table pairs")
    if len(dom.svg_texts) != len(per_table) + len({f for f, _ in cells}):  # a label per table and per file
        failures.append(f"picture labels {dom.svg_texts}")
    return failures


def as_shown(raw):
    # HTML parsing turns CR LF and lone CR into LF.
    return text(raw).replace("\r\n", "\n").replace("\r", "\n")


def check_hostile(binary, fixture, workdir):
    page = os.path.join(workdir, "hostile.html")
    with open(page, "wb") as f:
        subprocess.run([fixture, "html", *fixture_args()], check=True, stdout=f)
    dom = render(binary, page, os.path.join(workdir, "hostile.png"))
    failures = safety(dom, "hostile")
    names = sorted(as_shown(c[2]) for c in CASES)
    for section, column in (("tables", 0), ("occurrences", 2), ("flagged", 4), ("unparsed", 2), ("warnings", 1)):
        shown = sorted(r[column] for r in dom.rows[section][1:])
        if shown != names:
            failures.append(f"{section}: names shown as\n  {shown}\n  want {names}")
    callees = [r[5] for r in dom.rows["occurrences"][1:]]
    if callees != [as_shown(c[1]) for c in CASES]:
        failures.append(f"callees shown as {callees}")
    return failures


SCALE_FILES = 100
SCALE_TABLES = 100
SCALE_FOLDER_LEVELS = 2  # the picture's folders beyond 30 files


def scale_args():
    """Each file uses three tables; ten folders of ten files, two levels deep."""
    args = []
    for f in range(SCALE_FILES):
        for t in (f, (f + 1) % SCALE_TABLES, (f * 7 + 3) % SCALE_TABLES):
            args += [f"svc{f // 10}/pkg/File{f}.py", "execute", f"schema.table_{t:03}"]
    return args


def check_scale(binary, fixture, workdir):
    page = os.path.join(workdir, "scale.html")
    with open(page, "wb") as f:
        subprocess.run([fixture, "html", *scale_args()], check=True, stdout=f)
    dom = render(binary, page, os.path.join(workdir, "scale.png"))
    failures = safety(dom, "scale")
    rows = list(csv.reader(io.StringIO(subprocess.run([fixture, "csv", *scale_args()], check=True,
                                                      capture_output=True).stdout.decode("utf-8"), newline="")))[1:]
    cells = collections.Counter((r[0], r[3]) for r in rows)
    folder_of = {file: "/".join(file.split("/")[:SCALE_FOLDER_LEVELS]) + "/" for file, _ in cells}
    folder_pairs = {(folder_of[file], table) for file, table in cells}
    folders = set(folder_of.values())
    if len(dom.rows["tables"]) - 1 != SCALE_TABLES:
        failures.append(f"scale: {len(dom.rows['tables']) - 1} tables listed for {SCALE_TABLES}")
    if sorted(dom.svg_texts[:len(folders)]) != sorted(folders) or len(dom.svg_texts) != len(folders) + SCALE_TABLES:
        failures.append(f"scale: picture labels {dom.svg_texts[:len(folders) + 2]}... for the folders {sorted(folders)}")
    curves = sum(1 for t, a in dom.elements if t == "path")
    if curves != len(folder_pairs):
        failures.append(f"scale: {curves} curves for {len(folder_pairs)} folder and table pairs")
    links = {a["href"][1:] for t, a in dom.elements if t == "a" and a.get("href", "").startswith("#folder-")}
    anchors = {a["id"] for t, a in dom.elements if t == "tr" and a.get("id", "").startswith("folder-")}
    if len(links) != len(folders) or links != anchors:
        failures.append(f"scale: folder links {sorted(links)} and matrix rows {sorted(anchors)}")
    header, *body = dom.rows["matrix"]
    shown, folder, misplaced = {}, None, []
    for r in body:
        if len(r) == 1:
            folder = r[0]
            continue
        if folder_of.get(r[0]) != folder:
            misplaced.append((r[0], folder))
        shown.update({(r[0], t): int(v) for t, v in zip(header[1:], r[1:]) if v})
    if shown != dict(cells) or misplaced:
        failures.append(f"scale: matrix cells differ ({len(shown)} for {len(cells)}) or files outside their folder "
                        f"{misplaced[:5]}")
    return failures


def main():
    binary, fixture, host, model, workdir = sys.argv[1:6]
    os.makedirs(workdir, exist_ok=True)
    failures = (check_example(binary, host, model, workdir) + check_hostile(binary, fixture, workdir) +
                check_scale(binary, fixture, workdir))
    for f in failures:
        print("FAIL:", f)
    print(f"screenshots in {workdir}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
