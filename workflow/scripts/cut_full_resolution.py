#!/usr/bin/env python3
"""Cuts a slide's cells from a finer pyramid level of its scan than the one
detection ran on: each cell's square, as the table gives it in level-0
pixels, scaled to the chosen level, read by vips from that level alone (only
the region needed), white where it reaches past the scan's edge. The files
get tmacut's names.

usage: cut_full_resolution.py SCAN LEVEL CELLS_TSV STEM OUT_DIR

vips only ever sees a link with a plain name, so nothing in the scan's own
name is read as an option."""
import csv
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from convert_slide import ConversionFailed, header, levels, vips  # noqa: E402


def main():
    scan, level, table, stem, out_dir = sys.argv[1:6]
    level = int(level)
    with tempfile.TemporaryDirectory(dir=out_dir) as scratch:
        link = os.path.join(scratch, "scan" + os.path.splitext(scan)[1].lower())
        os.symlink(os.path.abspath(scan), link)
        available = levels(link)
        if not 0 <= level < len(available):
            raise ConversionFailed(f"the scan has no level {level} (levels 0 to {len(available) - 1})")
        width, height, downsample, loader = available[level]
        source = link + f"[{loader[1].lstrip('-')}={loader[2]}]" if loader[0] == "tiffload" else link
        if loader[0] == "openslideload":
            source = f"{link}[level={level}]"
        with open(table, newline="", encoding="utf-8") as f:
            cells = list(csv.DictReader(f, delimiter="\t"))
        # Most levels are 8-bit RGB already: a square inside the scan is then
        # one vips call straight to its file.
        plain_rgb = header("bands", source) == "3" and "uchar" in (header("format", source) or "").lower()
        for cell in cells:
            # Level-0 pixels to this level's: the square keeps its size in the scan.
            left = round(float(cell["left"]) / downsample)
            top = round(float(cell["top"]) / downsample)
            side = round(float(cell["side"]) / downsample)
            x0, y0 = max(left, 0), max(top, 0)
            x1, y1 = min(left + side, width), min(top + side, height)
            out = os.path.join(out_dir, f"{stem}_{cell['name']}.png")
            partial = os.path.join(scratch, "cell.png")
            if plain_rgb and (x0, y0, x1, y1) == (left, top, left + side, top + side):
                vips("crop", source, partial, str(left), str(top), str(side), str(side))
            elif x1 <= x0 or y1 <= y0:
                vips("black", os.path.join(scratch, "black.v"), str(side), str(side), "--bands", "3")
                vips("linear", os.path.join(scratch, "black.v"), partial, "1", "255", "--uchar")
            else:
                cropped = os.path.join(scratch, "crop.v")
                vips("crop", source, cropped, str(x0), str(y0), str(x1 - x0), str(y1 - y0))
                rgb = os.path.join(scratch, "rgb.v")
                bands = int(header("bands", cropped))
                if bands in (2, 4):
                    vips("flatten", cropped, rgb, "--background", "255")
                else:
                    os.replace(cropped, rgb)
                three = os.path.join(scratch, "three.v")
                if int(header("bands", rgb)) == 1:
                    vips("bandjoin", f"{rgb} {rgb} {rgb}", three)
                else:
                    vips("extract_band", rgb, three, "0", "--n", "3")
                vips("embed", three, partial, str(x0 - left), str(y0 - top), str(side), str(side),
                     "--extend", "background", "--background", "255")
            os.replace(partial, out)
        print(f"{len(cells)} cells cut from level {level} ({width} x {height}, downsample {downsample:g})")


if __name__ == "__main__":
    try:
        main()
    except (ConversionFailed, OSError, subprocess.SubprocessError) as failure:
        sys.exit(f"cannot cut the cells from the scan: {failure}")
