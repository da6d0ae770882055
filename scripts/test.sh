#!/usr/bin/env bash
# The one command that sets up and runs every test, on a fresh Debian 12 machine too:
# bootstrap (packages, static libraries), configure and build with the mingw preset, start Wine's
# background processes, run CTest. Each test runs once. Arguments go to ctest (e.g. -L gui, -LE gui,
# -R smoke) and then only that selection runs, after the whole build.
#
# Without arguments the long run (label `long`, about a minute and a half) runs after all the others, in
# a Wine prefix of its own (build/wineprefix-long: its own SCM, registry and desktop, so it shares nothing
# with the other tests).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

step() { printf '== %s (at %d s)\n' "$*" "$((SECONDS - started))"; }

started=$SECONDS
step "bootstrap"
scripts/bootstrap.sh
step "configure"
cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
# The preset gives each test a timeout; this bounds each CTest run in case CTest itself hangs.
limit=${VANTREL_CTEST_TIMEOUT:-3600}

if [ $# -gt 0 ]; then
    step "build"
    cmake --build --preset mingw
    step "wine"
    scripts/wine-run --warm
    step "test"
    status=0
    timeout --kill-after=30 "$limit" ctest --preset mingw "$@" || status=$?
    step "done (ctest status $status)"
    exit $status
fi

long_prefix=$root/build/wineprefix-long
long_log=$root/build/long-run.log
long_pid=
stop_long() {
    if [ -n "$long_pid" ] && kill -0 "$long_pid" 2>/dev/null; then
        kill -- "-$long_pid" 2>/dev/null || kill "$long_pid" 2>/dev/null || true
        wait "$long_pid" 2>/dev/null || true
    fi
    VANTREL_WINEPREFIX=$long_prefix scripts/wine-run --stop || true
}
trap stop_long EXIT

step "build"
cmake --build --preset mingw
step "wine"
scripts/wine-run --warm
step "test (all but the long run)"
status=0
timeout --kill-after=30 "$limit" ctest --preset mingw -LE long || status=$?

# After the others, not beside them: it measures what the program holds, and on a busy machine the program's
# private bytes grow by a few pages more, at random phases of the run, which the run takes for a leak.
step "long run (output in build/long-run.log)"
VANTREL_WINEPREFIX=$long_prefix scripts/wine-run --warm
long_status=0
# A session of its own, so that it can be ended as a group if this script is interrupted.
VANTREL_WINEPREFIX=$long_prefix setsid timeout --kill-after=30 "$limit" \
    ctest --preset mingw -L long -j 1 >"$long_log" 2>&1 &
long_pid=$!
wait "$long_pid" || long_status=$?
long_pid=
cat "$long_log"
step "done (ctest status $status, long run $long_status)"
[ $status -ne 0 ] || status=$long_status
exit $status
