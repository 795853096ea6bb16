# Settings, the slides of the folder, and the names the workflow cannot take.
import os
import re
import struct
import sys

from snakemake.utils import validate


configfile: os.path.join(workflow.basedir, "..", "config", "config.yaml")


validate(config, os.path.join(workflow.basedir, "schemas", "config.schema.yaml"))

WHOLE_SLIDE = (".svs", ".ndpi", ".tif", ".tiff", ".scn", ".mrxs", ".vms", ".vmu", ".svslide", ".bif")
# Room for "_<cell>.png", "_cells.geojson" and the other names made from a stem.
MAX_STEM_BYTES = 200
SCRIPTS = os.path.join(workflow.basedir, "scripts")


def slide_stem(name):
    """The stem tmacut gives a PNG (the name less its last extension; ".png"
    stays ".png"), or a scan's name less its extension; None for other files."""
    if name.endswith(".png"):
        return name[:-4] if name.rfind(".") > 0 else name
    if name.lower().endswith(WHOLE_SLIDE):
        return name.rsplit(".", 1)[0]
    return None


def unusable(stem):
    """Why the workflow cannot process a slide with this stem, or None."""
    if "{" in stem or "}" in stem:
        return "its name holds a brace, which Snakemake reads as a wildcard"
    if stem in ("", ".", ".."):
        return f"its stem {stem!r} cannot name files and folders of its own"
    if len(stem.encode("utf-8")) > MAX_STEM_BYTES:
        return f"its name is longer than {MAX_STEM_BYTES} bytes before the extension: its cells' names would be too long"
    return None


def find_slides(folder):
    """(stem -> absolute path of each slide to cut, in byte order of the names;
    [(name as bytes, reason)] for the slides that are skipped)."""
    found, skipped = {}, []
    if not os.path.isdir(folder):
        raise WorkflowError(f"the slides folder {folder} does not exist")
    for raw in sorted(os.listdir(os.fsencode(folder))):
        path = os.path.join(os.fsencode(os.path.abspath(folder)), raw)
        if not os.path.isfile(path):
            continue
        try:
            name = raw.decode("utf-8")
        except UnicodeDecodeError:
            if slide_stem(os.fsdecode(raw)) is not None:
                skipped.append((raw, "its name is not valid UTF-8"))
            continue
        stem = slide_stem(name)
        if stem is None:
            continue
        reason = unusable(stem)
        if reason is None and stem in found:
            reason = f"it shares its stem with {os.path.basename(found[stem])}"
        if reason is not None:
            skipped.append((raw, reason))
            continue
        found[stem] = os.fsdecode(path)
    return found, skipped


SLIDE_FILES, SKIPPED = find_slides(config["slides"])
for raw, reason in SKIPPED:
    shown = raw.decode("utf-8", "backslashreplace").encode("unicode_escape").decode("ascii")
    print(f"tmacut workflow: skipping {shown}: {reason}", file=sys.stderr)


def memory_mb(wildcards):
    """The decoded image (width x height x 3 bytes, as tmacut's memory check
    counts it), plus a margin for the working image and the cells: a PNG's
    size from its header, a scan's level as max_side squared at most."""
    path = SLIDE_FILES[wildcards.stem]
    width = height = config["max_side"]
    if path.endswith(".png"):
        try:
            with open(path, "rb") as f:
                width, height = struct.unpack(">II", f.read(24)[16:24])
        except (OSError, struct.error):
            pass
    return width * height * 3 // 2**20 + 512


def map_options(wildcards):
    """tmacut-map's options: the detection, and how a whole-slide scan is read
    (a PNG ignores those)."""
    options = ["--detection", config.get("detection", "robust"), "--max-side", str(config["max_side"])]
    for key in ("level", "cut_level"):
        if config.get(key) is not None:
            options += ["--" + key.replace("_", "-"), str(config[key])]
    return options


wildcard_constraints:
    stem="|".join(re.escape(stem) for stem in SLIDE_FILES) or "(?!)",


def cells_missing(stem):
    """Whether a slide cut earlier has lost cells from results/cells: its
    table names every cell it was cut into."""
    table = f"results/map/{stem}_cells.tsv"
    figures = f"results/map/{stem}_figures.txt"
    if not (os.path.exists(table) and os.path.exists(figures)):
        return False
    with open(figures, encoding="utf-8", errors="replace") as f:
        if f.readline().strip():
            return False  # not cut: no cells to miss
    with open(table, encoding="utf-8", errors="replace") as f:
        names = [line.split("\t", 1)[0] for line in f.read().splitlines()[1:] if line]
    return any(not os.path.exists(f"results/cells/{stem}_{name}.png") for name in names)


# A slide whose cells went missing is cut again: its finished mark and the
# page are withdrawn, so the cut rule runs for it as for a new slide (an
# existing page alone would keep Snakemake from looking further).
for _stem in SLIDE_FILES:
    if cells_missing(_stem):
        print(f"tmacut workflow: cells of {_stem} are missing from results/cells; cutting it again",
              file=sys.stderr)
        os.remove(f"results/map/{_stem}_figures.txt")
        if os.path.exists("results/map/index.html"):
            os.remove("results/map/index.html")


def run_summary():
    """The batch at the end of a run: how many slides were cut, which were
    not and why, which were skipped."""
    cut, failed = [], []
    for stem in SLIDE_FILES:
        try:
            with open(f"results/map/{stem}_figures.txt", encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            failed.append((stem, "no map was made (see its log)"))
            continue
        if lines and lines[0]:
            failed.append((stem, lines[1] if len(lines) > 1 and lines[1] else lines[0]))
        else:
            cut.append(stem)
    out = [f"tmacut workflow: {len(cut)} cut, {len(failed)} not cut, {len(SKIPPED)} skipped"]
    out += [f"  not cut: {stem}: {reason}" for stem, reason in failed]
    for raw, reason in SKIPPED:
        shown = raw.decode("utf-8", "backslashreplace").encode("unicode_escape").decode("ascii")
        out.append(f"  skipped: {shown}: {reason}")
    out.append("  the page: results/map/index.html")
    return "\n".join(out)
