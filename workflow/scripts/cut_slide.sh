#!/usr/bin/env bash
# One slide's job: tmacut-map maps the slide and cuts its cells in one
# reading (for a PNG, the files tmacut writes), after the background step,
# into a private work folder; the cells are then moved into results/cells/
# in place of the slide's earlier cells, the map, tables and contact sheet
# into results/map/. The options given go to tmacut-map: the detection, and
# how it reads and cuts a whole-slide scan itself (--max-side, --level,
# --cut-level, --channel, --cell-format).
#   cut_slide.sh STEM SLIDE TMACUT_MAP BACKGROUND [TMACUT_MAP_OPTION ...]
set -uo pipefail
stem=$1 slide=$2 tmacut_map=$3 background=$4
shift 4
work="results/work/$stem"
rm -rf -- "$work"
mkdir -p -- "$work/output" "$work/map" results/cells results/map

# The cells of this slide's earlier runs: "<stem>_<row letters>-<column>.png"
# (or .ome.tif).
# A cell name holds no "_", so no other slide's cells match.
remove_earlier_cells() {
  local pattern file rest earlier=()
  pattern=$(printf '%s' "$stem" | sed 's/[][*?\\]/\\&/g')
  while IFS= read -r -d '' file; do
    rest=${file#"results/cells/$stem"_}
    [[ $rest =~ ^[A-Z]+-[1-9][0-9]*\.(png|ome\.tif)$ ]] && earlier+=("$file")
  done < <(find results/cells -maxdepth 1 \( -name "${pattern}_*.png" -o -name "${pattern}_*.ome.tif" \) -print0)
  # One rm for them all: hundreds of cells are hundreds of processes otherwise.
  [ ${#earlier[@]} -eq 0 ] || rm -f -- "${earlier[@]}"
}
remove_earlier_cells

# The user's own file, so that every report names it: its name less its
# extension is the stem, as the workflow found it.
"$tmacut_map" -o "$work/map" --cut --cells "$work/output" --background "$background" "$@" -- "$slide"
echo "tmacut-map exit status: $?"
# Cells written before a failure are kept, as tmacut keeps them.
find "$work/output" -maxdepth 1 \( -name '*.png' -o -name '*.ome.tif' \) -exec mv -f -t results/cells/ -- {} +
for file in "${stem}_map.svg" "${stem}_cells.tsv" "${stem}_cells.geojson" "${stem}_record.json"; do
  mv -f -- "$work/map/$file" "results/map/$file" || exit 1
done
for file in "${stem}.qptma" "${stem}_sheet.png"; do
  if [ -f "$work/map/$file" ]; then mv -f -- "$work/map/$file" "results/map/$file"; else rm -f -- "results/map/$file"; fi
done
rm -rf -- "$work"
# The slide's failure is recorded above and on the batch page; the job
# itself succeeds unless the maps could not be made at all.
exit 0
