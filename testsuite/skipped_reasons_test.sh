#!/usr/bin/env bash
# tools/skipped_reasons.sh names every skipped test of a ctest JUnit report
# with its reason: a GoogleTest skip's message and a script's last line;
# passing tests are not named. (It once looked for words ctest never wrote,
# and seven skipped tests went by without a word.)
#   skipped_reasons_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/junit.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="3" failures="0" disabled="0" skipped="2">
  <testcase name="RealData.Labelled" classname="RealData.Labelled" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] RealData.Labelled
/src/testsuite/realdata_test.cpp:40: Skipped
no labelled slides at &quot;../shared/realdata/labelled&quot;
[  SKIPPED ] RealData.Labelled (0 ms)
</system-out>
  </testcase>
  <testcase name="Workflow.Batch" classname="Workflow.Batch" status="notrun">
    <skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>snakemake is not installed
</system-out>
  </testcase>
  <testcase name="Map.Passes" classname="Map.Passes" status="run">
    <system-out>[       OK ] Map.Passes (0 ms)
</system-out>
  </testcase>
</testsuite>
XML
said=$(bash "$source_dir/tools/skipped_reasons.sh" "$work")
expected='skipped RealData.Labelled: no labelled slides at "../shared/realdata/labelled"
skipped Workflow.Batch: snakemake is not installed
2 tests skipped (above, with why); every other test ran'
if [ "$said" != "$expected" ]; then
  printf 'said:\n%s\nexpected:\n%s\n' "$said" "$expected"
  exit 1
fi
echo "skipped tests named with their reasons"
