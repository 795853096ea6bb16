#!/usr/bin/env bash
# The workflow against its floors: on the W2 PNG, the whole workflow beside
# a bare tmacut run; on WSI, a 40000 x 30000 pyramidal JPEG TIFF made from
# W2 (vips resize 2), the whole workflow beside vips reading the level it
# chooses once (vips avg). Prints the seconds and the ratios, and the peak
# memory of a full-resolution cut (cut_level 0) of WSI.
#   bench/workflow_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in snakemake vips; do
  command -v "$tool" > /dev/null || { echo "workflow bench: needs $tool"; exit 0; }
done
data="$build/bench-data"
mkdir -p "$data"
[ -f "$data/W2.png" ] ||
  "$build/make_slide" --width 20000 --height 15000 --rows 15 --cols 20 --seed 12 --missing 6 "$data/W2.png" > /dev/null
[ -f "$data/WSI.tif" ] ||
  vips resize "$data/W2.png" "$data/WSI.tif[tile,pyramid,compression=jpeg,Q=90,bigtiff]" 2
seconds() { /usr/bin/time -f %e "$@" > /dev/null 2> "$data/time.txt"; tail -n 1 "$data/time.txt"; }
workflow() {  # SLIDE_FOLDER [SETTING ...]
  local folder=$1
  shift
  rm -rf "$data/wf" && mkdir -p "$data/wf"
  (cd "$data/wf" && seconds snakemake -s "$here/workflow/Snakefile" --cores 2 \
    --config slides="$folder" tmacut_map="$build/tmacut-map" "$@")
}
mkdir -p "$data/w2-slides" "$data/wsi-slides" "$data/bare/input"
ln -sf "$data/W2.png" "$data/w2-slides/W2.png"
ln -sf "$data/WSI.tif" "$data/wsi-slides/WSI.tif"
ln -sf "$data/W2.png" "$data/bare/input/W2.png"
rm -rf "$data/bare/output" && mkdir "$data/bare/output"
bare=$(cd "$data/bare" && seconds "$build/tmacut")
w2=$(workflow "$data/w2-slides")
read_level=$(seconds vips avg "$data/WSI.tif[page=1]")
wsi=$(workflow "$data/wsi-slides")
rm -rf "$data/wf" && mkdir -p "$data/wf"
peak=$(cd "$data/wf" && /usr/bin/time -f %M snakemake -s "$here/workflow/Snakefile" --cores 1 \
  --config slides="$data/wsi-slides" tmacut_map="$build/tmacut-map" cut_level=0 2>&1 > /dev/null | tail -n 1)
# tmacut-map alone cutting WSI at level 0, beside vips reading level 0 once:
# time and peak memory.
level0=$(seconds vips avg "$data/WSI.tif")
rm -rf "$data/cut0" && mkdir -p "$data/cut0"
cut0=$( (cd "$data/cut0" && /usr/bin/time -f '%e %M' "$build/tmacut-map" --detection robust --cut \
  --cells cells --cut-level 0 -o map "$data/WSI.tif" > /dev/null 2> time.txt; tail -n 1 time.txt))
read -r cut0_s cut0_kb <<< "$cut0"
awk -v l="$level0" -v c="$cut0_s" -v k="$cut0_kb" 'BEGIN {
  printf "tmacut-map cutting WSI at level 0: %.2f s, peak %.0f MiB, against vips reading level 0 once %.2f s: %.2f x\n", c, k / 1024, l, c / l }'
awk -v b="$bare" -v w="$w2" -v r="$read_level" -v s="$wsi" -v p="$peak" 'BEGIN {
  printf "workflow on W2: %.2f s against a bare tmacut run %.2f s: %.2f x\n", w, b, w / b
  printf "workflow on WSI: %.2f s against vips reading its level once %.2f s: %.2f x\n", s, r, s / r
  printf "WSI cut from level 0: snakemake peak %.0f MiB (each job runs below it)\n", p / 1024 }'
