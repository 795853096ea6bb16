#!/usr/bin/env bash
# `make install PREFIX=...` puts both programs, both man pages and the
# workflow in place, and the man pages render without a warning.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
status=0
for file in bin/tmacut bin/tmacut-map share/man/man1/tmacut.1 share/man/man1/tmacut-map.1 \
            share/tmacut/workflow/Snakefile share/tmacut/workflow/profiles/slurm/config.yaml \
            share/tmacut/workflow/profiles/slurm-executor/config.yaml share/tmacut/workflow/profiles/local/config.yaml \
            share/tmacut/workflow/schemas/config.schema.yaml share/tmacut/workflow/scripts/remove_gone_slides.py \
            share/tmacut/workflow/scripts/cut_slide.sh share/tmacut/config/config.yaml; do
  [ -e "$prefix/$file" ] || { echo "missing $file"; status=1; }
done
"$prefix/bin/tmacut" --version | grep -q '^tmacut ' || { echo "tmacut --version"; status=1; }
# The Python module, where it was built: importable from where it was
# installed, with its stubs beside it and its help.
if [ -e "$build/python" ]; then
  module=$(find "$prefix/lib" -name 'tmacut*.so' | head -n 1)
  if [ -z "$module" ] || [ ! -e "$(dirname "$module")/tmacut.pyi" ]; then
    echo "the Python module or its stubs are missing"; status=1
  elif [[ $(PYTHONPATH=$(dirname "$module") /usr/bin/python3 -c "import tmacut; help(tmacut.map_slide)" 2>&1) \
      != *"Finds the cores of a slide"* ]]; then
    echo "help(tmacut.map_slide) does not answer"; status=1
  fi
fi
if command -v man > /dev/null; then
  for page in tmacut tmacut-map; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 > /dev/null)
    [ -z "$warnings" ] || { echo "$page.1: $warnings"; status=1; }
  done
fi
[ $status -eq 0 ] && echo "installed and rendered"
exit $status
