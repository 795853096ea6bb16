#!/usr/bin/env bash
# What the batch page costs a browser: for 20 slides of 6000 x 4000 with
# 8 x 12 cores and one 20000 x 15000 slide, cut by tmacut and mapped by
# tmacut-map, headless Chromium opens index.html from disk; printed are the
# bytes of the files it read from the batch's folders (traced with strace)
# and its wall time for the page against a blank page (median of 3).
#   bench/page_budget.sh BUILD_DIR [DATA_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
data=${2:-$build/bench-data/page}
browser=$(command -v chromium || true)
if [ -z "$browser" ] || ! command -v strace > /dev/null; then
  echo "page budget: needs chromium and strace"
  exit 0
fi
mkdir -p "$data/input" "$data/output"
for k in $(seq -w 1 20); do
  [ -f "$data/input/s$k.png" ] ||
    "$build/make_slide" --width 6000 --height 4000 --rows 8 --cols 12 --missing 4 --seed "1$k" "$data/input/s$k.png" > /dev/null
done
[ -f "$data/input/w2.png" ] ||
  "$build/make_slide" --width 20000 --height 15000 --rows 15 --cols 20 --missing 6 --seed 12 "$data/input/w2.png" > /dev/null
(cd "$data" && rm -rf output map && mkdir output && "$build/tmacut" > /dev/null && "$build/tmacut-map" --detection exact > /dev/null)

flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars "--window-size=1280,1000")
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
shot() {  # URL: seconds for one screenshot
  local start end
  start=$(date +%s.%N)
  "$browser" "${flags[@]}" --user-data-dir="$profile" --screenshot="$profile/shot.png" "$1" > /dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | sed -n 2p; }
page=$( (for _ in 1 2 3; do shot "file://$data/map/index.html"; done) | median)
blank=$( (for _ in 1 2 3; do shot "about:blank"; done) | median)
strace -f -qq -e trace=openat -o "$profile/trace" \
  "$browser" "${flags[@]}" --user-data-dir="$profile" --screenshot="$profile/shot.png" "file://$data/map/index.html" \
  > /dev/null 2>&1 || true
bytes=$(grep -o "\"$data/[^\"]*\"" "$profile/trace" | tr -d '"' | sort -u |
        while read -r file; do [ -f "$file" ] && stat -c %s "$file"; done | awk '{s += $1} END {print s + 0}')
files=$(grep -o "\"$data/[^\"]*\"" "$profile/trace" | sort -u | wc -l)
printf 'page budget: %d files, %.1f MB read; %.2f s to open and render against %.2f s for a blank page\n' \
  "$files" "$(echo "$bytes / 1000000" | bc -l)" "$page" "$blank"
