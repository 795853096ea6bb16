#!/usr/bin/env bash
# Runs the workflow on .test/ as Snakemake's own habit has it (--directory
# .test: its config/config.yaml and its two slides, a PNG and a pyramidal
# TIFF), in a copy, and checks the end-of-run summary and the cells.
#   .test/run.sh TMACUT_MAP MAKE_SLIDE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmacut_map=$(realpath "$1")
for tool in snakemake vips; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/config" "$here/slides" "$work/"
snakemake -s "$here/../workflow/Snakefile" --directory "$work" --profile "$here/../workflow/profiles/local" --cores 2 \
  --config tmacut_map="$tmacut_map" > "$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
cd "$work"
grep -q "tmacut workflow: 2 cut, 0 to check, 0 not cut, 0 skipped" run.log || { tail -5 run.log; exit 1; }
[ "$(find results/cells -maxdepth 1 -name 'small_*' -printf . | wc -c)" -eq 12 ] || { echo "not 12 cells of small"; exit 1; }
[ "$(find results/cells -maxdepth 1 -name 'scan_*' -printf . | wc -c)" -eq 15 ] || { echo "not 15 cells of scan"; exit 1; }
# Detected on level 1, cut from level 0: twice the side of the level's cells.
side=$(awk -F'\t' 'NR == 2 { print $9 }' results/map/scan_cells.tsv)
[ "$(vipsheader -f width results/cells/scan_A-1.png)" = "$side" ] || { echo "scan_A-1 is not $side pixels"; exit 1; }
echo ".test: 2 slides cut, the scan at full resolution"
