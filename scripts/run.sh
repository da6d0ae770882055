#!/usr/bin/env bash
# Sets up, builds and starts build/mingw/Vantrel.exe under Wine, on $DISPLAY or, without one, on an
# Xvfb of its own. It runs in a Wine virtual desktop (a window with a taskbar and a notification
# area, VANTREL_RUN_DESKTOP=WIDTHxHEIGHT, default 1024x768) so that its tray icon can be seen;
# VANTREL_RUN_DESKTOP=none runs it directly. Arguments go to Vantrel.exe.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/bootstrap.sh
cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build --preset mingw
exe=$root/build/mingw/Vantrel.exe
[ -f "$exe" ] || { echo "run.sh: $exe was not built (no Vantrel target yet)" >&2; exit 1; }

desktop=${VANTREL_RUN_DESKTOP:-1024x768}
command=(scripts/wine-run "$exe" "$@")
[ "$desktop" = none ] || command=(scripts/wine-run explorer "/desktop=Vantrel,$desktop" "$exe" "$@")
if [ -z "${DISPLAY:-}" ]; then
    command=(scripts/with-xvfb "${command[@]}")
fi
exec "${command[@]}"
