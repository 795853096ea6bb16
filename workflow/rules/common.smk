# Settings, the slides of the folder, and the names the workflow cannot take.
import hashlib
import json
import os
import re
import shutil
import struct
import sys

from snakemake.exceptions import WorkflowError
from snakemake.utils import validate


configfile: os.path.join(workflow.basedir, "..", "config", "config.yaml")


# A copy of config/ edited in the working folder, as is the habit, is read
# over the defaults (--configfile and --config still come last).
if os.path.isfile("config/config.yaml") and not os.path.samefile(
    "config/config.yaml", os.path.join(workflow.basedir, "..", "config", "config.yaml")
):

    configfile: "config/config.yaml"


def settings_refusal(settings, schema_path):
    """What is wrong with the settings, in one line a person reads, and the
    valid settings; None when they are right. (Snakemake's own refusal is a
    hundred lines: the schema dumped and a traceback.)"""
    import difflib

    import jsonschema
    import yaml

    with open(schema_path) as file:
        schema = yaml.safe_load(file)
    known = sorted(schema["properties"])
    valid = "valid settings: " + ", ".join(known)
    for key in settings:
        if key not in schema["properties"]:
            near = difflib.get_close_matches(str(key), known, n=1)
            meant = f': did you mean "{near[0]}"?' if near else ""
            return f'tmacut workflow: unknown setting "{key}"{meant} ({valid})'
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(settings), key=str)
    if not errors:
        return None
    error = errors[0]
    where = ".".join(str(part) for part in error.absolute_path) or "the settings"
    value = error.instance
    allowed = schema["properties"].get(str(error.absolute_path[0]) if error.absolute_path else "", {})
    words = allowed.get("description", "")
    return f"tmacut workflow: the setting {where} cannot be {value!r}: {error.message}" + (
        f" ({where}: {words})" if words else ""
    )


_refusal = settings_refusal(config, os.path.join(workflow.basedir, "schemas", "config.schema.yaml"))
if _refusal:
    # Said once and ended here, while the settings are read: nothing has
    # started, and Snakemake would add its traceback to an exit.
    print(_refusal, file=sys.stderr, flush=True)
    os._exit(1)
validate(config, os.path.join(workflow.basedir, "schemas", "config.schema.yaml"))

WHOLE_SLIDE = (".svs", ".ndpi", ".tif", ".tiff", ".scn", ".mrxs", ".vms", ".vmu", ".svslide", ".bif")
# What tmacut-map reads besides: other images, through libvips.
OTHER_IMAGES = (".jpg", ".jpeg", ".jp2", ".webp", ".ome.tif", ".ome.tiff")
# Room for "_<cell>.png", "_cells.geojson" and the other names made from a stem.
MAX_STEM_BYTES = 200
SCRIPTS = os.path.join(workflow.basedir, "scripts")


def slide_stem(name):
    """The stem tmacut gives a PNG (the name less its last extension; ".png"
    stays ".png"), or a scan's or image's name less its extension (any case:
    "A.PNG" is read as an image); None for other files."""
    if name.endswith(".png"):
        return name[:-4] if name.rfind(".") > 0 else name
    for extension in (".ome.tif", ".ome.tiff"):
        # An OME-TIFF's stem has no ".ome", as tmacut-map names it.
        if name.lower().endswith(extension) and len(name) > len(extension):
            return name[: -len(extension)]
    if name.lower().endswith(WHOLE_SLIDE + OTHER_IMAGES + (".png",)):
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
        # Said, not raised: --lint and a dry run from any folder still work.
        print(f"tmacut workflow: the slides folder {folder} does not exist: there is nothing to cut "
              "(set slides in config/config.yaml or with --config slides=FOLDER)", file=sys.stderr)
        return found, skipped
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
            # Hidden files (.DS_Store, editors' copies) are passed over;
            # anything else is listed, so no slide goes unnoticed.
            if not name.startswith("."):
                skipped.append((raw, "its extension is not one tmacut-map reads (.png, .tif, .jpg, .svs, .ndpi, .mrxs, ...)"))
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


def memory_mb(stem):
    """The decoded image (width x height x 3 bytes, as tmacut's memory check
    counts it), plus a margin for the working image and the cells: a PNG's
    size from its header, a scan's level as max_side squared at most."""
    path = SLIDE_FILES[stem]
    width = height = config["max_side"]
    if path.endswith(".png"):
        try:
            with open(path, "rb") as f:
                width, height = struct.unpack(">II", f.read(24)[16:24])
        except (OSError, struct.error):
            pass
    # OME-TIFF cells: a cell of every channel and its file, on each core.
    cells = 1024 if config.get("cell_format") == "ome-tiff" and not path.endswith(".png") else 0
    return width * height * 3 // 2**20 + 512 + cells


def map_options(stem):
    """tmacut-map's options for the slide: the detection, how a whole-slide
    scan is read and cut (a PNG ignores those, and its cells are PNG), and
    the reference that names its cores, if any."""
    options = ["--detection", config.get("detection", "robust"), "--max-side", str(config["max_side"])]
    for key in ("level", "cut_level", "channel"):
        if config.get(key) is not None:
            options += [f"--{key.replace('_', '-')}", str(config[key])]
    if config.get("cell_format", "png") != "png" and not SLIDE_FILES[stem].endswith(".png"):
        options += ["--cell-format", config["cell_format"]]
    reference = reference_of(stem)
    if reference:
        options += ["--reference", reference]
    return options


def reference_of(stem):
    """The grid that names the slide's cores when the batch has a reference
    section: the reference slide's own cell table (made by its job first) or
    the reference file; None for the reference slide itself, or without one."""
    reference = config.get("reference")
    if not reference:
        return None
    reference = str(reference)
    for ref_stem, path in SLIDE_FILES.items():
        if reference in (ref_stem, os.path.basename(path)):
            return None if ref_stem == stem else slide_files(ref_stem)["tsv"]
    if not os.path.exists(reference):
        raise WorkflowError(
            f"reference {reference} is neither a slide of the batch nor a file; set reference "
            "in config/config.yaml to a slide's stem, its .qptma or its cell table"
        )
    return reference



def slide_key(stem):
    """A short name for the slide's rule: up to 24 letters, digits and
    underscores of its stem, for a person reading Snakemake's log ("cut_ABC_101_..."),
    then a hash of the whole stem, so that no stem, however long, repetitive
    or strange, names a rule or two slides one rule."""
    readable = re.sub(r"[^A-Za-z0-9]+", "_", stem)[:24].strip("_")
    digest = hashlib.sha1(stem.encode("utf-8", "surrogateescape")).hexdigest()[:12]
    return f"{readable}_s{digest}" if readable else f"s{digest}"


def escaped(path):
    """A literal path for a rule's input or output: braces doubled."""
    return path.replace("{", "{{").replace("}", "}}")


def slide_files(stem):
    """The files a slide's job leaves in results/map/ (as tmacut-map names
    them); the grid and the contact sheet only when the slide was cut."""
    return {
        "tsv": f"results/map/{stem}_cells.tsv",
        "geojson": f"results/map/{stem}_cells.geojson",
        "svg": f"results/map/{stem}_map.svg",
        "record": f"results/map/{stem}_record.json",
        "qptma": f"results/map/{stem}.qptma",
        "sheet": f"results/map/{stem}_sheet.png",
    }


def read_record(stem):
    """What tmacut-map recorded of the slide (its failure, the reason in plain
    words, the caption, the grid's size), or None when there is no record."""
    try:
        with open(slide_files(stem)["record"], encoding="utf-8", errors="replace") as f:
            record = json.load(f)
    except (OSError, ValueError):
        return None
    return record if isinstance(record, dict) and "failure" in record else None


def lost_outputs(stem):
    """The files of a slide cut earlier that are gone: its cells, as its table
    names them, its grid and its contact sheet. None for a slide never cut or
    not cut (nothing to lose)."""
    files = slide_files(stem)
    if not all(os.path.exists(files[k]) for k in ("tsv", "record")):
        return []
    # A slide changed since its table was written is cut again anyway, and
    # may give other cells: only the files of an unchanged slide are asked for.
    if os.path.getmtime(SLIDE_FILES[stem]) > os.path.getmtime(files["tsv"]):
        return []
    record = read_record(stem)
    if record is None or record["failure"]:
        return []  # not cut: no cells to miss
    with open(files["tsv"], encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    header = lines[0].split("\t") if lines else []
    rows = [line.split("\t") for line in lines[1:] if line]
    names = [row[0] for row in rows]
    # The file column, found by its name (a lattice's table has a block column
    # after it), says each cell's extension (.png, or .ome.tif); a table
    # written before it had PNG cells.
    at = header.index("file") if "file" in header else None
    wanted = [
        f"results/cells/{stem}_{row[0]}"
        + (".ome.tif" if at is not None and at < len(row) and row[at].endswith(".ome.tif") else ".png")
        for row in rows
    ]
    if names:
        wanted += [files["qptma"], files["sheet"]]
    lost = [path for path in wanted if not os.path.exists(path)]
    if lost:
        print(f"tmacut workflow: {len(lost)} files of {stem} are missing ({lost[0]}, ...); "
              "it is cut again", file=sys.stderr)
    return lost


# Read once: what each slide's earlier run lost.
LOST = {stem: lost_outputs(stem) for stem in SLIDE_FILES}


def program_problem(program):
    """Why the program named in the settings cannot be run, or None."""
    if os.sep in program:
        return None if os.access(program, os.X_OK) else f"{program} is not an executable file"
    return None if shutil.which(program) else f"{program} is not on the PATH"


def check_programs():
    """Said once, when a run starts (not on a dry run or --lint), rather than
    as every slide's failure."""
    problem = program_problem(config["tmacut_map"])
    if SLIDE_FILES and problem:
        raise WorkflowError(
            f"tmacut-map cannot be run: {problem}; install it (make install) or set tmacut_map "
            "in config/config.yaml or with --config tmacut_map=PATH"
        )


def run_summary():
    """The batch at the end of a run: how many slides were cut, how many are
    to check and why (the verdict's reasons, as the page gives them), which
    were not cut and why, which were skipped. Names are escaped: a stem
    holding a newline cannot forge a line."""
    def shown(name):
        raw = name.encode("utf-8", "surrogateescape") if isinstance(name, str) else name
        return raw.decode("utf-8", "backslashreplace").encode("unicode_escape").decode("ascii")

    cut, check, failed = [], [], []
    for stem in SLIDE_FILES:
        record = read_record(stem)
        if record is None:
            failed.append((stem, "no map was made (see its log)"))
        elif record["failure"]:
            failed.append((stem, record["reason"] or record["failure"]))
        elif record.get("verdict") == "check":
            check.append((stem, ", ".join(record.get("reasons", [])) or "see its map"))
        else:
            cut.append(stem)
    out = [
        f"tmacut workflow: {len(cut)} cut, {len(check)} to check, {len(failed)} not cut, "
        f"{len(SKIPPED)} skipped"
    ]
    out += [f"  to check: {shown(stem)}: {reasons}" for stem, reasons in check]
    out += [f"  not cut: {shown(stem)}: {reason}" for stem, reason in failed]
    for raw, reason in SKIPPED:
        out.append(f"  skipped: {shown(raw)}: {reason}")
    if os.path.exists("results/map/index.html"):
        out.append("  the page: results/map/index.html")
    else:
        out.append("  no page was written (see the messages above)")
    return "\n".join(out)
