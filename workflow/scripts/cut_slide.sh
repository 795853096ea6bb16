#!/usr/bin/env bash
# One slide's job: a private work folder with input/<stem>.png (a link);
# tmacut-map there maps the slide and cuts its cells in one decoding (the
# files tmacut writes), after the background step; the cells are moved into
# results/cells/ in place of the slide's earlier cells, the map, tables and
# contact sheet into results/map/. A scan whose conversion failed gets a map
# that says so.
# With CUT_LEVEL (a scan's pyramid level, such as 0 for full resolution), the
# cells are cut from that level of SCAN instead, at the squares found.
#   cut_slide.sh STEM PNG SCALE_FILE TMACUT_MAP BACKGROUND WRITE_FAILED_MAP SCAN CUT_LEVEL
# SCALE_FILE and CUT_LEVEL are "none" for a PNG slide, CUT_LEVEL also when
# cells come from the level detection ran on.
set -uo pipefail
stem=$1 png=$2 scale_file=$3 tmacut_map=$4 background=$5 write_failed_map=$6 scan=$7 cut_level=$8
scripts=$(dirname "$write_failed_map")
work="results/work/$stem"
rm -rf -- "$work"
mkdir -p -- "$work/input" "$work/output" "$work/map" results/cells results/map

# The cells of this slide's earlier runs: "<stem>_<row letters>-<column>.png".
# A cell name holds no "_", so no other slide's cells match.
remove_earlier_cells() {
  local pattern file rest
  pattern=$(printf '%s' "$stem" | sed 's/[][*?\\]/\\&/g')
  while IFS= read -r -d '' file; do
    rest=${file#"results/cells/$stem"_}
    [[ $rest =~ ^[A-Z]+-[1-9][0-9]*\.png$ ]] && rm -f -- "$file"
  done < <(find results/cells -maxdepth 1 -name "${pattern}_*.png" -print0)
}
remove_earlier_cells

scale=1
if [ "$scale_file" != none ]; then
  scale=$(head -n 1 -- "$scale_file")
  case $scale in
    failed:*)
      echo "the scan could not be converted: ${scale#failed: }"
      python3 "$write_failed_map" "$stem" "the scan could not be converted: ${scale#failed: }" results/map
      written=$?
      rm -rf -- "$work"
      exit $written
      ;;
  esac
fi

ln -s -- "$(realpath -- "$png")" "$work/input/$stem.png"
cut=(--cut)
[ "$cut_level" != none ] && cut=()
"$tmacut_map" -o "$work/map" "${cut[@]}" --cells "$work/output" --background "$background" \
  --scale "$scale" -- "$work/input/$stem.png"
map_status=$?
echo "tmacut-map exit status: $map_status"
if [ "$cut_level" != none ] && [ -z "$(head -n 1 -- "$work/map/${stem}_figures.txt")" ]; then
  python3 "$scripts/cut_full_resolution.py" "$scan" "$cut_level" "$work/map/${stem}_cells.tsv" \
    "$stem" "$work/output" || echo "the cells could not be cut from level $cut_level"
fi
# Cells written before a failure are kept, as tmacut keeps them.
find "$work/output" -maxdepth 1 -name '*.png' -exec mv -f -- {} results/cells/ \;
for file in "${stem}_map.svg" "${stem}_cells.tsv" "${stem}_cells.geojson" "${stem}_figures.txt"; do
  mv -f -- "$work/map/$file" "results/map/$file" || exit 1
done
for file in "${stem}.qptma" "${stem}_sheet.png"; do
  if [ -f "$work/map/$file" ]; then mv -f -- "$work/map/$file" "results/map/$file"; else rm -f -- "results/map/$file"; fi
done
rm -rf -- "$work"
# The slide's failure is recorded above and on the batch page; the job
# itself succeeds unless the maps could not be made at all.
exit 0
