#!/usr/bin/env bash
# The demonstration: sets up and builds (as scripts/run.sh does), installs three demonstration services
# into the Wine prefix (the project's test service program under friendly names, one of them pausable),
# stores settings that manage them, starts Vantrel.exe in a Wine virtual desktop, opens its tray menu and
# stops a service from it, and writes screenshots to build/demo/ (VANTREL_DEMO_DIR to change it).
#
# With a display of your own ($DISPLAY set) Vantrel is left running there for you: right-click the gear
# icon at the bottom right of the "Vantrel" desktop window. Without one the demonstration runs on an Xvfb
# of its own and ends Vantrel and that Xvfb at the end. Arguments: none.
#
# The demonstration services stay installed (they end by themselves after a day); `scripts/demo.sh
# --remove` deletes them and the demonstration settings.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if [ "${1:-}" != --on-display ]; then
    scripts/bootstrap.sh
    cmake --preset mingw >build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
    # Only what the demonstration runs: the program, the helper that drives it and the test service.
    cmake --build --preset mingw --target Vantrel VantrelE2e VantrelTestService
    scripts/wine-run --warm
    if [ "${1:-}" = --remove ]; then
        VANTREL_ROOT=$root VANTREL_BUILD=$root/build/mingw E2E_ART=$(mktemp -d) E2E_DESKTOP=unused
        . scripts/desktop.sh
        e2e_helper services-delete-prefix VantrelDemo_ && echo "$E2E_OUT"
        e2e_helper settings-delete
        exit 0
    fi
    if [ -z "${DISPLAY:-}" ]; then
        VANTREL_XVFB_SCREEN=1024x768x24 exec scripts/with-xvfb "$0" --on-display --headless
    fi
    exec "$0" --on-display
fi
headless=false
[ "${2:-}" = --headless ] && headless=true

VANTREL_ROOT=$root
VANTREL_BUILD=$root/build/mingw
E2E_ART=${VANTREL_DEMO_DIR:-$root/build/demo}
E2E_DESKTOP=Vantrel
rm -rf "$E2E_ART"
mkdir -p "$E2E_ART"
. scripts/desktop.sh

say() { printf 'demo: %s\n' "$*"; }
die() {
    say "$*; see $E2E_LOG" >&2
    e2e_end_vantrel
    exit 1
}

say "installing the demonstration services"
# Each service stops by itself after a day, so that none outlives the demonstration for long.
lifetime=--lifetime=86400000
e2e_helper service-create VantrelDemo_web "Vantrel Demo Web Server" "$lifetime" || die "service-create failed"
e2e_helper service-create VantrelDemo_db "Vantrel Demo Database" "--pausable $lifetime" || die "service-create failed"
e2e_helper service-create VantrelDemo_backup "Vantrel Demo Backup Agent" "$lifetime" || die "service-create failed"
for service in VantrelDemo_web VantrelDemo_db; do
    e2e_helper service-start "$service" || die "$service did not start"
done
e2e_helper settings-write "VantrelDemo_web=Vantrel Demo Web Server" "VantrelDemo_db=Vantrel Demo Database" \
    "VantrelDemo_backup=Vantrel Demo Backup Agent" || die "the settings could not be stored"

say "starting Vantrel in the Wine desktop \"$E2E_DESKTOP\""
e2e_end_vantrel_if_running() { e2e_desktop window-gone "--title=Vantrel Main Window" --timeout=0 || e2e_launch -stop; }
e2e_end_vantrel_if_running || true
E2E_VANTREL_LIMIT_MS=$($headless && echo 300000 || echo 4294967294)
e2e_start_vantrel
e2e_desktop balloon "--expect=Vantrel is ready." --timeout=30000 || die "Vantrel did not start"

say "opening the tray menu and stopping the web server"
e2e_open_menu || die "the tray menu did not open"
e2e_submenu 2 || die "the service's submenu did not open"
sleep 0.3
e2e_shot "tray-menu"
e2e_keys Down Return # Start (grayed while it runs), Stop
e2e_desktop balloon "--expect=\"Vantrel Demo Web Server\" has been stopped." --timeout=30000 ||
    die "no notification of the stop"
e2e_shot "service-stopped"
e2e_helper service-state VantrelDemo_web
say "the SCM says the web server is now: $E2E_OUT"

rm -f "$E2E_ART"/.helper.out
say "screenshots: $(ls "$E2E_ART"/*.png | tr '\n' ' ')"
if $headless; then
    e2e_end_vantrel
    say "done (Vantrel and its Xvfb have ended; the services stay: scripts/demo.sh --remove deletes them)"
else
    # The helper that started Vantrel ends it when it goes: leave it to run in the background.
    disown "$E2E_RUN_PID" 2>/dev/null || true
    say "Vantrel keeps running in the \"Vantrel\" desktop window: right-click its icon at the bottom right;"
    say "Exit in its menu ends it (and the next scripts/demo.sh ends a copy still running)."
fi
