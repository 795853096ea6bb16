#!/usr/bin/env bash
# Checksums of everything tmacut and tmacut-map write for the demo slide, W1,
# W3 (and W2 with --large) and the real slide, one "sha256  workload/file" a
# line: two builds that print the same lines write the same bytes.
#   tools/output_checksums.sh BUILD_DIR [--large] > sums.txt
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
data="$build/bench-data"
mkdir -p "$data"
workloads=(
  "demo --width 3200 --height 2400 --rows 6 --cols 8 --missing 3 --seed 7"
  "W1 --width 6000 --height 4000 --rows 8 --cols 12 --seed 11 --missing 4"
  "W3 --width 1999 --height 1999 --rows 30 --cols 30 --seed 13 --missing 10"
)
[ "${2:-}" = --large ] && workloads+=("W2 --width 20000 --height 15000 --rows 15 --cols 20 --seed 12 --missing 6")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # NAME SLIDE
  mkdir -p "$work/$1/input" "$work/$1/output"
  ln -s "$2" "$work/$1/input/$1.png"
  (cd "$work/$1" && "$build/tmacut" > /dev/null && "$build/tmacut-map" > /dev/null)
  (cd "$work" && sha256sum "$1"/output/* "$1"/map/*)
}
for w in "${workloads[@]}"; do
  set -- $w
  name=$1
  shift
  [ -f "$data/$name.png" ] || "$build/make_slide" "$@" "$data/$name.png" > /dev/null
  run "$name" "$data/$name.png"
done
real=$(ls "$here"/../shared/realdata/*.png 2> /dev/null | head -n 1 || true)
[ -n "$real" ] && run real "$real"
exit 0
