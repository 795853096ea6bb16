#!/usr/bin/env python3
"""Scores the names tmacut-map gives real cores against the array's own grid.

For every `<name>.png` with a `<name>.grid.json` beside it (each labelled
core's block, and its row and column in that block's lattice), runs
tmacut-map with the options given after `--` and reads `<name>_cells.tsv`.
A labelled core is matched to the nearest cell whose centre lies within 1.5
of its radii. Per slide and in total it prints:

  named    labelled cores (with a place) named right: matched, and their
           block's truth row and column equal the cell's up to one shift
           per block (the shift most of the block's cores share)
  clash    cells matched by two or more labelled cores
  split    truth rows whose cores lie in two or more grid rows, and truth
           columns whose cores lie in two or more grid columns
  merged   grid rows holding cores of two truth rows of one block, and grid
           columns likewise
  off      cells whose centre lies off every block (more than 0.7 of a step
           past its rows and columns)
  twin     pairs of cells whose centres lie within half a step
  on_core  detected cells whose centre lies within 1.5 radii of a label
  found    labelled cores with a detected cell within 1.5 radii
  seconds  the run of tmacut-map on that slide

With --min-named, --min-on-core, --min-found (fractions of the totals) and
--max-clash, --max-twin, --max-off (counts in total), it exits 1 when a
total misses its bound or a slide is not cut, so that a test can guard them.

With --slides A,B only those slides are scored; with --reference-slide R,
slide R is mapped first (with the same options) and every slide is named by
its grid (--reference), as serial sections of one block are.

usage: score_grid.py TMACUT_MAP LABELLED_DIR WORK_DIR [bounds] [--skip-missing]
                     [--slides A,B] [--reference-slide R] [-- OPTIONS]
"""
import argparse
import collections
import json
import math
import os
import subprocess
import sys

from labelled_slides import map_slide, ratio



def row_index(letters):
    """"A" is row 0, "Z" 25, "AA" 26."""
    value = 0
    for c in letters:
        value = value * 26 + ord(c) - ord("A") + 1
    return value - 1


def lattice_place(block, x, y):
    """The block's (column, row) of a point, in steps of its affine lattice."""
    (cx, cy), (rx, ry), (ox, oy) = block["col_step"], block["row_step"], block["origin"]
    det = cx * ry - cy * rx
    dx, dy = x - ox, y - oy
    return (dx * ry - dy * rx) / det, (cx * dy - cy * dx) / det


def score_slide(cells, truth):
    blocks = {b["id"]: b for b in truth["blocks"]}
    labels = truth["cores"]
    for cell in cells:
        cell["row"], cell["column"] = row_index(cell["row"]), int(cell["column"]) - 1
    centre = lambda c: (float(c["centre_x"]), float(c["centre_y"]))
    detected = [c for c in cells if c["status"] == "detected"]
    steps = [min(math.hypot(*b["col_step"]), math.hypot(*b["row_step"])) for b in blocks.values()]
    step = sorted(steps)[len(steps) // 2] if steps else 1.0

    def nearest(label, among):
        best, best_d = None, 1.5 * label["radius"]
        for cell in among:
            x, y = centre(cell)
            d = math.hypot(x - label["x"], y - label["y"])
            if d <= best_d:
                best, best_d = cell, d
        return best

    match = [nearest(l, cells) for l in labels]
    placed = [(l, m) for l, m in zip(labels, match) if l["row"] is not None]
    shifts = collections.defaultdict(collections.Counter)
    for l, m in placed:
        if m is not None:
            shifts[l["block"]][(l["row"] - m["row"], l["col"] - m["column"])] += 1
    shift = {b: counter.most_common(1)[0][0] for b, counter in shifts.items()}
    named = sum(m is not None and (l["row"] - m["row"], l["col"] - m["column"]) ==
                shift[l["block"]] for l, m in placed)

    by_cell = collections.Counter(id(m) for m in match if m is not None)
    clash = sum(1 for n in by_cell.values() if n >= 2)

    grid_rows = collections.defaultdict(set)
    grid_cols = collections.defaultdict(set)
    truth_of_row = collections.defaultdict(set)
    truth_of_col = collections.defaultdict(set)
    for l, m in placed:
        if m is None:
            continue
        grid_rows[(l["block"], l["row"])].add(m["row"])
        grid_cols[(l["block"], l["col"])].add(m["column"])
        truth_of_row[(l["block"], m["row"])].add(l["row"])
        truth_of_col[(l["block"], m["column"])].add(l["col"])
    split = sum(len(s) > 1 for s in grid_rows.values()) + sum(len(s) > 1 for s in grid_cols.values())
    merged = (sum(len(s) > 1 for s in truth_of_row.values()) +
              sum(len(s) > 1 for s in truth_of_col.values()))

    def on_a_block(cell):
        x, y = centre(cell)
        for b in blocks.values():
            col, row = lattice_place(b, x, y)
            if -0.7 <= row <= b["rows"] - 0.3 and -0.7 <= col <= b["cols"] - 0.3:
                return True
        return False

    off = sum(not on_a_block(c) for c in cells)
    points = [centre(c) for c in cells]
    twin = sum(math.hypot(points[i][0] - points[j][0], points[i][1] - points[j][1]) < step / 2
               for i in range(len(points)) for j in range(i + 1, len(points)))
    near = lambda cell, l: math.hypot(centre(cell)[0] - l["x"], centre(cell)[1] - l["y"]) <= \
        1.5 * l["radius"]
    on_core = sum(any(near(c, l) for l in labels) for c in detected)
    found = sum(any(near(c, l) for c in detected) for l in labels)
    return {"labels": len(labels), "placed": len(placed), "cells": len(cells),
            "detected": len(detected), "named": named, "clash": clash, "split": split,
            "merged": merged, "off": off, "twin": twin, "on_core": on_core, "found": found}



def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        at = argv.index("--")
        argv, extra = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser()
    parser.add_argument("tmacut_map")
    parser.add_argument("labelled")
    parser.add_argument("work")
    parser.add_argument("--min-named", type=float, default=0.0)
    parser.add_argument("--min-on-core", type=float, default=0.0)
    parser.add_argument("--min-found", type=float, default=0.0)
    parser.add_argument("--max-clash", type=int, default=None)
    parser.add_argument("--max-twin", type=int, default=None)
    parser.add_argument("--max-off", type=int, default=None)
    parser.add_argument("--slides", default=None)
    parser.add_argument("--reference-slide", default=None)
    parser.add_argument("--skip-missing", action="store_true",
                        help="exit 77 (skipped) when LABELLED_DIR does not exist")
    args = parser.parse_args(argv)
    if args.skip_missing and not os.path.isdir(args.labelled):
        print(f"skipped: no labelled slides at {args.labelled}")
        return 77

    names = sorted(n[:-len(".grid.json")] for n in os.listdir(args.labelled)
                   if n.endswith(".grid.json"))
    if args.slides:
        names = [n for n in names if n in args.slides.split(",")]
    os.makedirs(args.work, exist_ok=True)
    if args.reference_slide:
        reference = os.path.join(args.work, "reference")
        subprocess.run([args.tmacut_map, "-o", reference, *extra, "--",
                        os.path.join(args.labelled, args.reference_slide + ".png")],
                       capture_output=True, check=True)
        extra = [*extra, "--reference", os.path.join(reference, args.reference_slide + ".qptma")]
    keys = ["labels", "placed", "cells", "detected", "named", "clash", "split", "merged", "off",
            "twin", "on_core", "found"]
    total = dict.fromkeys(keys, 0)
    total["seconds"] = 0.0
    not_cut = []
    print(f"{'slide':<18} {'cores':>5} {'cells':>5} {'named':>6} {'clash':>5} {'split':>5} "
          f"{'merged':>6} {'off':>4} {'twin':>4} {'on_core':>7} {'found':>6} {'seconds':>7}")
    for name in names:
        with open(os.path.join(args.labelled, name + ".grid.json"), encoding="utf-8") as f:
            truth = json.load(f)
        cells, cut, seconds = map_slide(args.tmacut_map, args.labelled, args.work, name, extra)
        if not cut:
            not_cut.append(name)
        s = score_slide(cells, truth)
        for key in keys:
            total[key] += s[key]
        total["seconds"] += seconds
        print(f"{name:<18} {s['labels']:>5} {s['cells']:>5} {ratio(s['named'], s['placed']):>6.3f} "
              f"{s['clash']:>5} {s['split']:>5} {s['merged']:>6} {s['off']:>4} {s['twin']:>4} "
              f"{ratio(s['on_core'], s['detected']):>7.3f} {ratio(s['found'], s['labels']):>6.3f} "
              f"{seconds:>7.2f}" + ("  not cut" if not cut else ""))
    named = ratio(total["named"], total["placed"])
    on_core = ratio(total["on_core"], total["detected"])
    found = ratio(total["found"], total["labels"])
    print(f"{'total':<18} {total['labels']:>5} {total['cells']:>5} {named:>6.3f} "
          f"{total['clash']:>5} {total['split']:>5} {total['merged']:>6} {total['off']:>4} "
          f"{total['twin']:>4} {on_core:>7.3f} {found:>6.3f} {total['seconds']:>7.2f}")
    misses = []
    if not_cut:
        misses.append("not cut: " + ", ".join(not_cut))
    for label, value, bound in (("named right", named, args.min_named),
                                ("detected cells on a core", on_core, args.min_on_core),
                                ("cores found", found, args.min_found)):
        if value < bound:
            misses.append(f"{label} {value:.3f} is below {bound}")
    for label, key, bound in (("clashes", "clash", args.max_clash),
                              ("twin cells", "twin", args.max_twin),
                              ("cells off every block", "off", args.max_off)):
        if bound is not None and total[key] > bound:
            misses.append(f"{label} {total[key]} is above {bound}")
    for miss in misses:
        print("missed: " + miss)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
