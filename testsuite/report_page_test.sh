#!/usr/bin/env bash
# The batch page in a real browser: headless Chromium loads index.html from
# disk with no console error, its DOM names every cell tmacut wrote, and a
# screenshot is taken (kept as report_page.png in the build folder).
#   report_page_test.sh TMACUT TMACUT_MAP MAKE_SLIDE SCREENSHOT
set -euo pipefail
tmacut=$1 map=$2 make_slide=$3 screenshot=$4
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/input" "$work/output"
"$make_slide" --width 2000 --height 1500 --rows 4 --cols 5 --missing 2 --seed 5 "$work/input/slide.png" > /dev/null
(cd "$work" && "$tmacut" > /dev/null && "$map" > /dev/null)

flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile" --enable-logging=stderr --v=0)
"$browser" "${flags[@]}" --dump-dom "file://$work/map/index.html" > "$work/dom.html" 2> "$work/console.txt"
"$browser" "${flags[@]}" --hide-scrollbars --window-size=1200,1400 --screenshot="$screenshot" \
  "file://$work/map/index.html" > /dev/null 2>> "$work/console.txt"

status=0
if grep -E 'CONSOLE|Uncaught|ERR_FILE_NOT_FOUND' "$work/console.txt"; then
  echo "the page logged console errors"
  status=1
fi
for file in "$work"/output/*.png; do
  name=$(basename "$file" .png)
  name=${name#slide_}
  if ! grep -qE ">$name( |<)" "$work/dom.html"; then
    echo "cell $name is not on the page"
    status=1
  fi
done
# Every image the page refers to is there (a missing file is no console message).
for src in $(grep -o 'src="[^"]*"' "$work/dom.html" | sed 's/^src="//; s/"$//' | grep -v '^data:'); do
  [ -f "$work/map/$src" ] || { echo "the page refers to a missing $src"; status=1; }
done
cells=$(ls "$work/output" | wc -l)
images=$(grep -o '<img loading="lazy"' "$work/dom.html" | wc -l)
[ "$cells" -eq "$images" ] || { echo "$cells cells but $images gallery images"; status=1; }
[ -s "$screenshot" ] || { echo "no screenshot"; status=1; }
[ $status -eq 0 ] && echo "$cells cells on the page, no console error, screenshot $screenshot"
exit $status
