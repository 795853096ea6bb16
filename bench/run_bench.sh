#!/usr/bin/env bash
# Whole-run benchmarks: for each workload, tmacut's wall time (median of 3)
# and user CPU, peak memory beside the decoded size, the decode floor (libspng
# alone, one thread, best of 3) and the ratio, the same floor and ratio with
# the decoded image in huge pages as tmacut's is (hp), and the cells' bytes
# against the same cells encoded by libspng at zlib level 6; the decode step
# alone (bench/tools/decode_compare); then the batch page's weight in
# headless Chromium (bench/page_budget.sh) and the workflow's ratios.
#   bench/run_bench.sh BUILD_DIR [WORKLOAD ...]
set -euo pipefail
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [WORKLOAD ...]}" && pwd)
shift
here=$(cd "$(dirname "$0")/.." && pwd)
data="$build/bench-data"
mkdir -p "$data"

source "$here/bench/workloads.sh"
realdata="$here/../shared/realdata"

slide_of() {  # prints the slide file of a workload, generating it once
  local name=$1
  if [ "$name" = real ]; then
    ls "$realdata"/*.png | head -n 1
    return
  fi
  for w in "${workloads[@]}"; do
    set -- $w
    if [ "$1" = "$name" ]; then
      shift
      [ -f "$data/$name.png" ] || "$build/make_slide" "$@" "$data/$name.png" > /dev/null
      echo "$data/$name.png"
      return
    fi
  done
  echo "unknown workload $name" >&2
  exit 2
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

declare -A user_of
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for w in "${workloads[@]}"; do names+=("${w%% *}"); done
  [ -d "$realdata" ] && names+=(real)
fi

printf '%-6s %8s %8s %9s %10s %8s %7s %8s %7s %10s %10s %6s %8s %8s\n' workload wall_s user_s peak_MiB decoded_MiB floor_s ratio \
  hp_s hp_rat cells_MB zlib6_MB size detect_s map_s
for name in "${names[@]}"; do
  slide=$(slide_of "$name")
  work="$data/run-$name"
  rm -rf "$work" && mkdir -p "$work/input" "$work/output"
  ln -s "$slide" "$work/input/$name.png"
  walls=() users=() peaks=()
  for _ in 1 2 3; do
    rm -rf "$work/output" && mkdir "$work/output"
    out=$( (cd "$work" && /usr/bin/time -f '%e %U %M' "$build/tmacut" > /dev/null) 2>&1 | tail -n 1)
    read -r wall user peak <<< "$out"
    walls+=("$wall") users+=("$user") peaks+=("$peak")
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  user=$(printf '%s\n' "${users[@]}" | median)
  user_of[$name]=$user
  peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
  read -r floor decoded floor_hp <<< "$("$build/bench/decode_floor" "$slide" 3)"
  read -r cells zlib6 <<< "$("$build/bench/reencode_cells" "$work/output")"
  # tmacut-map's cost beside tmacut's own decoding and detection (inspect_slide
  # runs exactly those and the grid).
  detect=$( (/usr/bin/time -f '%e' "$build/inspect_slide" "$slide" > /dev/null) 2>&1 | tail -n 1)
  map=$( (cd "$work" && /usr/bin/time -f '%e' "$build/tmacut-map" --detection exact -o "$work/map" > /dev/null) 2>&1 | tail -n 1)
  awk -v n="$name" -v w="$wall" -v u="$user" -v p="$peak" -v d="$decoded" -v f="$floor" -v h="$floor_hp" \
    -v c="$cells" -v z="$zlib6" -v s="$detect" -v m="$map" \
    'BEGIN { printf "%-6s %8.2f %8.2f %9.0f %10.0f %8.3f %7.2f %8.3f %7.2f %10.2f %10.2f %6.3f %8.2f %8.2f\n", n, w, u, p / 1024, d / 1048576, f, w / f, h, w / h, c / 1e6, z / 1e6, (z > 0 ? c / z : 0), s, m }'
done

# The decode step alone, best of 3 on one thread: libspng (the reference path),
# ours (the fast path where it applies) and ISA-L inflating the image data
# alone, the floor of any decoder of these files; then the walk against the
# rules of zlib's that ISA-L does not keep, alone, and its share of a whole
# run's CPU (tmacut's user time above).
printf '\n%-6s %10s %8s %10s %8s %14s %10s\n' decode libspng_s ours_s inflate_s rules_s libspng/ours rules/run
for name in "${names[@]}"; do
  read -r spng ours inflate rules <<< "$("$build/bench/decode_compare" "$(slide_of "$name")" 3)"
  awk -v n="$name" -v s="$spng" -v o="$ours" -v i="$inflate" -v r="$rules" -v u="${user_of[$name]}" \
    'BEGIN { printf "%-6s %10.3f %8.3f %10.3f %8.3f %14.2f %10.3f\n", n, s, o, i, r, s / o, r / u }'
done

# A whole tmacut-map run that maps and cuts SLIDE with the options given,
# into $data/TAG: its wall time in seconds.
timed_cut() {  # TAG SLIDE OPTIONS...
  local tag=$1 slide=$2
  shift 2
  rm -rf "${data:?}/$tag"
  /usr/bin/time -f '%e' -o "$data/$tag-time" "$build/tmacut-map" "$@" --cut \
    --cells "$data/$tag/cells" -o "$data/$tag/map" -- "$slide" > /dev/null 2>&1 || true
  cat "$data/$tag-time"
}

# The robust detection beside the exact one: a whole tmacut-map run that maps
# and cuts, median of 3 each, the two taking turns.
printf '\n%-6s %9s %10s %7s\n' detect exact_s robust_s robust/exact
for name in "${names[@]}"; do
  slide=$(slide_of "$name")
  exact=() robust=()
  for _ in 1 2 3; do
    exact+=("$(timed_cut detect-exact "$slide" --detection exact)")
    robust+=("$(timed_cut detect-robust "$slide" --detection robust)")
  done
  e=$(printf '%s\n' "${exact[@]}" | median)
  r=$(printf '%s\n' "${robust[@]}" | median)
  awk -v n="$name" -v e="$e" -v r="$r" 'BEGIN { printf "%-6s %9.2f %10.2f %7.2f\n", n, e, r, r / e }'
done
# Each core's QC and stain measures: a robust map that cuts, with them and
# without (--no-measures), median of 3 each, taking turns.
printf '\n%-6s %12s %14s %9s\n' measure without_s with_s with/without
for name in "${names[@]}"; do
  slide=$(slide_of "$name")
  without=() with=()
  for _ in 1 2 3; do
    without+=("$(timed_cut measure-without "$slide" --no-measures)")
    with+=("$(timed_cut measure-with "$slide")")
  done
  o=$(printf '%s\n' "${without[@]}" | median)
  w=$(printf '%s\n' "${with[@]}" | median)
  awk -v n="$name" -v o="$o" -v w="$w" 'BEGIN { printf "%-6s %12.2f %14.2f %9.3f\n", n, o, w, w / o }'
done
# Both detections scored on the hand-labelled real slides.
if [ -d "$realdata/labelled" ]; then
  for mode in exact robust; do
    echo; echo "detection $mode on $realdata/labelled:"
    python3 "$here/testsuite/score_detection.py" "$build/tmacut-map" "$realdata/labelled" "$data/score-$mode" \
      -- --detection "$mode" || true
  done
fi

# The batch page's weight in a browser (20 slides of W1's size and one W2),
# unless only some workloads were asked for.
[ $# -eq 0 ] && "$here/bench/page_budget.sh" "$build"
# The workflow beside its floors, on W2 and on a whole-slide scan made from it.
[ $# -eq 0 ] && "$here/bench/workflow_bench.sh" "$build"
exit 0
