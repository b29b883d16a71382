"""Checks a wbstudy report in a real browser (headless Chromium).

check_report.py REPORT.html --csv LONG.csv --boxes N [--zips N] [--screenshot PNG]
    [--contains TEXT]...

- the file names no URL and holds no script, and the browser loads nothing
  but the page itself and logs no error or warning;
- the figures are there, as many of each kind as the study has, each an SVG
  that is drawn (not empty) and whose box panels and labels do not overlap;
- every cell of the summary tables holds the figures of the long CSV that
  `wbstudy summary --long --csv` wrote with the same options, and the CSV
  the page offers for download is that file byte for byte.
"""

import argparse
import base64
import csv
import io
import json
import math
import re
import sys

from browser import Browser

failures = []


def fail(text):
    failures.append(text)


def static_checks(text):
    for pattern, what in ((r"://", "a URL"), (r"<script", "a script"), (r"\bsrc\s*=", "a src"),
                          (r"url\(", "a CSS url()"), (r"@import", "a CSS import")):
        if re.search(pattern, text, re.IGNORECASE):
            fail(f"the page holds {what}")
    for href in re.findall(r'href="([^"]*)"', text):
        if not (href.startswith("#") or href.startswith("data:text/csv;base64,")):
            fail(f"a link out of the page: {href[:60]}")


FIGURES = """
Array.from(document.querySelectorAll('figure.plot')).map(f => {
  const svg = f.querySelector('svg');
  const box = svg ? svg.getBoundingClientRect() : {width: 0, height: 0};
  const shapes = svg ? svg.querySelectorAll('path, line, rect, circle').length : 0;
  const drawn = svg ? svg.getBBox() : {width: 0, height: 0};
  const rect = f.getBoundingClientRect();
  // The labels under a box plot's axis: the texts below its plot area.
  const labels = svg ? Array.from(svg.querySelectorAll('text'))
      .filter(t => t.getAttribute('text-anchor') !== null || t.getAttribute('transform'))
      .map(t => { const r = t.getBoundingClientRect();
                  return [r.left, r.top, r.right, r.bottom, t.textContent]; }) : [];
  return {kind: f.dataset.kind, name: f.dataset.name, width: box.width, height: box.height,
          drawn: [drawn.width, drawn.height], shapes: shapes,
          rect: [rect.left + scrollX, rect.top + scrollY, rect.right + scrollX,
                 rect.bottom + scrollY], labels: labels};
})
"""

CELLS = """
Array.from(document.querySelectorAll('table.summary td[data-measure]')).map(td => {
  const tr = td.closest('tr');
  return [td.closest('table').dataset.kind, tr.dataset.condition, tr.dataset.statistic,
          td.dataset.measure, td.dataset.estimate, td.dataset.mcse, td.textContent];
})
"""

UNDEFINED = """
Array.from(document.querySelectorAll('p[data-undefined]')).map(p => p.dataset.undefined)
"""


def overlapping(a, b):
    return a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5


def check_figures(figures, csv_rows, boxes, zips):
    kinds = {}
    for f in figures:
        kinds.setdefault(f["kind"], []).append(f)
        if not (f["width"] > 50 and f["height"] > 50 and f["drawn"][0] > 50 and f["drawn"][1] > 50):
            fail(f"figure {f['kind']} {f['name']} is not drawn: {f['width']}x{f['height']}")
        if f["shapes"] < 5:
            fail(f"figure {f['kind']} {f['name']} has {f['shapes']} shapes")
    measures = {r["measure"] for r in csv_rows
                if r["estimate"] and r["measure"] not in ("samplings", "non_finite")}
    shown = {f["name"] for f in kinds.get("measure", [])}
    if shown != measures:
        fail(f"measure figures {sorted(shown)}, the CSV's measures {sorted(measures)}")
    if len(kinds.get("measure", [])) != len(measures):
        fail("a measure has two figures")
    if len(kinds.get("box", [])) != boxes:
        fail(f"{len(kinds.get('box', []))} box plot panels, expected {boxes}")
    if len(kinds.get("zip", [])) != zips:
        fail(f"{len(kinds.get('zip', []))} zip plots, expected {zips}")
    # The box panels side by side, and each panel's labels, never meet.
    panels = kinds.get("box", [])
    for i, a in enumerate(panels):
        for b in panels[i + 1:]:
            if overlapping(a["rect"], b["rect"]):
                fail(f"box panels {a['name']} and {b['name']} overlap")
        labels = a["labels"]
        for j, p in enumerate(labels):
            for q in labels[j + 1:]:
                if overlapping(p, q):
                    fail(f"box panel {a['name']}: the texts '{p[4]}' and '{q[4]}' overlap")
    return {k: len(v) for k, v in kinds.items()}


def close(text, value):
    shown = float(text)
    return math.isclose(shown, value, rel_tol=6e-4, abs_tol=1e-300) or (
        value != 0 and abs(shown - value) <= 5e-4 * abs(value) + 1e-12)


def check_cells(cells, undefined, csv_rows):
    table = {}
    for kind, condition, statistic, measure, estimate, mcse, text in cells:
        key = (condition, statistic, measure)
        if key in table:
            fail(f"two cells for {key}")
        table[key] = (estimate, mcse, text)
    undefined_measures = {m for names in undefined for m in names.split()}
    seen = set()
    for r in csv_rows:
        key = (r["condition"], r["statistic"], r["measure"])
        if key not in table:
            if not (r["estimate"] == "" and r["measure"] in undefined_measures):
                fail(f"the table lacks {key} = {r['estimate']} ({r['mcse']})")
            continue
        seen.add(key)
        estimate, mcse, text = table[key]
        if (estimate, mcse) != (r["estimate"], r["mcse"]):
            fail(f"{key}: the table has {estimate} ({mcse}), the CSV {r['estimate']} ({r['mcse']})")
        shown = text.rstrip("!").split(" (")[0]
        if r["estimate"] == "":
            if shown != "undefined":
                fail(f"{key}: shows {text} for an undefined figure")
        elif r["estimate"] in ("Inf", "-Inf"):
            if shown not in ("inf", "-inf", "Inf", "-Inf"):
                fail(f"{key}: shows {text} for {r['estimate']}")
        elif not close(shown, float(r["estimate"])):
            fail(f"{key}: shows {text} for {r['estimate']}")
    for key in set(table) - seen:
        fail(f"the table has {key}, which the CSV lacks")
    return len(seen)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("report")
    parser.add_argument("--csv", required=True)
    parser.add_argument("--boxes", type=int, required=True)
    parser.add_argument("--zips", type=int, default=0)
    parser.add_argument("--screenshot")
    parser.add_argument("--contains", action="append", default=[],
                        help="a text the page must show as text (repeatable)")
    args = parser.parse_args()

    text = open(args.report, encoding="utf-8").read()
    static_checks(text)
    csv_bytes = open(args.csv, "rb").read()
    csv_rows = list(csv.DictReader(io.StringIO(csv_bytes.decode("utf-8", "replace"), newline="")))

    with Browser() as browser:
        url = browser.open(args.report)
        if browser.evaluate("document.scripts.length") != 0:
            fail("the page has a script")
        figures = browser.evaluate(FIGURES)
        cells = browser.evaluate(CELLS)
        undefined = browser.evaluate(UNDEFINED)
        link = browser.evaluate("document.querySelector('a[download]').href")
        for shown in args.contains:
            if not browser.evaluate(f"document.body.textContent.includes({json.dumps(shown)})"):
                fail(f"the page does not show the text {shown}")
        if args.screenshot:
            browser.screenshot(args.screenshot, width=1100, height=1400)
        errors = browser.errors()
        requests = browser.requests()

    for e in errors:
        fail(f"the browser said: {e}")
    if requests != [url]:
        fail(f"the page loaded {requests}, not only itself")
    counts = check_figures(figures, csv_rows, args.boxes, args.zips)
    compared = check_cells(cells, undefined, csv_rows)
    prefix = "data:text/csv;base64,"
    if not link.startswith(prefix) or base64.b64decode(link[len(prefix):]) != csv_bytes:
        fail("the page's CSV is not the summary's")
    if args.screenshot:
        with open(args.screenshot, "rb") as png:
            if png.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("the screenshot is not a PNG")

    print(f"figures {counts}, {compared} cells equal to the CSV, {len(csv_rows)} CSV rows")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
