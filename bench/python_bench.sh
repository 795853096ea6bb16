#!/usr/bin/env bash
# The Python module beside tmacut-map, taking turns, median of 5: mapping W1
# with the robust detection (in the interpreter, and as a whole process with
# its start and imports), then mapping and cutting it; and the peak memory of
# iterating over every cell of a 40000 x 30000 whole-slide scan (W2 enlarged
# by vips, as bench/workflow_bench.sh makes it) at full resolution.
#   bench/python_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: python_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
data="$build/bench-data"
mkdir -p "$data"
if [ ! -e "$build/python" ]; then
  echo "python: skipped (the module was not built)"
  exit 0
fi
# shellcheck source=bench/workloads.sh
source "$here/bench/workloads.sh"
for w in "${workloads[@]}"; do
  set -- $w
  if [ "$1" = W1 ]; then shift; [ -f "$data/W1.png" ] || "$build/make_slide" "$@" "$data/W1.png" > /dev/null; fi
done
export PYTHONPATH="$build/python"
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
seconds() { /usr/bin/time -f '%e' "$@" 2>&1 > /dev/null | tail -n 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

map_cli=() map_py=() map_in=() cut_cli=() cut_py=()
for _ in 1 2 3 4 5; do
  rm -rf "${work:?}"/*
  map_cli+=("$(seconds "$build/tmacut-map" --detection robust -o "$work/map" "$data/W1.png")")
  map_py+=("$(seconds /usr/bin/python3 -c "import tmacut; tmacut.map_slide('$data/W1.png')")")
  map_in+=("$(/usr/bin/python3 -c "
import time, tmacut
start = time.perf_counter(); tmacut.map_slide('$data/W1.png'); print(time.perf_counter() - start)")")
  cut_cli+=("$(seconds "$build/tmacut-map" --detection robust --cut --cells "$work/cells" -o "$work/map" "$data/W1.png")")
  cut_py+=("$(seconds /usr/bin/python3 -c "import tmacut; tmacut.map_slide('$data/W1.png').write('$work/pycells')")")
done
mc=$(printf '%s\n' "${map_cli[@]}" | median) mp=$(printf '%s\n' "${map_py[@]}" | median)
mi=$(printf '%s\n' "${map_in[@]}" | median)
cc=$(printf '%s\n' "${cut_cli[@]}" | median) cp=$(printf '%s\n' "${cut_py[@]}" | median)
awk -v mc="$mc" -v mp="$mp" -v mi="$mi" -v cc="$cc" -v cp="$cp" 'BEGIN {
  printf "python W1 map: tmacut-map %.3f s, python process %.3f s (%.2f x), map_slide alone %.3f s (%.2f x)\n", mc, mp, mp / mc, mi, mi / mc
  printf "python W1 map and cut: tmacut-map --cut %.3f s, map_slide + write %.3f s (%.2f x)\n", cc, cp, cp / cc
}'

if command -v vips > /dev/null; then
  [ -f "$data/W2.png" ] || "$build/make_slide" --width 20000 --height 15000 --rows 15 --cols 20 --seed 12 \
    --missing 6 "$data/W2.png" > /dev/null
  [ -f "$data/WSI.tif" ] ||
    vips resize "$data/W2.png" "$data/WSI.tif[tile,pyramid,compression=jpeg,Q=90,bigtiff]" 2
  out=$( { /usr/bin/time -f '%e %M' /usr/bin/python3 -c "
import tmacut
slide = tmacut.map_slide('$data/WSI.tif')
total = 0
for cell, pixels in slide:
    total += pixels.nbytes
print(len(slide), total)" > "$work/wsi.txt"; } 2>&1 | tail -n 1)
  read -r wall peak <<< "$out"
  read -r cells bytes < "$work/wsi.txt"
  awk -v w="$wall" -v p="$peak" -v c="$cells" -v b="$bytes" 'BEGIN {
    printf "python WSI 40000 x 30000: %d cells (%.0f MB of pixels) cut one at a time from level 0 in %.1f s, peak %.0f MiB (level 0 decoded: 3433 MiB)\n", c, b / 1e6, w, p / 1024 }'
fi
