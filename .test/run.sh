#!/usr/bin/env bash
# Runs the workflow with .test/config/config.yaml on two generated slides in
# a temporary folder and checks the end-of-run summary and the cells.
#   .test/run.sh TMACUT_MAP MAKE_SLIDE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmacut_map=$(realpath "$1") make_slide=$(realpath "$2")
for tool in snakemake vips; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir slides
"$make_slide" --width 1500 --height 1100 --rows 3 --cols 4 --seed 5 slides/small.png > /dev/null
"$make_slide" --width 3000 --height 2200 --rows 3 --cols 5 --seed 6 level0.png > /dev/null
vips tiffsave level0.png slides/scan.tif --tile --pyramid --compression deflate
snakemake -s "$here/../workflow/Snakefile" --cores 2 --configfile "$here/config/config.yaml" \
  --config tmacut_map="$tmacut_map" > run.log 2>&1 || { cat run.log; exit 1; }
grep -q "tmacut workflow: 2 cut, 0 not cut, 0 skipped" run.log || { tail -5 run.log; exit 1; }
[ "$(ls results/cells | grep -c '^small_')" -eq 12 ] || { echo "not 12 cells of small"; exit 1; }
[ "$(ls results/cells | grep -c '^scan_')" -eq 15 ] || { echo "not 15 cells of scan"; exit 1; }
# Detected on level 1, cut from level 0: twice the side of the level's cells.
side=$(awk -F'\t' 'NR == 2 { print $9 }' results/map/scan_cells.tsv)
[ "$(vipsheader -f width results/cells/scan_A-1.png)" = "$side" ] || { echo "scan_A-1 is not $side pixels"; exit 1; }
echo ".test: 2 slides cut, the scan at full resolution"
