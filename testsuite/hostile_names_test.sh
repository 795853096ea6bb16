#!/usr/bin/env bash
# Slides with hostile names through tmacut, tmacut-map and the batch page:
# no name runs a command, every standard output line is one quoted name, the
# page and maps parse, every link is relative and resolves, and in headless
# Chromium the page runs no script.
#   hostile_names_test.sh TMACUT TMACUT_MAP MAKE_SLIDE SOURCE_DIR
set -euo pipefail
tmacut=$1 map=$2 make_slide=$3 source_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p input output

names=(
  "x'\$(id>PWNED)'.png"
  "-lead.png"
  "javascript:document.body.innerHTML='x';x.png"
  "x&copy.png"
  "<img src=x onerror=\"document.title='INJECTED'\">.png"
  "a{b}.png"
  "{}.png"
  "q?u#e%41ry.png"
  "..png"
  " space .png"
  $'Gr\xc3\xbc\xc3\x9fe \xe6\xa0\xb7.png'
  $'quote"and\nnewline.png'
  $'ab\xc2.png'
  $'end\xf0.png'
)
for name in "${names[@]}"; do
  "$make_slide" --width 1000 --height 750 --rows 3 --cols 4 --seed 3 "input/$name" > /dev/null
done

status=0
fail() { echo "$*"; status=1; }

"$tmacut" > tmacut.out 2> tmacut.err || fail "tmacut failed: $(cat tmacut.err)"
# Every name, the ones that are not UTF-8 too, given on the command line.
shopt -s dotglob
"$map" -- input/* > map.out 2> map.err || fail "tmacut-map failed: $(cat map.err)"

[ -e PWNED ] || [ -n "$(find . -name PWNED)" ] && fail "a name ran a command"
[ "$(wc -l < map.out)" -eq "${#names[@]}" ] || fail "tmacut-map printed $(wc -l < map.out) lines for ${#names[@]} slides"
grep -qv '^".*"$' map.out && fail "a standard output line is not one quoted name: $(grep -v '^".*"$' map.out)"
python3 -c 'import sys; open(sys.argv[1], encoding="utf-8").read()' map.out || fail "standard output is not UTF-8"
python3 "$source_dir/testsuite/check_page.py" map/index.html || fail "the page does not check"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -n "$browser" ]; then
  flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$work/profile" --enable-logging=stderr --v=0)
  "$browser" "${flags[@]}" --dump-dom "file://$work/map/index.html" > dom.html 2> console.txt
  grep -q '<title>tmacut maps</title>' dom.html || fail "a script changed the title: $(grep -o '<title>.*</title>' dom.html)"
  grep -q 'INJECTED' dom.html && ! grep -q '&lt;img src=x' dom.html && fail "injected markup became an element"
  grep -E 'CONSOLE|Uncaught' console.txt && fail "the page logged console messages"
else
  echo "chromium is not installed: the page was checked by its parser only"
fi
[ $status -eq 0 ] && echo "${#names[@]} hostile names: no command ran, output quoted, page and maps check"
exit $status
