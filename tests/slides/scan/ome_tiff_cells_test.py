#!/usr/bin/env python3
"""Multiplexed fluorescence scans cut into OME-TIFF cells, every file read back
by tifffile, a reader of its own: each channel of each cell is the same
region of the scan (0 past its edges), at its depth, with its channel names,
pixel size and place; the grid found on the DNA channel is the slide's
truth, and each core's every channel is measured as numpy measures it. A bright-field scan's cells are RGB, white past its edges.

usage: ome_tiff_cells_test.py MAKE_MULTIPLEXED_SLIDE TMACUT_MAP MAKE_SLIDE"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

try:
    import numpy
    import tifffile
except ImportError as error:
    print(f"skipped: {error.name} is not installed (python3-tifffile)")
    sys.exit(77)

OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"
NAMES = ["AF488", 'CD3 <&"\u00e9>', "DAPI", "Ki67", "PanCK"]
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
    return condition


def run(*command, status=0):
    done = subprocess.run(command, capture_output=True, text=True)
    check(done.returncode == status, f"{command[0]} exited {done.returncode}: {done.stderr[-400:]}")
    return done


def llround(value):
    """Rounded half away from zero, as the cut rounds a square to a level's pixels."""
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


def table(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def expected_region(scan, left, top, side, fill):
    """The square of the scan (channels first, or RGB last), `fill` where it leaves it."""
    channels_last = scan.ndim == 3 and scan.shape[2] == 3
    height, width = (scan.shape[0], scan.shape[1]) if channels_last else scan.shape[-2:]
    shape = (side, side, 3) if channels_last else (scan.shape[0], side, side)
    region = numpy.full(shape, fill, dtype=scan.dtype)
    x0, y0 = max(left, 0), max(top, 0)
    x1, y1 = min(left + side, width), min(top + side, height)
    if x0 < x1 and y0 < y1:
        if channels_last:
            region[y0 - top:y1 - top, x0 - left:x1 - left] = scan[y0:y1, x0:x1]
        else:
            region[:, y0 - top:y1 - top, x0 - left:x1 - left] = scan[:, y0:y1, x0:x1]
    return region


def check_cells(cells_dir, rows, scan, fill, names, downsample=1, microns=0.65):
    """Every cell of the table against the scan; returns the cells' files read."""
    for row in rows:
        path = os.path.join(cells_dir, row["file"])
        if not check(os.path.exists(path), f"{row['file']} was not written"):
            continue
        with tifffile.TiffFile(path) as cell:
            check(cell.is_ome, f"{row['file']} is not OME-TIFF")
            pixels = cell.series[0].asarray()
            ome = ElementTree.fromstring(cell.ome_metadata)
            levels = len(cell.series[0].levels)
        pixel_node = ome.find(f"{OME}Image/{OME}Pixels")
        got_names = [c.get("Name", "") for c in pixel_node.findall(f"{OME}Channel")]
        check(got_names == names, f"{row['file']}: channels {got_names}, not {names}")
        check(pixels.dtype == scan.dtype, f"{row['file']}: {pixels.dtype}, not {scan.dtype}")
        size = f"{microns * downsample:g}" if microns else None
        check(pixel_node.get("PhysicalSizeX") == size,
              f"{row['file']}: pixel size {pixel_node.get('PhysicalSizeX')}")
        # The table's square in the cut level's pixels; the file says where that
        # lies in level-0 pixels.
        side = max(llround(float(row["side"]) / downsample), 1)
        left, top = llround(float(row["left"]) / downsample), llround(float(row["top"]) / downsample)
        place = {m.get("K"): float(m.text) for m in ome.iter(f"{OME}M")}
        check((place["left"], place["top"]) == (left * downsample, top * downsample),
              f"{row['file']}: placed at {place}, the table's square is at {left}, {top} of its level")
        want = expected_region(scan, left, top, side, fill)
        if check(pixels.shape == want.shape, f"{row['file']}: shape {pixels.shape}, not {want.shape}"):
            check(numpy.array_equal(pixels, want), f"{row['file']}: pixels differ from the scan's region")
        check((levels > 1) == (side > 1024), f"{row['file']}: {levels} levels for a side of {side}")


def check_channel_measures(rows, scan, dna, record, geojson):
    """Each core's every channel measured over its tissue, as numpy measures the
    same scan: the mean and 95th percentile of each channel over the pixels of
    the core's circle whose DNA stands well above the slide's background."""
    with open(record, encoding="utf-8") as f:
        measured_with = json.load(f)["measured_with"]
    check(measured_with.get("channels") == NAMES, f"the record's channels: {measured_with.get('channels')}")
    radius = measured_with["core_radius"] * measured_with["divisor"]
    height, width = scan.shape[1:]
    ys, xs = numpy.mgrid[0:height, 0:width]
    background = numpy.median(scan[dna])
    worst = 0.0
    for row in rows:
        if row["status"] != "detected":
            continue
        x, y = float(row["centre_x"]), float(row["centre_y"])
        tissue = ((xs - x) ** 2 + (ys - y) ** 2 <= radius * radius) & (scan[dna] > 5 * background)
        for channel in range(len(NAMES)):
            values = scan[channel][tissue].astype(numpy.float64)
            for figure, want in (("mean", values.mean()), ("p95", numpy.percentile(values, 95))):
                got = float(row[f"channel_{channel}_{figure}"])
                worst = max(worst, abs(got - want) / want)
                check(abs(got - want) <= 0.01 * want,
                      f"{row['name']} channel {channel} {figure}: {got}, numpy gives {want:.1f}")
    print(f"channel measures: at most {100 * worst:.2f} % from numpy's")
    with open(geojson, encoding="utf-8") as f:
        first = json.load(f)["features"][0]["properties"]["measurements"]
    for name in NAMES:
        check(f"{name}: Mean" in first and f"{name}: 95th percentile" in first,
              f"the GeoJSON has no measurements of {name!r}")


def main():
    make_multiplexed, tmacut_map, make_slide = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        # Cores found on the DNA channel (DAPI, channel 2): the truth's grid.
        run(make_multiplexed, "--width", "2600", "--height", "1800", "--rows", "5", "--cols", "7",
            "--channels", "5", "--missing", "2", "--seed", "4", "--names", ",".join(NAMES),
            "--truth", "truth.tsv", "mx.ome.tif")
        scan_file = tifffile.TiffFile("mx.ome.tif")
        scan = scan_file.series[0].asarray()
        done = run(tmacut_map, "-o", "map", "--cut", "--cells", "cells", "--detection", "robust",
                   "--cell-format", "ome-tiff", "--", "mx.ome.tif")
        check('channel 2 ("DAPI") of 5 channels' in done.stdout, f"not read on DAPI: {done.stdout}")
        rows = table("map/mx_cells.tsv")
        truth = table("truth.tsv")
        by_name = {row["name"]: row for row in rows}
        check(len(rows) == len(truth), f"{len(rows)} cells for {len(truth)} places")
        for place in truth:
            cell = by_name.get(place["name"])
            if not check(cell is not None, f"no cell {place['name']}"):
                continue
            want = "detected" if place["state"] == "painted" else "estimated"
            check(cell["status"] == want, f"{place['name']} is {cell['status']}, not {want}")
            if want == "detected":
                distance = abs(float(cell["centre_x"]) - float(place["x"])) + abs(
                    float(cell["centre_y"]) - float(place["y"]))
                check(distance < 30, f"{place['name']} found {distance:.0f} px from its place")
            check(cell["file"] == f"mx_{place['name']}.ome.tif", f"file column {cell['file']}")
        check_channel_measures(rows, scan, NAMES.index("DAPI"), "map/mx_record.json",
                               "map/mx_cells.geojson")
        check(sorted(os.listdir("cells")) == sorted(row["file"] for row in rows),
              "the cells folder is not the table's files")
        check_cells("cells", rows, scan, 0, NAMES)
        # The page links every cell's OME-TIFF, also when rebuilt from the tables.
        for rebuilt in (False, True):
            if rebuilt:
                run(tmacut_map, "-o", "map", "--cells", "cells", "--index-only", "--", "mx.ome.tif")
            with open("map/index.html", encoding="utf-8") as f:
                page = f.read()
            check("mx_A-1.ome.tif" in page and "no cell image" not in page,
                  f"the page{' rebuilt' if rebuilt else ''} does not link the OME-TIFF cells")

        # Places past every edge and corner, an odd side, and one cut with
        # its pyramid; then the same from level 1.
        header = "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_per_pixel"
        places = [("A-1", 50, 40, 200), ("A-2", 2590, 30, 150), ("B-1", 10, 1790, 101),
                  ("B-2", 2599, 1799, 64), ("C-1", 1300, 900, 1100), ("C-2", 1300, 1750, 300)]
        with open("grid.tsv", "w", encoding="utf-8") as f:
            f.write(header + "\n")
            for name, x, y, side in places:
                row, column = name.split("-")
                f.write(f"{name}\t{row}\t{column}\tdetected\t{x}\t{y}\t{x - side // 2}\t{y - side // 2}"
                        f"\t{side}\t0.5\t\t\n")
        run(tmacut_map, "-o", "gmap", "--cut", "--cells", "gcells", "--grid", "grid.tsv",
            "--cell-format", "ome-tiff", "--channel", "Ki67", "--", "mx.ome.tif")
        grid_rows = table("gmap/mx_cells.tsv")
        check(len(grid_rows) == len(places), f"{len(grid_rows)} cells for {len(places)} places")
        check_cells("gcells", grid_rows, scan, 0, NAMES)
        run(tmacut_map, "-o", "lmap", "--cut", "--cells", "lcells", "--grid", "grid.tsv",
            "--cell-format", "ome-tiff", "--cut-level", "1", "--", "mx.ome.tif")
        check_cells("lcells", table("lmap/mx_cells.tsv"), scan_file.series[0].levels[1].asarray(), 0,
                    NAMES, downsample=2)
        scan_file.close()

        # Refusals: a channel the scan has not, and the format without --cut.
        done = run(tmacut_map, "-o", "nmap", "--cut", "--cells", "ncells", "--channel", "CD99",
                   "--cell-format", "ome-tiff", "--", "mx.ome.tif", status=1)
        check('no channel "CD99"' in done.stderr and 'channel 2 ("DAPI")' in done.stderr,
              f"the unknown channel's report: {done.stderr}")
        run(tmacut_map, "--cell-format", "ome-tiff", "--", "mx.ome.tif", status=2)

        # A bright-field scan: RGB cells, white past the slide's edges.
        run(make_slide, "--width", "1600", "--height", "1200", "--rows", "4", "--cols", "5", "--seed",
            "2", "--margin", "0.02", "bf.png")
        run("vips", "tiffsave", "bf.png", "bf.tif", "--tile", "--pyramid", "--compression", "deflate")
        run(tmacut_map, "-o", "bmap", "--cut", "--cells", "bcells", "--cell-format", "ome-tiff", "--",
            "bf.tif")
        bright = tifffile.imread("bf.tif")
        bright_rows = table("bmap/bf_cells.tsv")
        check(len(bright_rows) == 20, f"{len(bright_rows)} bright-field cells, not 20")
        check_cells("bcells", bright_rows, bright, 255, [""], microns=None)
        with open("bgrid.tsv", "w", encoding="utf-8") as f:
            f.write(header + "\nA-1\tA\t1\tdetected\t20\t1190\t-40\t1130\t120\t0.5\t\t\n")
        run(tmacut_map, "-o", "bgmap", "--cut", "--cells", "bgcells", "--grid", "bgrid.tsv",
            "--cell-format", "ome-tiff", "--", "bf.tif")
        check_cells("bgcells", table("bgmap/bf_cells.tsv"), bright, 255, [""], microns=None)
    for failure in FAILURES[:30]:
        print(failure)
    print("OME-TIFF cells: all agree" if not FAILURES else f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
