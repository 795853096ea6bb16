#!/usr/bin/env python3
"""QuPath's own reading rules, applied to our files.

  check_qupath_files.py GEOJSON QPTMA    checks both files
  check_qupath_files.py --self-test      checks that the rules refuse what QuPath refuses

The rules are written down from QuPath's source (qupath-core, 0.4 to 0.7):
- GeoJSON objects: qupath/lib/io/PathObjectTypeAdapters.java, PathObjectTypeAdapter.read:
  "id" must be a string if present; "geometry" is read by ROITypeAdapters; "properties" must be
  an object; its "name" a string; "color" an int or an array of 3 ints; "classification" as below;
  "isLocked"/"isMissing" primitives read as booleans; "measurements" an object of name -> number
  (MeasurementListTypeAdapter, gson Map<String, Double>) or an array of {name, value};
  "objectType" a string.
- Classifications: qupath/lib/io/GsonTools.java, PathClassTypeAdapter.read: null, a string, or an
  object that is empty, has "colorRGB" or "parentClass", or has "name" (or "names") AND "color";
  anything else throws "Unable to parse PathClass". "color" is an int array of length 0, 1, 3 or
  4 (arrayToRgb), else IllegalArgumentException.
- TMA grids: qupath/lib/gui/.../TMADataIO.java, importDearrayedTMAData: lines are scanned until
  both "TMA grid width:" and "TMA grid height:" were read (Integer.parseInt of the trimmed rest,
  both > 0); the very next line is the header of TMAScoreImporter.readCSV (tab-separated when it
  holds a tab, else comma; Java String.split, so trailing empty fields vanish); blank lines are
  skipped; X, Y, Width and Height are required columns and every value Double.parseDouble;
  Present is Boolean.parseBoolean; "Core name" and "Case ID" (TMACoreObject.KEY_CASE_ID, from
  QuPath 0.4 on; 0.3 read TMACoreObject.KEY_UNIQUE_ID, "Unique ID", which 0.4 and later keep only
  as metadata, so a case ID under that name never reaches them) are optional; DefaultTMAGrid.create(cores, width) lays the cores out row-major, so there must be
  width x height of them."""
import json
import math
import re
import sys


class Refused(Exception):
    pass


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool) and -2**31 <= value < 2**31


def java_double(text):
    # Double.parseDouble: optional sign, digits with a point, exponent, Infinity/NaN; surrounding
    # whitespace is trimmed.
    if text is None:
        raise Refused("a required number is missing (NullPointerException)")
    t = text.strip()
    if not re.fullmatch(r"[+-]?(NaN|Infinity|(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)[fFdD]?", t):
        raise Refused(f"NumberFormatException: {text!r}")
    return float(t.rstrip("fFdD").replace("Infinity", "inf"))


def check_classification(value):
    if value is None or isinstance(value, str):
        return
    if not isinstance(value, dict):
        raise Refused("Unable to parse PathClass")
    if len(value) == 0 or "colorRGB" in value or "parentClass" in value:
        return
    if ("name" in value or "names" in value) and "color" in value:
        color = value["color"]
        if color is not None:
            if not isinstance(color, list) or not all(is_int(c) for c in color):
                raise Refused("the classification's color is not an int array")
            if len(color) not in (0, 1, 3, 4):
                raise Refused("RGB array should have length 0, 1, 3 or 4")
        if "name" in value and not isinstance(value["name"], str):
            raise Refused("the classification's name is not a string")
        return
    raise Refused("Unable to parse PathClass")


def check_feature(feature):
    if not isinstance(feature, dict):
        raise Refused("a feature is not an object")
    if "id" in feature and not isinstance(feature["id"], (str, int, float)):
        raise Refused("id is not a primitive")
    # PathObjectTypeAdapter.read (0.4 on): an id is kept only when
    # java.util.UUID.fromString takes it (five groups of hex digits); any
    # other is dropped with a debug message, so the object gets a new one.
    if "id" in feature and not re.fullmatch(r"[0-9a-fA-F]{1,8}(-[0-9a-fA-F]{1,4}){3}-[0-9a-fA-F]{1,12}",
                                            str(feature["id"])):
        raise Refused(f"QuPath drops the id {feature['id']!r}: not a UUID")
    geometry = feature.get("geometry")
    if not isinstance(geometry, dict) or geometry.get("type") != "Polygon":
        raise Refused("the geometry is not a Polygon")
    for ring in geometry["coordinates"]:
        if len(ring) < 4 or ring[0] != ring[-1]:
            raise Refused("a polygon ring is not closed")
        for point in ring:
            if len(point) != 2 or not all(isinstance(v, (int, float)) and math.isfinite(v) for v in point):
                raise Refused("a coordinate is not a finite number pair")
    properties = feature.get("properties", {})
    if not isinstance(properties, dict):
        raise Refused("properties is not an object")
    if "name" in properties and not isinstance(properties["name"], str):
        raise Refused("name is not a string")
    if "color" in properties:
        color = properties["color"]
        if not (is_int(color) or (isinstance(color, list) and (len(color) != 3 or all(is_int(c) for c in color)))):
            raise Refused("color is neither an int nor an int array")
    if "classification" in properties:
        check_classification(properties["classification"])
    for flag in ("isLocked", "isMissing"):
        if flag in properties and not isinstance(properties[flag], (bool, str, int)):
            raise Refused(f"{flag} is not a primitive")
    measurements = properties.get("measurements")
    if isinstance(measurements, dict):
        for name, value in measurements.items():
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                raise Refused(f"measurement {name!r} is not a number")
    elif isinstance(measurements, list):
        for entry in measurements:
            if not isinstance(entry, dict) or not isinstance(entry.get("name"), str) or \
                    not isinstance(entry.get("value"), (int, float)):
                raise Refused("a measurement is not {name, value}")
    if "objectType" in properties and not isinstance(properties["objectType"], str):
        raise Refused("objectType is not a string")


def check_geojson(text):
    collection = json.loads(text, parse_constant=lambda c: (_ for _ in ()).throw(Refused(f"{c} is not JSON")))
    if collection.get("type") != "FeatureCollection" or not isinstance(collection.get("features"), list):
        raise Refused("not a FeatureCollection")
    for feature in collection["features"]:
        check_feature(feature)
    return len(collection["features"])


def check_qptma(text):
    lines = text.split("\n")
    width = height = -1
    at = 0
    while at < len(lines) and (width < 0 or height < 0):
        line = lines[at]
        at += 1
        try:
            if line.startswith("TMA grid width:"):
                width = int(line.replace("TMA grid width:", "").strip())
            elif line.startswith("TMA grid height:"):
                height = int(line.replace("TMA grid height:", "").strip())
        except ValueError:
            raise Refused(f"NumberFormatException: {line!r}")
    if width <= 0 or height <= 0:
        raise Refused("No grid dimensions available!")
    if at >= len(lines):
        raise Refused("no table")
    header = lines[at]
    delimiter = "\t" if "\t" in header else ","
    columns = header.split(delimiter)
    table = {column: [] for column in columns}
    for line in lines[at + 1:]:
        if not line.strip():
            continue
        values = line.split(delimiter)
        while values and values[-1] == "":
            values.pop()  # Java's split drops trailing empty strings
        for k, column in enumerate(columns):
            table[column].append(values[k] if k < len(values) else None)
    for column in ("X", "Y", "Width", "Height"):
        if column not in table:
            raise Refused("No core locations available!")
    count = len(table["X"])
    for k in range(count):
        for column in ("X", "Y", "Width", "Height"):
            java_double(table[column][k])
    if count != width * height:
        raise Refused(f"{count} cores for a {width} x {height} grid")
    present = table.get("Present")
    return [(table.get("Core name", [None] * count)[k], present is None or present[k] == "true",
             (table.get("Case ID") or [None] * count)[k]) for k in range(count)]


def self_test():
    good = {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]},
            "properties": {"objectType": "annotation", "name": "A-1",
                           "classification": {"name": "Detected", "color": [0, 166, 81]}}}

    def variant(**changes):
        feature = json.loads(json.dumps(good))
        feature["properties"].update(changes)
        return json.dumps({"type": "FeatureCollection", "features": [feature]})

    refused_geojson = [
        variant(classification={"name": "Detected"}),  # what tmacut-map wrote before: no color
        variant(classification={"names": ["A", "B"]}),
        variant(classification={"color": [1, 2, 3]}),
        variant(classification={"name": "X", "color": [1, 2]}),
        variant(classification={"name": "X", "color": "red"}),
        variant(classification=["Detected"]),
        variant(measurements={"Tissue share": "high"}),
        variant(name={"text": "A-1"}),
        json.dumps({"type": "FeatureCollection", "features": [dict(good, geometry={"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 0]]]})]}),
        '{"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [Infinity, 0], [1, 1], [0, 0]]]}}]}',
    ]
    accepted_geojson = [variant(), variant(classification="Detected"), variant(classification={"name": "X", "colorRGB": -1}),
                        variant(classification=None), variant(measurements={"Tissue share": 0.5}, isLocked=True)]
    refused_qptma = [
        "TMA grid width: 2\nCore name\tX\tY\tWidth\tHeight\n",
        "TMA grid width: two\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\n",
        "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\nA-1\t1\t2\t3\n",
        "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\nA-1\t1\t\t3\t3\n",
        "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\nA-1\t1\t2\t3\n",
        "TMA grid width: 2\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\nA-1\t1\t2\t3\t3\n",
        "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\nA-1\t1,5\t2\t3\t3\n",
    ]
    accepted_qptma = ["TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tPresent\tCase ID\nA-1\t-1.5\t2\t3\t3\tfalse\t\n"]
    failures = 0
    for text in refused_geojson:
        try:
            check_geojson(text)
            print(f"accepted what QuPath refuses: {text}")
            failures += 1
        except (Refused, ValueError):
            pass
    for text in refused_qptma:
        try:
            check_qptma(text)
            print(f"accepted what QuPath refuses: {text!r}")
            failures += 1
        except Refused:
            pass
    for text in accepted_geojson:
        check_geojson(text)
    for text in accepted_qptma:
        check_qptma(text)
    print(f"self-test: {len(refused_geojson) + len(refused_qptma)} refusals, {failures} missed")
    return failures == 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if self_test() else 1)
    geojson_path, qptma_path = sys.argv[1:3]
    try:
        with open(geojson_path, encoding="utf-8") as f:
            count = check_geojson(f.read())
        with open(qptma_path, encoding="utf-8") as f:
            cores = check_qptma(f.read())
    except Refused as refusal:
        print(f"QuPath would refuse it: {refusal}")
        sys.exit(1)
    case_ids = sum(1 for _, _, case_id in cores if case_id)
    print(f"{count} annotations and {len(cores)} TMA cores QuPath reads, {case_ids} case IDs")


if __name__ == "__main__":
    main()
