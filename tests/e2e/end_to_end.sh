#!/usr/bin/env bash
# End to end: the real Vantrel.exe in a Wine virtual desktop on this $DISPLAY (CTest gives it an Xvfb of
# its own), with real services of the test service program in the prefix's SCM and the real settings key
# HKCU\Software\Quillmere\Vantrel (held for the run, restored afterwards). Clicks and keys come through
# X; what the user is shown is read from the shell (balloons, windows), what happened from the SCM and
# the registry. Screenshots of each step and the driver's log go to BUILD/e2e-artifacts/.
#
#   end_to_end.sh BUILD_DIR
set -u
VANTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VANTREL_BUILD=$(realpath "${1:?usage: end_to_end.sh BUILD_DIR}")
E2E_ART=$VANTREL_BUILD/e2e-artifacts
DESKTOPS=(VantrelE2E_$$ VantrelE2E_$$b) # the first closes with its last program: the second is fresh
E2E_DESKTOP=${DESKTOPS[0]}
rm -rf "$E2E_ART"
mkdir -p "$E2E_ART"
. "$VANTREL_ROOT/scripts/desktop.sh"

[ -n "${DISPLAY:-}" ] || { echo "end_to_end.sh: no DISPLAY" >&2; exit 1; }
for tool in xdotool import; do
    command -v $tool >/dev/null || { echo "end_to_end.sh: $tool is missing" >&2; exit 1; }
done

PREFIX=VantrelE2E_
WEB=${PREFIX}web DB=${PREFIX}db MAIL=${PREFIX}mail
WEB_LABEL="Vantrel E2E Web Server" DB_LABEL="Vantrel E2E Database" MAIL_LABEL="Vantrel E2E Mail Relay"
BACKUP=$E2E_ART/settings-backup.txt
trace_created=false
trace_offset=0
failures=0
step_started=$SECONDS

step() {
    e2e_say "== $* (at $((SECONDS - step_started)) s)"
}

fail() {
    e2e_say "FAIL: $*"
    [ -z "$E2E_OUT" ] || e2e_say "  last helper output: ${E2E_OUT//$'\n'/ | }"
    e2e_shot "failure"
    failures=$((failures + 1))
    exit 1
}

# expect_balloon TEXT: the shell shows a balloon with exactly this text ("\n" for line feeds).
expect_balloon() { e2e_desktop balloon "--expect=$1" --timeout=30000 || fail "no balloon \"$1\""; }

# click_control WINDOW TEXT, click_tab WINDOW TEXT: a click on a dialog's control (button, check box) or tab.
click_control() {
    e2e_desktop control "--window=$1" "--text=$2" --timeout=10000 && e2e_point && e2e_click 1
}
click_tab() {
    e2e_desktop tab "--window=$1" "--text=$2" --timeout=10000 && e2e_point && e2e_click 1
}

expect_state() {
    e2e_helper service-wait --timeout=5000 "$1" "$2" || fail "$1 is not $2"
}

# expect_stop_ends_it: "Vantrel.exe -stop" ends, and so does the running copy with its main window.
expect_stop_ends_it() {
    e2e_launch -stop || fail "Vantrel.exe -stop did not end"
    [ "$E2E_EXIT" = 0 ] || fail "Vantrel.exe -stop exited with $E2E_EXIT"
    e2e_wait_vantrel_end 15 || fail "the running copy did not end after -stop"
    [ "$E2E_EXIT" = 0 ] || fail "the stopped copy exited with $E2E_EXIT"
    e2e_desktop window-gone "--title=Vantrel Main Window" --timeout=5000 || fail "the main window is still there"
}

service_pid() {
    e2e_helper service-state "$1" >/dev/null
    read -r _ pid <<<"$E2E_OUT"
    echo "$pid"
}

cleanup() {
    local status=$?
    trap - EXIT
    e2e_end_vantrel
    e2e_helper service-delete "$WEB" "$DB" "$MAIL" || true
    [ -f "$BACKUP" ] && { e2e_helper settings-restore "$(e2e_winpath "$BACKUP")" || echo "settings not restored" >&2; }
    for desktop in "${DESKTOPS[@]}"; do e2e_helper forget-desktop "--desktop=$desktop" || true; done
    if [ -f "$E2E_TRACE_DIR/Vantrel.txt" ]; then
        tail -c +$((trace_offset + 1)) "$E2E_TRACE_DIR/Vantrel.txt" >"$E2E_ART/Vantrel-trace.txt"
    fi
    $trace_created && rm -rf "$E2E_TRACE_DIR"
    rm -f "$E2E_ART"/.helper.out "$E2E_ART"/.vantrel-run.out
    if [ $status -eq 0 ]; then
        echo "end to end: passed in $((SECONDS - step_started)) s; screenshots in $E2E_ART"
    else
        echo "end to end: FAILED (status $status); see $E2E_LOG and the screenshots in $E2E_ART" >&2
        cat "$E2E_LOG" >&2
    fi
    exit $status
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

step "setup"
"$VANTREL_ROOT/scripts/wine-run" --warm || fail "Wine could not be started"
e2e_helper services-delete-prefix "$PREFIX" || fail "leftover services could not be removed"
e2e_helper settings-backup "$(e2e_winpath "$BACKUP")" || fail "the settings could not be saved aside"
if [ -d "$E2E_TRACE_DIR" ]; then
    trace_offset=$(stat -c %s "$E2E_TRACE_DIR/Vantrel.txt" 2>/dev/null || echo 0)
else
    mkdir -p "$E2E_TRACE_DIR" && trace_created=true
fi

step "first start without settings: the hint, then the settings dialog"
e2e_helper settings-delete || fail "settings-delete"
e2e_start_vantrel
expect_balloon 'Vantrel is ready.\n\nPlease configure Vantrel by selecting the services to be managed.'
e2e_desktop wait-window "--title=Configure Vantrel" --timeout=15000 || fail "the settings dialog did not open"
e2e_shot "first-start-hint-and-settings"
click_control "Configure Vantrel" "Cancel" || fail "no Cancel button"
e2e_desktop window-gone "--title=Configure Vantrel" --timeout=10000 || fail "the dialog stayed open"
e2e_helper settings-show && fail "Cancel stored settings"
grep -qx absent <<<"$E2E_OUT" || fail "settings-show"

step "-stop ends the running copy"
expect_stop_ends_it

step "three managed services"
e2e_helper service-create "$WEB" "$WEB_LABEL" "--lifetime=300000" || fail "service-create"
e2e_helper service-create "$DB" "$DB_LABEL" "--pausable --lifetime=300000" || fail "service-create"
e2e_helper service-create "$MAIL" "$MAIL_LABEL" "--start-delay=300 --lifetime=300000" || fail "service-create"
for service in "$WEB" "$DB" "$MAIL"; do
    e2e_helper service-start "$service" || fail "$service did not start"
done
e2e_helper settings-write "$WEB=$WEB_LABEL" "$DB=$DB_LABEL" "$MAIL=$MAIL_LABEL" || fail "settings-write"

E2E_DESKTOP=${DESKTOPS[1]}
e2e_start_vantrel
expect_balloon 'Vantrel is ready.'
e2e_shot "ready"

# Menu: Configure..., the three services, All Services, Tools, About..., Exit.
step "Stop a running service from the tray menu"
e2e_open_menu || fail "the tray menu did not open"
e2e_submenu 2 || fail "the service's submenu did not open"
e2e_shot "menu-service-actions"
e2e_keys Down Return # Start (grayed while it runs), Stop
expect_balloon "\"$WEB_LABEL\" has been stopped."
e2e_shot "service-stopped"
expect_state "$WEB" Stopped
for service in "$DB" "$MAIL"; do expect_state "$service" Running; done

step "Start it again"
e2e_open_menu || fail "the tray menu did not open"
e2e_submenu 2 || fail "the service's submenu did not open"
e2e_keys Return # Start
started="\"$WEB_LABEL\" has been started."
if ! e2e_desktop balloon "--expect=$started" --timeout=30000; then
    # Wine's SCM has been seen to answer a start seconds after a stop with ERROR_INTERNAL_ERROR (1359),
    # which Windows' does not. The program must then say so; the service is started directly to go on.
    e2e_helper error-text 1359 || fail "error-text"
    e2e_desktop balloon "--expect=Failed to start \"$WEB_LABEL\": $E2E_OUT." --timeout=0 ||
        fail "no balloon \"$started\""
    e2e_say "WINE: the SCM answered the start with ERROR_INTERNAL_ERROR (1359); the program reported it" \
        "as it should. Starting $WEB directly to go on."
    e2e_helper service-start "$WEB" || fail "$WEB did not start after Wine's internal error"
fi
expect_state "$WEB" Running

step "All Services, Restart"
before="$(service_pid "$WEB") $(service_pid "$DB") $(service_pid "$MAIL")"
e2e_open_menu || fail "the tray menu did not open"
e2e_submenu 5 || fail "All Services did not open"
e2e_shot "menu-all-services"
e2e_keys Down Down Return # Start, Stop, Restart
expect_balloon "All services have been restarted."
e2e_shot "all-services-restarted"
for service in "$WEB" "$DB" "$MAIL"; do expect_state "$service" Running; done
after="$(service_pid "$WEB") $(service_pid "$DB") $(service_pid "$MAIL")"
e2e_say "service processes before [$before], after [$after]"
read -r -a old <<<"$before"
read -r -a new <<<"$after"
for i in 0 1 2; do
    [ "${old[$i]}" != "${new[$i]}" ] && [ "${new[$i]}" != 0 ] || fail "service $i was not restarted ($before / $after)"
done

step "Pause and Resume a service that accepts them"
e2e_open_menu || fail "the tray menu did not open"
e2e_submenu 3 || fail "the service's submenu did not open"
e2e_keys Down Down Return # Start, Stop, Pause
expect_balloon "\"$DB_LABEL\" has been paused."
expect_state "$DB" Paused
e2e_open_menu || fail "the tray menu did not open"
e2e_submenu 3 || fail "the service's submenu did not open"
e2e_shot "menu-paused-service"
e2e_keys Down Down Down Return # Start, Stop, Pause, Resume
expect_balloon "\"$DB_LABEL\" has been resumed."
expect_state "$DB" Running

step "Configure: Done stores the settings; start on logon reports the Task Scheduler's failure"
# Removed here so that only the dialog's Done can have stored them again.
e2e_helper settings-delete || fail "settings-delete"
e2e_idle || fail "still busy"
e2e_point && e2e_click 1 2 # a double click on the icon opens the settings
e2e_desktop wait-window "--title=Configure Vantrel" --timeout=15000 || fail "the settings dialog did not open"
click_tab "Configure Vantrel" "Options" || fail "no Options tab"
check_box="Start automatically when you log on"
e2e_desktop control "--window=Configure Vantrel" "--text=$check_box" || fail "no check box \"$check_box\""
grep -q ' checked 0' <<<"$E2E_OUT" || fail "start on logon is already on"
click_control "Configure Vantrel" "$check_box" || fail "the check box could not be clicked"
e2e_desktop control "--window=Configure Vantrel" "--text=$check_box"
grep -q ' checked 1' <<<"$E2E_OUT" || fail "the click did not check \"$check_box\""
e2e_shot "settings-options-start-on-logon"
click_control "Configure Vantrel" "Done" || fail "no Done button"
e2e_desktop window-gone "--title=Configure Vantrel" --timeout=10000 || fail "Done did not close the dialog"
e2e_desktop balloon "--expect-prefix=Trouble configuring to run at startup: " --timeout=30000 ||
    fail "no notification of the logon task's failure"
e2e_shot "start-on-logon-failure"
e2e_helper settings-show || fail "Done stored no settings"
for line in "service $WEB $WEB_LABEL" "service $DB $DB_LABEL" "service $MAIL $MAIL_LABEL" "startOnLogon=1"; do
    grep -qxF "$line" <<<"$E2E_OUT" || fail "the stored settings lack \"$line\""
done
e2e_helper logon-task || fail "logon-task"
grep -qx 'exists=0' <<<"$E2E_OUT" || fail "a logon task was left although its creation failed"

step "a second launch hands over to the running copy"
e2e_launch || fail "the second Vantrel.exe did not end"
[ "$E2E_EXIT" = 0 ] || fail "the second Vantrel.exe exited with $E2E_EXIT"
expect_balloon 'Vantrel is ready'
e2e_shot "second-launch"
e2e_vantrel_running || fail "the first copy ended"

step "-stop ends it"
expect_stop_ends_it
tail -c +$((trace_offset + 1)) "$E2E_TRACE_DIR/Vantrel.txt" 2>/dev/null |
    grep -q 'Controller::start: Invoked to stop a previous instance.' || fail "the trace lacks the -stop line"
