#!/usr/bin/env python3
"""Scores tmacut-map's cells against slides whose cores were marked by hand.

For every `<name>.png` with a `<name>.cores.json` beside it (a list of
{"x", "y", "radius"} in the PNG's pixels), runs tmacut-map with the options
given after `--` and reads `<name>_cells.tsv`. Per slide and in total it
prints:

  found    labelled cores with a detected cell's centre within 1.5 radii
  on_core  detected cells whose centre lies within 1.5 radii of a label
  inside   labelled cores whose centre lies inside any cell's square
  double   cells whose square holds two or more labelled centres
  seconds  the run of tmacut-map on that slide

With --min-found, --min-on-core and --min-inside (fractions of the totals)
and --max-double, it exits 1 when a total misses its bound or a slide is not
cut, so that a test can guard the figures.

TMACUT_MAP may be build/map_with_figures, which takes --figure NAME=VALUE
among the options to try the robust detection with other figures.

usage: score_detection.py TMACUT_MAP LABELLED_DIR WORK_DIR [bounds] [--skip-missing]
                          [-- OPTIONS]
"""
import argparse
import json
import math
import os
import sys

from labelled_slides import map_slide, ratio



def score_slide(cells, labels):
    detected = [c for c in cells if c["status"] == "detected"]
    centre = lambda c: (float(c["centre_x"]), float(c["centre_y"]))

    def near(cell, label):
        x, y = centre(cell)
        return math.hypot(x - label["x"], y - label["y"]) <= 1.5 * label["radius"]

    def holds(cell, label):
        left, top, side = float(cell["left"]), float(cell["top"]), float(cell["side"])
        return left <= label["x"] < left + side and top <= label["y"] < top + side

    found = sum(any(near(c, l) for c in detected) for l in labels)
    on_core = sum(any(near(c, l) for l in labels) for c in detected)
    inside = sum(any(holds(c, l) for c in cells) for l in labels)
    double = sum(sum(holds(c, l) for l in labels) >= 2 for c in cells)
    return {"labels": len(labels), "detected": len(detected), "cells": len(cells),
            "found": found, "on_core": on_core, "inside": inside, "double": double}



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
    parser.add_argument("--min-found", type=float, default=0.0)
    parser.add_argument("--min-on-core", type=float, default=0.0)
    parser.add_argument("--min-inside", type=float, default=0.0)
    parser.add_argument("--max-double", type=int, default=None)
    parser.add_argument("--skip-missing", action="store_true",
                        help="exit 77 (skipped) when LABELLED_DIR does not exist")
    args = parser.parse_args(argv)
    if args.skip_missing and not os.path.isdir(args.labelled):
        print(f"skipped: no labelled slides at {args.labelled}")
        return 77

    names = sorted(n[:-len(".cores.json")] for n in os.listdir(args.labelled)
                   if n.endswith(".cores.json"))
    os.makedirs(args.work, exist_ok=True)
    total = {"labels": 0, "detected": 0, "cells": 0, "found": 0, "on_core": 0, "inside": 0,
             "double": 0, "seconds": 0.0}
    not_cut = []
    print(f"{'slide':<18} {'labels':>6} {'cells':>6} {'found':>6} {'on_core':>7} "
          f"{'inside':>6} {'double':>6} {'seconds':>7}")
    for name in names:
        with open(os.path.join(args.labelled, name + ".cores.json"), encoding="utf-8") as f:
            labels = json.load(f)
        cells, cut, seconds = map_slide(args.tmacut_map, args.labelled, args.work, name, extra)
        if not cut:
            not_cut.append(name)
        s = score_slide(cells, labels)
        for key in s:
            total[key] += s[key]
        total["seconds"] += seconds
        print(f"{name:<18} {s['labels']:>6} {s['cells']:>6} "
              f"{ratio(s['found'], s['labels']):>6.3f} {ratio(s['on_core'], s['detected']):>7.3f} "
              f"{ratio(s['inside'], s['labels']):>6.3f} {s['double']:>6} {seconds:>7.2f}"
              + ("  not cut" if not cut else ""))
    found = ratio(total["found"], total["labels"])
    on_core = ratio(total["on_core"], total["detected"])
    inside = ratio(total["inside"], total["labels"])
    print(f"{'total':<18} {total['labels']:>6} {total['cells']:>6} {found:>6.3f} "
          f"{on_core:>7.3f} {inside:>6.3f} {total['double']:>6} {total['seconds']:>7.2f}")
    print(f"slides cut: {len(names) - len(not_cut)} of {len(names)}; labelled cores found "
          f"{total['found']} of {total['labels']}")
    misses = []
    if not_cut:
        misses.append("not cut: " + ", ".join(not_cut))
    if found < args.min_found:
        misses.append(f"found {found:.3f} < {args.min_found}")
    if on_core < args.min_on_core:
        misses.append(f"on_core {on_core:.3f} < {args.min_on_core}")
    if inside < args.min_inside:
        misses.append(f"inside {inside:.3f} < {args.min_inside}")
    if args.max_double is not None and total["double"] > args.max_double:
        misses.append(f"double {total['double']} > {args.max_double}")
    for miss in misses:
        print("below target: " + miss)
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
