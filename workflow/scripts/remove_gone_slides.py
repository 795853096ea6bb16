#!/usr/bin/env python3
"""A slide gone from the slides folder takes its results with it: its map,
tables, grid, contact sheet and record in results/map/, and the cells its
last run moved into results/cells/ (as results/logs/<stem>_cells.list names
them). Each slide gone is said in one line. The stems still there come as
hex, so that any name passes through Snakemake and the shell unchanged.

usage: remove_gone_slides.py [STEM_HEX] ..."""
import os
import sys

MAP_FILES = ("_map.svg", "_cells.tsv", "_cells.geojson", "_record.json", ".qptma", "_sheet.png")


def cells_of(stem):
    """The cells the slide's last run moved in: plain names, NUL-separated
    (or a name a line, as earlier versions wrote)."""
    listed = os.path.join(b"results/logs", stem + b"_cells.list")
    try:
        with open(listed, "rb") as f:
            text = f.read()
    except OSError:
        return [], listed
    names = text.split(b"\0") if b"\0" in text else text.split(b"\n")
    return [n for n in names if n and b"/" not in n and n.startswith(stem + b"_")], listed


def main():
    present = {bytes.fromhex(stem) for stem in sys.argv[1:]}
    try:
        records = os.listdir(b"results/map")
    except OSError:
        return
    for name in sorted(records):
        if not name.endswith(b"_record.json"):
            continue
        stem = name[: -len(b"_record.json")]
        if stem in present or not stem:
            continue
        cells, listed = cells_of(stem)
        for path in [os.path.join(b"results/cells", c) for c in cells] + [listed] + [
            os.path.join(b"results/map", stem + suffix.encode()) for suffix in MAP_FILES
        ]:
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
        shown = stem.decode("utf-8", "backslashreplace").encode("unicode_escape").decode("ascii")
        print(f"tmacut workflow: slide {shown} is gone from the slides folder: its map, record "
              f"and {len(cells)} cells were removed", file=sys.stderr)


if __name__ == "__main__":
    main()
