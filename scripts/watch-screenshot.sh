#!/usr/bin/env bash
# Remakes docs/screenshots/watch-service-stopped.png: Vantrel watching two demonstration services in a Wine
# desktop on an Xvfb of its own, one of them stopped from outside with `sc stop`, the icon's badge and the
# notice on screen. Expects a build (scripts/run.sh or scripts/test.sh first).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if [ "${1:-}" != --on-display ]; then
    scripts/wine-run --warm
    VANTREL_XVFB_SCREEN=1024x768x24 exec scripts/with-xvfb "$0" --on-display
fi

VANTREL_ROOT=$root
VANTREL_BUILD=$root/build/mingw
E2E_ART=$root/build/watch-shot
E2E_DESKTOP=VantrelWatch
rm -rf "$E2E_ART"
mkdir -p "$E2E_ART"
. scripts/desktop.sh
die() { echo "watch-screenshot: $*; see $E2E_LOG" >&2; e2e_end_vantrel; exit 1; }

lifetime=--lifetime=600000
e2e_helper service-create VantrelDemo_web "Vantrel Demo Web Server" "$lifetime" || die "service-create failed"
e2e_helper service-create VantrelDemo_db "Vantrel Demo Database" "$lifetime" || die "service-create failed"
for service in VantrelDemo_web VantrelDemo_db; do
    e2e_helper service-start "$service" || die "$service did not start"
done
e2e_helper settings-backup "$E2E_ART/settings.backup" || true
e2e_helper settings-write --watch "VantrelDemo_web=Vantrel Demo Web Server" "VantrelDemo_db=Vantrel Demo Database" ||
    die "the settings could not be stored"
E2E_VANTREL_LIMIT_MS=120000
e2e_start_vantrel
e2e_desktop balloon "--expect=Vantrel is ready." --timeout=30000 || die "Vantrel did not start"
sleep 6 # the start-up notice times out
wine sc stop VantrelDemo_web >>"$E2E_LOG" 2>&1 || die "sc stop failed"
e2e_desktop balloon "--expect=Stopped: Vantrel Demo Web Server" --timeout=30000 || die "no notice of the stop"
sleep 0.5
e2e_shot watch-service-stopped
cp "$E2E_LAST_SHOT" docs/screenshots/watch-service-stopped.png
e2e_end_vantrel
e2e_helper settings-restore "$E2E_ART/settings.backup" || e2e_helper settings-delete || true
e2e_helper services-delete-prefix VantrelDemo_ >/dev/null || true
echo "watch-screenshot: docs/screenshots/watch-service-stopped.png"
