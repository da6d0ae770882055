#!/usr/bin/env bash
# Sets up, builds and shows Vantrel: without arguments the demonstration (scripts/demo.sh: demonstration
# services, Vantrel in a Wine virtual desktop, its tray menu, screenshots in build/demo/; left running on
# your $DISPLAY, or run on an Xvfb of its own and ended when there is none).
#
#   scripts/run.sh --plain [ARGS...]   builds and starts build/mingw/Vantrel.exe with ARGS in a Wine
#       virtual desktop (VANTREL_RUN_DESKTOP=WIDTHxHEIGHT, default 1024x768; "none" runs it directly) on
#       $DISPLAY or, without one, on an Xvfb of its own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

[ "${1:-}" = --plain ] || exec scripts/demo.sh "$@"
shift

scripts/bootstrap.sh
cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build --preset mingw --target Vantrel
exe=$root/build/mingw/Vantrel.exe
[ -f "$exe" ] || { echo "run.sh: $exe was not built (no Vantrel target yet)" >&2; exit 1; }

desktop=${VANTREL_RUN_DESKTOP:-1024x768}
command=(scripts/wine-run "$exe" "$@")
[ "$desktop" = none ] || command=(scripts/wine-run explorer "/desktop=Vantrel,$desktop" "$exe" "$@")
if [ -z "${DISPLAY:-}" ]; then
    command=(scripts/with-xvfb "${command[@]}")
fi
exec "${command[@]}"
