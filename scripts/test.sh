#!/usr/bin/env bash
# The one command that sets up and runs every test, on a fresh Debian 12 machine too:
# bootstrap (packages, static libraries), configure and build with the mingw preset, start Wine's
# background processes, run CTest. Arguments go to ctest (e.g. -L gui, -LE gui, -R smoke).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

step() { printf '== %s\n' "$*"; }

started=$SECONDS
step "bootstrap"
scripts/bootstrap.sh
step "configure"
cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
step "build"
cmake --build --preset mingw
step "wine"
scripts/wine-run --warm
step "test"
# The preset gives each test a timeout; this bounds the whole run in case CTest itself hangs.
status=0
timeout --kill-after=30 "${VANTREL_CTEST_TIMEOUT:-3600}" ctest --preset mingw "$@" || status=$?
step "done in $((SECONDS - started)) s (ctest status $status)"
exit $status
