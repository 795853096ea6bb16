#!/usr/bin/env python3
"""Maps the labelled slides and tallies each QC flag over their cores.

  qc_calibration.py TMACUT_MAP LABELLED_DIR WORK_DIR [--montage FLAG]

Prints, per flag, how many detected cores it raises on each slide and which;
with --montage, writes WORK_DIR/FLAG.png: every flagged core beside its
slide's first passing ones, to look at."""
import glob
import os
import subprocess
import sys

import pandas as pd
from PIL import Image, ImageDraw

FLAGS = ["little_tissue", "in_pieces", "folded", "blurred", "marked"]


def main():
    tool, labelled, work = sys.argv[1:4]
    montage = sys.argv[sys.argv.index("--montage") + 1] if "--montage" in sys.argv else None
    slides = sorted(glob.glob(os.path.join(labelled, "*.png")))
    subprocess.run([tool, "-o", os.path.join(work, "map"), *slides], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frames = []
    for slide in slides:
        stem = os.path.splitext(os.path.basename(slide))[0]
        table = pd.read_csv(os.path.join(work, "map", stem + "_cells.tsv"), sep="\t",
                            keep_default_na=False, na_values=[""])
        table["slide"] = stem
        table["path"] = slide
        frames.append(table)
    cells = pd.concat(frames)
    cores = cells[cells.status == "detected"]
    print(f"{len(cores)} detected cores on {len(slides)} slides; {sum(cores.qc == 'pass')} pass")
    for flag in FLAGS:
        raised = cores[cores.qc.str.contains(flag)]
        by_slide = ", ".join(f"{s}: {' '.join(g.name)}" for s, g in raised.groupby("slide"))
        print(f"{flag}: {len(raised)}  {by_slide}")
    if montage:
        raised = cores[cores.qc.str.contains(montage)].head(60)
        tiles = []
        for _, core in raised.iterrows():
            image = Image.open(core.path).convert("RGB")
            box = (core.left, core.top, core.left + core.side, core.top + core.side)
            tile = image.crop(box).resize((96, 96))
            ImageDraw.Draw(tile).text((2, 2), f"{core.slide[:6]} {core['name']}", fill=(255, 0, 0))
            tiles.append(tile)
        if tiles:
            sheet = Image.new("RGB", (96 * 10, 96 * ((len(tiles) + 9) // 10)), "white")
            for k, tile in enumerate(tiles):
                sheet.paste(tile, (96 * (k % 10), 96 * (k // 10)))
            sheet.save(os.path.join(work, montage + ".png"))


if __name__ == "__main__":
    main()
