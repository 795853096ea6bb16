#!/usr/bin/env python3
"""The names of a slide's map files, spelled in C++ (map_file_names), in the
workflow (slide_files in workflow/rules/common.smk) and in its job script
(workflow/scripts/cut_slide.sh), agree: tmacut-map maps and cuts a generated
slide, and the files it writes are exactly the workflow's names.

usage: map_names_test.py SOURCE_DIR TMACUT_MAP MAKE_SLIDE"""
import os
import re
import subprocess
import sys
import tempfile


def workflow_names(source, stem):
    """slide_files as the workflow defines it, run on its own."""
    text = open(os.path.join(source, "workflow/rules/common.smk"), encoding="utf-8").read()
    start = text.index("def slide_files(stem):")
    end = text.index("\ndef ", start + 1)
    scope = {}
    exec(text[start:end], scope)  # a plain function of plain strings
    return {os.path.basename(path) for path in scope["slide_files"](stem).values()}


def workflow_stems(source, names):
    """slide_stem as the workflow defines it, on each name."""
    text = open(os.path.join(source, "workflow/rules/common.smk"), encoding="utf-8").read()
    scope = {}
    for name in ("WHOLE_SLIDE", "OTHER_IMAGES"):
        start = text.index(f"{name} = ")
        exec(text[start:text.index("\n", start)], scope)
    start = text.index("def slide_stem(name):")
    exec(text[start:text.index("\ndef ", start + 1)], scope)
    return [scope["slide_stem"](name) for name in names]


# As the C++ test SlideStem.AnOmeTiffLosesItsOmeAsWellAsItsExtension names them.
STEMS = [("block7.ome.tif", "block7"), ("block7.OME.TIFF", "block7"), ("block7.ome.tiff", "block7"),
         ("block7.tif", "block7"), (".ome.tif", ".ome"), ("a.b.svs", "a.b"), ("slide.png", "slide")]


def main():
    source, tmacut_map, make_slide = sys.argv[1:4]
    failures = []
    got = workflow_stems(source, [name for name, _ in STEMS])
    if got != [stem for _, stem in STEMS]:
        failures.append(f"the workflow's stems {got} are not tmacut-map's {[s for _, s in STEMS]}")
    with tempfile.TemporaryDirectory() as work:
        slide = os.path.join(work, "s7.png")
        subprocess.run([make_slide, "--width", "1200", "--height", "900", "--rows", "3", "--cols", "4",
                        "--seed", "3", slide], check=True, capture_output=True)
        maps, cells = os.path.join(work, "map"), os.path.join(work, "cells")
        subprocess.run([tmacut_map, "-o", maps, "--cut", "--cells", cells, "--", slide], check=True,
                       capture_output=True)
        written = set(os.listdir(maps)) - {"index.html"}
        expected = workflow_names(source, "s7")
        if written != expected:
            failures.append(f"tmacut-map wrote {sorted(written)}, the workflow names {sorted(expected)}")
    script = open(os.path.join(source, "workflow/scripts/cut_slide.sh"), encoding="utf-8").read()
    for name in expected:
        suffix = name[len("s7"):]
        if "${stem}" + suffix not in script:
            failures.append(f"cut_slide.sh does not move ${{stem}}{suffix}")
    for failure in failures:
        print(failure)
    print(f"map file names: {len(expected)} names agree" if not failures else "map file names disagree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
