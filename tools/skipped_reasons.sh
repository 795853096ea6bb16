#!/usr/bin/env bash
# After a ctest run, one line per skipped test with the reason it gave (its
# output's last line), so that no test is left out without a word.
#   tools/skipped_reasons.sh BUILD_DIR
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; last = ""; in_output = 0; next }
  /^Output:$/ { in_output = 1; next }
  in_output && (/^"/ || /^<end of output>/) { in_output = 0 }
  in_output && NF && !/^-+$/ && !/^\[/ && !/^<end of output>/ && !/^Note: Google Test/ { last = $0 }
  /^Test Skipped\./ || /^Test Skipped$/ { printf "skipped %s: %s\n", name, (last == "" ? "no reason given" : last) }
' "$log"
