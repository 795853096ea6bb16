#!/usr/bin/env python3
"""Writes the map files of a slide whose scan could not be converted, so that
the batch page lists it with the reason: <stem>_figures.txt (the reason, then
the caption), a cell table with no cells, an empty GeoJSON collection and an
SVG that shows the reason.

usage: write_failed_map.py STEM REASON OUT_DIR"""
import json
import os
import sys
from xml.sax.saxutils import escape


def main():
    stem, reason, out = sys.argv[1:4]
    reason = " ".join(reason.split())  # one line
    files = {
        f"{stem}_figures.txt": f"{reason}\n{stem}: not cut. {reason}\n",
        f"{stem}_cells.tsv": "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\n",
        f"{stem}_cells.geojson": json.dumps({"type": "FeatureCollection", "features": []}) + "\n",
        f"{stem}_map.svg": '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1200 60" width="100%" font-family="sans-serif">\n'
        f"<title>{escape(stem)}</title>\n"
        f'<text x="10" y="35" font-size="20">{escape(stem)}: not cut. {escape(reason)}</text>\n</svg>\n',
    }
    for name, text in files.items():
        path = os.path.join(out, name)
        with open(path + ".partial", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".partial", path)


if __name__ == "__main__":
    main()
