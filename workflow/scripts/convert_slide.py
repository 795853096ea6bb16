#!/usr/bin/env python3
"""Converts one pyramid level of a whole-slide scan to an 8-bit RGB PNG with
vips (which reads SVS, NDPI, MRXS, ... through OpenSlide, and tiled or
pyramidal TIFF itself), and writes the level's downsample from level 0.

usage: convert_slide.py [--level N] [--max-side PIXELS] -- SLIDE OUT.png OUT.scale
Without --level, the first level whose larger side is at most max-side.

A scan that cannot be converted still ends with status 0: OUT.scale then
holds "failed: <reason>" and OUT.png is empty, so that the batch goes on and
the page shows the reason. vips only ever sees a link with a plain name, so
nothing in the scan's own name is read as a vips option."""
import argparse
import os
import subprocess
import sys
import tempfile


class ConversionFailed(Exception):
    pass


def vips(*arguments):
    result = subprocess.run(["vips", *arguments], capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        raise ConversionFailed(f"vips {arguments[0]}: " + (lines[-1] if lines else f"status {result.returncode}"))


def header(field, image):
    result = subprocess.run(["vipsheader", "-f", field, image], capture_output=True, text=True, errors="replace")
    return result.stdout.strip() if result.returncode == 0 else None


def number(text, kind, what):
    try:
        return kind(text)
    except (TypeError, ValueError):
        raise ConversionFailed(f"vips cannot read {what} of the scan") from None


def levels(slide):
    """(width, height, downsample) per level, with the loader options that read it."""
    count = header("openslide.level-count", slide)
    if count:
        found = []
        for level in range(number(count, int, "the level count")):
            prefix = f"openslide.level[{level}]"
            found.append((number(header(f"{prefix}.width", slide), int, "a level's width"),
                          number(header(f"{prefix}.height", slide), int, "a level's height"),
                          number(header(f"{prefix}.downsample", slide), float, "a level's downsample"),
                          ["openslideload", "--level", str(level)]))
        return found
    # An OME-TIFF keeps its pyramid in SubIFDs of the first page.
    subifds = number(header("n-subifds", slide) or "0", int, "the SubIFD count")
    if subifds > 0:
        found = [(number(header("width", slide), int, "the width"),
                  number(header("height", slide), int, "the height"), None, ["tiffload", "--page", "0"])]
        for index in range(subifds):
            image = f"{slide}[subifd={index}]"
            found.append((number(header("width", image), int, "a level's width"),
                          number(header("height", image), int, "a level's height"), None,
                          ["tiffload", "--subifd", str(index)]))
        return [(w, h, found[0][0] / w, loader) for w, h, _, loader in found]
    pages = number(header("n-pages", slide) or "1", int, "the page count")
    found = []
    for page in range(pages):
        image = f"{slide}[page={page}]"
        width = number(header("width", image), int, "a page's width")
        height = number(header("height", image), int, "a page's height")
        if found and (width >= found[-1][0] or height >= found[-1][1]):
            break  # not a pyramid level: a label or macro image
        found.append((width, height, None, ["tiffload", "--page", str(page)]))
    if not found:
        raise ConversionFailed("the scan has no image")
    return [(w, h, found[0][0] / w, loader) for w, h, _, loader in found]


def convert(slide, png, level, max_side, scratch):
    available = levels(slide)
    for index, (width, height, downsample, _) in enumerate(available):
        print(f"level {index}: {width} x {height}, downsample {downsample:g}")
    shrink = None
    if level is not None:
        if not 0 <= level < len(available):
            raise ConversionFailed(f"the scan has no level {level} (levels 0 to {len(available) - 1})")
        chosen = level
    else:
        fitting = [i for i, (w, h, _, _) in enumerate(available) if max(w, h) <= max_side]
        # No level fits: the smallest is shrunk to fit.
        chosen = fitting[0] if fitting else len(available) - 1
        if not fitting:
            width, height = available[chosen][:2]
            shrink = max_side / max(width, height)
    width, height, downsample, loader = available[chosen]
    print(f"using level {chosen}: {width} x {height}, downsample {downsample:g}")

    partial = os.path.join(scratch, "level.png")
    source = f"{slide}[{loader[1].lstrip('-')}={loader[2]}]"
    # vipsheader names the format "((VipsBandFormat) VIPS_FORMAT_UCHAR)" or "uchar".
    if shrink is None and header("bands", source) == "3" and "uchar" in (header("format", source) or "").lower():
        # 8-bit RGB already (a JPEG or deflate TIFF level): one pass from the
        # level to the PNG, no intermediate copy.
        vips("copy", source, partial + "[compression=0]")
        os.replace(partial, png)
        return downsample
    loaded = os.path.join(scratch, "level.v")
    vips(loader[0], slide, loaded, *loader[1:])
    if shrink is not None:
        shrunk = os.path.join(scratch, "shrunk.v")
        vips("resize", loaded, shrunk, f"{shrink:.10f}")
        os.replace(shrunk, loaded)
        new_width = number(header("width", loaded), int, "the shrunk width")
        new_height = number(header("height", loaded), int, "the shrunk height")
        downsample = downsample * width / new_width
        print(f"shrunk to {new_width} x {new_height} to fit {max_side} pixels, downsample {downsample:g}")
    # RGB without alpha: transparent background (OpenSlide) becomes white.
    rgb = os.path.join(scratch, "rgb.v")
    bands = number(header("bands", loaded), int, "the band count")
    if bands in (2, 4):
        vips("flatten", loaded, rgb, "--background", "255")
    else:
        os.replace(loaded, rgb)
    three = os.path.join(scratch, "three.v")
    if number(header("bands", rgb), int, "the band count") == 1:
        vips("bandjoin", f"{rgb} {rgb} {rgb}", three)
    else:
        vips("extract_band", rgb, three, "0", "--n", "3")
    # Uncompressed: the PNG lives only until its slide is cut, and inflating
    # a compressed one would cost the cut far more than the disk it saves.
    vips("cast", three, partial + "[compression=0]", "uchar")
    os.replace(partial, png)
    return downsample


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--level", type=int)
    parser.add_argument("--max-side", type=int, default=20000)
    parser.add_argument("slide")
    parser.add_argument("png")
    parser.add_argument("scale")
    args = parser.parse_args()

    out_dir = os.path.dirname(os.path.abspath(args.png))
    with tempfile.TemporaryDirectory(dir=out_dir) as scratch:
        extension = os.path.splitext(args.slide)[1].lower()
        link = os.path.join(scratch, "scan" + extension)
        os.symlink(os.path.abspath(args.slide), link)
        try:
            downsample = convert(link, args.png, args.level, args.max_side, scratch)
            outcome = f"{downsample:.10g}\n"
        except (ConversionFailed, OSError) as failure:
            print(f"the scan could not be converted: {failure}", file=sys.stderr)
            open(args.png, "wb").close()
            outcome = f"failed: {failure}\n"
    with open(args.scale + ".partial", "w", encoding="utf-8") as f:
        f.write(outcome)
    os.replace(args.scale + ".partial", args.scale)


if __name__ == "__main__":
    main()
