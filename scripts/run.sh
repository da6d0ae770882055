#!/usr/bin/env bash
# Sets up, builds and starts build/mingw/Vantrel.exe under Wine, on $DISPLAY or, without one, on an
# Xvfb of its own. Arguments go to Vantrel.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/bootstrap.sh
cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build --preset mingw
exe=build/mingw/Vantrel.exe
[ -f "$exe" ] || { echo "run.sh: $exe was not built (no Vantrel target yet)" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
    exec scripts/wine-run --gui "$exe" "$@"
fi
exec scripts/with-xvfb scripts/wine-run --gui "$exe" "$@"
