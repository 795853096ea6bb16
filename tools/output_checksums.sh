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
source "$here/bench/workloads.sh"
# W2 only when asked: it takes a minute.
[ "${2:-}" = --large ] || workloads=("${workloads[@]/W2 */}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # NAME SLIDE
  mkdir -p "$work/$1/input" "$work/$1/output"
  ln -s "$2" "$work/$1/input/$1.png"
  (cd "$work/$1" && "$build/tmacut" > /dev/null && "$build/tmacut-map" --detection exact > /dev/null)
  (cd "$work" && sha256sum "$1"/output/* "$1"/map/*)
}
for w in "${workloads[@]}"; do
  [ -n "$w" ] || continue
  set -- $w
  name=$1
  shift
  [ -f "$data/$name.png" ] || "$build/make_slide" "$@" "$data/$name.png" > /dev/null
  run "$name" "$data/$name.png"
done
real=$(ls "$here"/../shared/realdata/*.png 2> /dev/null | head -n 1 || true)
[ -n "$real" ] && run real "$real"
exit 0
