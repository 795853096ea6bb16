#!/usr/bin/env bash
# One slide's job: a private work folder with input/<stem>.png (a link) and an
# empty output/; tmacut there, its cells moved into results/cells/; then
# tmacut-map for the slide's map, table and GeoJSON in results/map/.
#   cut_slide.sh STEM PNG SCALE_FILE TMACUT TMACUT_MAP   (SCALE_FILE may be empty)
set -uo pipefail
stem=$1 png=$2 scale_file=$3 tmacut=$4 tmacut_map=$5
work="results/work/$stem"
rm -rf "$work"
mkdir -p "$work/input" "$work/output" "$work/map" results/cells results/map
ln -s "$(realpath "$png")" "$work/input/$stem.png"

(cd "$work" && "$tmacut")
status=$?
echo "tmacut exit status: $status"
# Cells written before a failure are kept, as tmacut keeps them.
find "$work/output" -maxdepth 1 -name '*.png' -exec mv -f {} results/cells/ \;

scale=1
[ -n "$scale_file" ] && scale=$(cat "$scale_file")
"$tmacut_map" -o "$work/map" --cells results/cells --scale "$scale" "$work/input/$stem.png"
map_status=$?
echo "tmacut-map exit status: $map_status"
for file in "${stem}_map.svg" "${stem}_cells.tsv" "${stem}_cells.geojson" "${stem}_figures.txt"; do
  mv -f "$work/map/$file" "results/map/$file" || exit 1
done
# The slide's failure is recorded above and on the batch page; the job
# itself succeeds unless the maps could not be made at all.
exit 0
