#!/usr/bin/env python3
"""Converts one pyramid level of a whole-slide scan to an 8-bit RGB PNG with
vips (which reads SVS, NDPI, MRXS, ... through OpenSlide, and tiled or
pyramidal TIFF itself), and writes the level's downsample from level 0.

usage: convert_slide.py [--level N] [--max-side PIXELS] SLIDE OUT.png OUT.scale
Without --level, the first level whose larger side is at most max-side."""
import argparse
import os
import subprocess
import sys
import tempfile


def header(field, image):
    result = subprocess.run(["vipsheader", "-f", field, image], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def levels(slide):
    """(width, height, downsample) per level, with the loader options that read it."""
    count = header("openslide.level-count", slide)
    if count:
        found = []
        for level in range(int(count)):
            found.append((int(header(f"openslide.level[{level}].width", slide)),
                          int(header(f"openslide.level[{level}].height", slide)),
                          float(header(f"openslide.level[{level}].downsample", slide)),
                          ["openslideload", "--level", str(level)]))
        return found
    pages = int(header("n-pages", slide) or 1)
    found = []
    for page in range(pages):
        image = f"{slide}[page={page}]"
        width, height = int(header("width", image)), int(header("height", image))
        if found and (width >= found[-1][0] or height >= found[-1][1]):
            break  # not a pyramid level: a label or macro image
        found.append((width, height, None, ["tiffload", "--page", str(page)]))
    return [(w, h, found[0][0] / w, loader) for w, h, _, loader in found]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--level", type=int)
    parser.add_argument("--max-side", type=int, default=20000)
    parser.add_argument("slide")
    parser.add_argument("png")
    parser.add_argument("scale")
    args = parser.parse_args()

    available = levels(args.slide)
    for index, (width, height, downsample, _) in enumerate(available):
        print(f"level {index}: {width} x {height}, downsample {downsample:g}")
    if args.level is not None:
        if not 0 <= args.level < len(available):
            sys.exit(f"{args.slide} has no level {args.level} (levels 0 to {len(available) - 1})")
        chosen = args.level
    else:
        fitting = [i for i, (w, h, _, _) in enumerate(available) if max(w, h) <= args.max_side]
        if not fitting:
            sys.exit(f"{args.slide}: no level has a larger side of at most {args.max_side} pixels")
        chosen = fitting[0]
    width, height, downsample, loader = available[chosen]
    print(f"using level {chosen}: {width} x {height}, downsample {downsample:g}")

    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(args.png))) as scratch:
        loaded = os.path.join(scratch, "level.v")
        subprocess.run(["vips", loader[0], args.slide, loaded, *loader[1:]], check=True)
        # RGB without alpha: transparent background (OpenSlide) becomes white.
        rgb = os.path.join(scratch, "rgb.v")
        bands = int(header("bands", loaded))
        if bands == 4 or bands == 2:
            subprocess.run(["vips", "flatten", loaded, rgb, "--background", "255"], check=True)
        else:
            os.replace(loaded, rgb)
        three = os.path.join(scratch, "three.v")
        if int(header("bands", rgb)) == 1:
            subprocess.run(["vips", "bandjoin", f"{rgb} {rgb} {rgb}", three], check=True)
        else:
            subprocess.run(["vips", "extract_band", rgb, three, "0", "--n", "3"], check=True)
        partial = args.png + ".partial.png"
        subprocess.run(["vips", "cast", three, partial, "uchar"], check=True)
        os.replace(partial, args.png)
    with open(args.scale, "w") as f:
        f.write(f"{downsample:.10g}\n")


if __name__ == "__main__":
    main()
