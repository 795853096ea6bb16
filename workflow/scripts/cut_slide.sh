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

# The cells of this slide's earlier run: exactly the files that run moved
# into results/cells/, as it listed them in results/logs/<stem>_cells.list
# (NUL-separated: any name), never a pattern, which a cell named by a grid
# file ("X_A-1") or another slide's stem ("HE" beside "HE_X") would defeat.
# They are removed once this run's cells are in place, and only those not
# written again, so that a run that fails keeps them.
list="results/logs/${stem}_cells.list"
remove_earlier_cells() {
  local file earlier=() separator=''
  [ -f "$list" ] || return 0
  # A list an earlier version wrote holds a name a line.
  [ "$(tr -cd '\0' < "$list" | wc -c)" -gt 0 ] || separator=$'\n'
  while IFS= read -r -d "$separator" file; do
    [[ $file != */* && $file == "${stem}_"?* && ! -e "$work/output/$file" ]] &&
      earlier+=("results/cells/$file")
  done < "$list"
  # One rm for them all: hundreds of cells are hundreds of processes otherwise.
  [ ${#earlier[@]} -eq 0 ] || rm -f -- "${earlier[@]}"
}

# A reference slide that could not be cut leaves a table of no cells beside
# the record of its failure: tmacut-map then names this slide by its own
# grid, and its record, caption and page say so, its verdict "check".

# The user's own file, so that every report names it: its name less its
# extension is the stem, as the workflow found it.
# Its last line, the run's summary, names the work folder's page: left out.
"$tmacut_map" -o "$work/map" --cut --cells "$work/output" --background "$background" "$@" -- "$slide" \
  2> "$work/stderr"
status=$?
grep -v '^tmacut-map: [0-9]* cut, [0-9]* to check, [0-9]* not cut; the page: ' "$work/stderr" >&2
echo "tmacut-map exit status: $status"
# Cells written before a failure are kept, as tmacut keeps them. A run that
# cut nothing (the slide truncated, unreadable, or its cores not found)
# leaves the earlier cells as they were.
mkdir -p results/logs
if [ -n "$(find "$work/output" -maxdepth 1 \( -name '*.png' -o -name '*.ome.tif' \) -print -quit)" ]; then
  remove_earlier_cells
  find "$work/output" -maxdepth 1 \( -name '*.png' -o -name '*.ome.tif' \) -printf '%f\0' > "$list" || exit 1
  find "$work/output" -maxdepth 1 \( -name '*.png' -o -name '*.ome.tif' \) -exec mv -f -t results/cells/ -- {} +
fi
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
