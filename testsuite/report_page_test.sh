#!/usr/bin/env bash
# The batch page in a real browser: headless Chromium loads index.html from
# disk with no console message; its DOM holds the summary with a slide that
# was not cut first, then one whose cells are missing, then the cut one, with
# their counts; every cell tmacut wrote has its link, every slide with cells
# its contact sheet. Screenshots of the summary, one array and the failed
# slide are kept in SHOTS_DIR (report_summary.png, report_array.png,
# report_failed.png).
#   report_page_test.sh TMACUT TMACUT_MAP MAKE_SLIDE SHOTS_DIR
set -euo pipefail
tmacut=$1 map=$2 make_slide=$3 shots=$4
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/input" "$work/output" "$shots"
"$make_slide" --width 2000 --height 1500 --rows 4 --cols 5 --missing 2 --seed 5 "$work/input/a_cut.png" > /dev/null
"$make_slide" --width 1600 --height 1200 --rows 3 --cols 4 --missing 1 --seed 6 "$work/input/b_incomplete.png" > /dev/null
python3 - "$work/input/c_blank.png" <<'PY'
import struct, sys, zlib
w, h = 1200, 900
raw = b"".join(b"\0" + bytes([250, 250, 250]) * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
(cd "$work" && "$tmacut" > /dev/null 2>&1 || true)
# As if tmacut had stopped in the middle of b_incomplete.
rm "$work/output/b_incomplete_C-3.png" "$work/output/b_incomplete_C-4.png"
(cd "$work" && "$map" > /dev/null 2>&1 || true)

flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile" --enable-logging=stderr --v=0)
page="file://$work/map/index.html"
"$browser" "${flags[@]}" --dump-dom "$page" > "$work/dom.html" 2> "$work/console.txt"
"$browser" "${flags[@]}" --hide-scrollbars --window-size=1200,700 --screenshot="$shots/report_summary.png" \
  "$page" > /dev/null 2>> "$work/console.txt"
"$browser" "${flags[@]}" --hide-scrollbars --window-size=1200,900 --screenshot="$shots/report_array.png" \
  "$page#slide-0" > /dev/null 2>> "$work/console.txt"
"$browser" "${flags[@]}" --hide-scrollbars --window-size=1200,2400 --screenshot="$shots/report_failed.png" \
  "$page" > /dev/null 2>> "$work/console.txt"

status=0
fail() { echo "$*"; status=1; }
grep -E 'CONSOLE|Uncaught|ERR_FILE_NOT_FOUND' "$work/console.txt" && fail "the page logged console messages"
python3 - "$work/dom.html" "$work/output" <<'PY' || status=1
import html.parser, os, re, sys, urllib.parse
dom, output = sys.argv[1], sys.argv[2]
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell, self.links, self.sheets, self.in_summary = [], None, None, set(), 0, False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and a.get("class") == "summary": self.in_summary = True
        if self.in_summary and tag == "tr": self.row = []
        if self.in_summary and tag in ("td", "th") and self.row is not None: self.cell = ""
        if tag == "a" and "href" in a and not a["href"].startswith("#"):
            self.links.add(os.path.basename(urllib.parse.unquote(a["href"])))
        if tag == "img" and "sheet" in (a.get("class") or ""):
            self.sheets += 1
            assert a.get("loading") == "lazy", "a sheet is not loaded lazily"
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None: self.row.append(self.cell.strip()); self.cell = None
        if tag == "tr" and self.row is not None: self.rows.append(self.row); self.row = None
        if tag == "table": self.in_summary = False
page = Page()
page.feed(open(dom, encoding="utf-8").read())
problems = []
names = [row[0] for row in page.rows[1:]]
if names != ["input/c_blank.png", "input/b_incomplete.png", "input/a_cut.png"]:
    problems.append(f"summary order {names}")
rows = {row[0]: row for row in page.rows[1:]}
expect = {"input/a_cut.png": ("4 x 5", "18", "2", "20 / 20", "cut"),
          "input/b_incomplete.png": ("3 x 4", "11", "1", "10 / 12", "cells missing: 2 of 12")}
for name, (grid, detected, estimated, present, status) in expect.items():
    row = rows.get(name, [])
    if row[1:4] + row[6:8] != [grid, detected, estimated, present, status]:
        problems.append(f"summary row {row}")
if not rows.get("input/c_blank.png", ["", "", "", "", "", "", "", ""])[7].startswith("not cut: "):
    problems.append(f"the blank slide's row {rows.get('input/c_blank.png')}")
for cell in os.listdir(output):
    if cell not in page.links:
        problems.append(f"no link to {cell}")
if page.sheets != 2:
    problems.append(f"{page.sheets} contact sheets, not 2")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
for shot in report_summary report_array report_failed; do [ -s "$shots/$shot.png" ] || fail "no screenshot $shot"; done
[ $status -eq 0 ] && echo "summary, links and sheets on the page, no console message, screenshots in $shots"
exit $status
