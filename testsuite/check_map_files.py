#!/usr/bin/env python3
"""Checks one slide's map files: the GeoJSON and the SVG parse, and the SVG
holds one labelled square per cell of the TSV (usage: check_map_files.py TSV GEOJSON SVG)."""
import csv
import json
import sys
import xml.etree.ElementTree as ElementTree

tsv_path, geojson_path, svg_path = sys.argv[1:4]
with open(tsv_path, newline="") as f:
    cells = list(csv.DictReader(f, delimiter="\t"))
with open(geojson_path) as f:
    collection = json.load(f)
assert collection["type"] == "FeatureCollection"
features = collection["features"]
assert [f["properties"]["name"] for f in features] == [c["name"] for c in cells]
for feature, cell in zip(features, cells):
    assert feature["properties"]["objectType"] == "annotation"
    assert feature["properties"]["classification"]["name"] == cell["status"].capitalize()
    ring = feature["geometry"]["coordinates"][0]
    left, top, side = float(cell["left"]), float(cell["top"]), float(cell["side"])
    assert ring[0] == ring[-1] == [left, top] and ring[2] == [left + side, top + side], (ring, cell)

svg = ElementTree.parse(svg_path).getroot()
ns = "{http://www.w3.org/2000/svg}"
squares = {}
for group in svg.iter(ns + "g"):
    rect, text = group.find(ns + "rect"), group.find(ns + "text")
    if rect is not None and text is not None:
        squares[text.text] = (rect.get("class"), float(rect.get("x")), float(rect.get("y")), float(rect.get("width")))
assert sorted(squares) == sorted(c["name"] for c in cells), (sorted(squares), [c["name"] for c in cells])
for cell in cells:
    assert squares[cell["name"]] == (cell["status"], float(cell["left"]), float(cell["top"]), float(cell["side"]))
print(f"{len(cells)} cells agree")
