"""What the scoring scripts share: tmacut-map run on one labelled slide, and
its cell table read back."""
import csv
import os
import subprocess
import time


def read_cells(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def map_slide(tmacut_map, labelled, work, name, options):
    """Runs tmacut-map on LABELLED/<name>.png into WORK with OPTIONS; returns
    the rows of its cell table (none when the slide was not cut), whether it
    was cut, and the seconds the run took."""
    started = time.monotonic()
    run = subprocess.run([tmacut_map, "-o", work, *options, "--",
                          os.path.join(labelled, name + ".png")],
                         capture_output=True, text=True)
    seconds = time.monotonic() - started
    table = os.path.join(work, name + "_cells.tsv")
    cut = run.returncode == 0
    cells = read_cells(table) if cut and os.path.exists(table) else []
    return cells, cut, seconds


def ratio(part, whole):
    return part / whole if whole else 1.0
