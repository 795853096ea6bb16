#!/usr/bin/env bash
# After a ctest run with --output-junit junit.xml, one line per skipped test
# with the reason it gave, so that no test is left out without a word: a
# GoogleTest skip's message (the line after "Skipped"), else the last line
# the test printed (a script's "snakemake is not installed").
#   tools/skipped_reasons.sh BUILD_DIR
set -euo pipefail
report="$1/junit.xml"
[ -f "$report" ] || exit 0
python3 - "$report" << 'PY'
import sys
import xml.etree.ElementTree as ElementTree

skipped = []
for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    output = case.findtext("system-out") or ""
    lines = [line for line in output.splitlines() if line.strip()]
    reason = ""
    for k, line in enumerate(lines):
        if line.endswith(": Skipped") and k + 1 < len(lines):
            reason = lines[k + 1]
            break
    if not reason:
        plain = [line for line in lines if not line.startswith(("[", "Running main()", "Note: "))]
        reason = plain[-1] if plain else "no reason given"
    skipped.append(f"skipped {case.get('name')}: {reason}")
for line in skipped:
    print(line)
if skipped:
    print(f"{len(skipped)} tests skipped (above, with why); every other test ran")
PY
