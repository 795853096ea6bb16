#!/usr/bin/env bash
# A multiplexed fluorescence TMA cut into OME-TIFF cells: by default 20
# channels of 16 bits, 30000 x 20000 pixels, 15 x 20 cores (a pyramidal
# OME-TIFF from make_multiplexed_slide, deflate-compressed tiles). The whole
# tmacut-map run (detection on the DNA channel, every channel of every cell
# cut from level 0) beside one `vips avg` of every channel's level 0, the
# read any tool of the scan makes; median of 3 each, taking turns; peak
# memory of each; and the same run without the cores' measures
# (--no-measures), whose every channel is measured otherwise. The cells take about 1.5 times the scan's raw size on disk
# while a run lasts: without that room the benchmark says so and stops.
#   bench/multiplexed_bench.sh BUILD_DIR [WIDTH HEIGHT CHANNELS ROWS COLUMNS]
set -euo pipefail
build=$(cd "${1:?usage: multiplexed_bench.sh BUILD_DIR [WIDTH HEIGHT CHANNELS ROWS COLUMNS]}" && pwd)
width=${2:-30000} height=${3:-20000} channels=${4:-20} rows=${5:-15} columns=${6:-20}
data="$build/bench-data/multiplexed"
mkdir -p "$data"
slide="$data/mx_${width}x${height}x${channels}.ome.tif"

if [ ! -x "$build/make_multiplexed_slide" ] || ! command -v vips > /dev/null; then
  echo "multiplexed: skipped (tmacut-map was built without libvips, or vips is not installed)"
  exit 0
fi
raw_mb=$((width * height * channels * 2 / 1000000))
free_mb=$(df -Pm "$data" | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt $((raw_mb * 2)) ]; then
  echo "multiplexed: skipped ($free_mb MB free in $data; the cells need about $((raw_mb * 3 / 2)) MB)"
  exit 0
fi
[ -f "$slide" ] || "$build/make_multiplexed_slide" --width "$width" --height "$height" \
  --channels "$channels" --rows "$rows" --cols "$columns" --missing 6 --seed 5 "$slide" > /dev/null

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
reads=() read_peaks=() runs=() run_users=() run_peaks=() bare_runs=()
for _ in 1 2 3; do
  /usr/bin/time -f '%e %U %M' -o "$data/time" vips avg "${slide}[n=-1]" > /dev/null
  read -r wall _ peak < "$data/time"
  reads+=("$wall") read_peaks+=("$peak")
  rm -rf "$data/cells" "$data/map"
  /usr/bin/time -f '%e %U %M' -o "$data/time" "$build/tmacut-map" --detection robust --cut \
    --cell-format ome-tiff --cells "$data/cells" -o "$data/map" -- "$slide" > /dev/null
  read -r wall user peak < "$data/time"
  runs+=("$wall") run_users+=("$user") run_peaks+=("$peak")
  rm -rf "$data/cells" "$data/map"
  /usr/bin/time -f '%e' -o "$data/time" "$build/tmacut-map" --detection robust --cut --no-measures \
    --cell-format ome-tiff --cells "$data/cells" -o "$data/map" -- "$slide" > /dev/null
  bare_runs+=("$(cat "$data/time")")
done
cells=$(find "$data/cells" -name '*.ome.tif' | wc -l)
cell_mb=$(du -sm "$data/cells" | cut -f1)
rm -rf "$data/cells"
read_s=$(printf '%s\n' "${reads[@]}" | median)
run_s=$(printf '%s\n' "${runs[@]}" | median)
user_s=$(printf '%s\n' "${run_users[@]}" | median)
read_peak=$(printf '%s\n' "${read_peaks[@]}" | sort -g | tail -n 1)
run_peak=$(printf '%s\n' "${run_peaks[@]}" | sort -g | tail -n 1)
printf '\n%-12s %10s %8s %10s %10s %7s %9s %9s %7s %8s\n' multiplexed size channels vips_avg_s run_s ratio \
  run_user_s peak_MiB cells cells_MB
printf '%-12s %10s %8s %10.1f %10.1f %7.2f %9.1f %9.0f %7s %8s\n' "" "${width}x${height}" "$channels" \
  "$read_s" "$run_s" "$(awk -v r="$run_s" -v a="$read_s" 'BEGIN { print r / a }')" "$user_s" \
  "$((run_peak / 1024))" "$cells" "$cell_mb"
echo "(vips avg's peak: $((read_peak / 1024)) MiB)"
bare_s=$(printf '%s\n' "${bare_runs[@]}" | median)
printf '%-12s %12s %10s %9s\n' measures without_s with_s with/without
printf '%-12s %12.1f %10.1f %9.3f\n' "" "$bare_s" "$run_s" "$(awk -v r="$run_s" -v b="$bare_s" 'BEGIN { print r / b }')"
