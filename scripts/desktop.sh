# shellcheck shell=bash
# Sourced by scripts/demo.sh, scripts/watch-screenshot.sh and tests/e2e/end_to_end.sh: driving Vantrel.exe
# on a Wine virtual desktop shown on $DISPLAY. What the desktop shows is read by the helper VantrelE2e.exe
# (built from tests/e2e) from inside Wine; mouse and keys are sent through X with xdotool, as a person
# would; screenshots are taken with import.
#
# Set before use: VANTREL_ROOT (the repository), VANTREL_BUILD (the build tree), E2E_ART (a folder for
# screenshots and logs), E2E_DESKTOP (the desktop's name, unique per run).

. "$VANTREL_ROOT/scripts/wine-env"

E2E_HELPER=$VANTREL_BUILD/tests/e2e/VantrelE2e.exe
E2E_VANTREL=$VANTREL_BUILD/Vantrel.exe
E2E_LOG=$E2E_ART/driver.log
E2E_OUT=
E2E_SHOTS=0
E2E_RUN_PID=
E2E_RUN_OUT=
E2E_TRACE_DIR=$WINEPREFIX/drive_c/Vantrel_logging

e2e_say() { printf '%s\n' "$*" | tee -a "$E2E_LOG"; }

# The Windows form of a file name (Wine's drive Z: is the root of the file system).
e2e_winpath() { local path; path=$(realpath -m "$1"); printf 'Z:%s' "${path//\//\\}"; }

# e2e_helper COMMAND ARGS...: runs the helper (bounded), its output in $E2E_OUT and in the log. Wine
# programs never write to our own output: a process they start could otherwise keep CTest's pipe open.
e2e_helper() {
    local out=$E2E_ART/.helper.out status=0
    timeout -k 5 120 wine "$E2E_HELPER" "$@" </dev/null >"$out" 2>>"$E2E_LOG" || status=$?
    E2E_OUT=$(tr -d '\r' <"$out")
    { printf '$ VantrelE2e %s -> %s\n' "$*" "$status"; [ -z "$E2E_OUT" ] || printf '%s\n' "$E2E_OUT"; } >>"$E2E_LOG"
    return $status
}

# e2e_desktop COMMAND ARGS...: a helper command on the run's desktop.
e2e_desktop() {
    local command=$1
    shift
    e2e_helper "$command" "--desktop=$E2E_DESKTOP" "$@"
}

# e2e_shot NAME: a screenshot of the whole screen (the virtual desktop) as NN-NAME.png.
e2e_shot() {
    E2E_SHOTS=$((E2E_SHOTS + 1))
    local file
    file=$E2E_ART/$(printf '%02d' "$E2E_SHOTS")-$1.png
    import -window root "$file" 2>>"$E2E_LOG" || e2e_say "screenshot $file failed"
    E2E_LAST_SHOT=$file
}

# The X window of the virtual desktop (E2E_XWIN): helper coordinates are relative to it.
e2e_desktop_origin() {
    local geometry
    E2E_XWIN=$(xdotool search --name "^$E2E_DESKTOP - Wine desktop\$" 2>/dev/null | head -1)
    E2E_X0=0 E2E_Y0=0
    [ -n "$E2E_XWIN" ] || return 0
    geometry=$(xdotool getwindowgeometry --shell "$E2E_XWIN")
    E2E_X0=$(sed -n 's/^X=//p' <<<"$geometry")
    E2E_Y0=$(sed -n 's/^Y=//p' <<<"$geometry")
}

# e2e_point: the "center X Y" of the helper's last answer, in screen coordinates, in E2E_PX/E2E_PY.
e2e_point() {
    read -r _ E2E_PX E2E_PY _ <<<"$(grep -m1 '^center ' <<<"$E2E_OUT")"
    [ -n "$E2E_PX" ] || return 1
    e2e_desktop_origin
    E2E_PX=$((E2E_PX + E2E_X0)) E2E_PY=$((E2E_PY + E2E_Y0))
}

# e2e_click BUTTON [REPEAT]: a click at E2E_PX/E2E_PY.
e2e_click() {
    xdotool mousemove "$E2E_PX" "$E2E_PY" sleep 0.1 click --repeat "${2:-1}" --delay 120 "$1"
}

# e2e_start_vantrel [ARGS...]: starts Vantrel.exe on the desktop in the background; the helper that
# runs it writes "exit=CODE" to $E2E_RUN_OUT when it ends (and ends it, whatever happens to the helper).
e2e_start_vantrel() {
    E2E_RUN_OUT=$E2E_ART/.vantrel-run.out
    : >"$E2E_RUN_OUT"
    wine "$E2E_HELPER" run "--desktop=$E2E_DESKTOP" "--timeout=${E2E_VANTREL_LIMIT_MS:-600000}" \
        "$(e2e_winpath "$E2E_VANTREL")" "$@" </dev/null >"$E2E_RUN_OUT" 2>>"$E2E_LOG" &
    E2E_RUN_PID=$!
    e2e_say "started Vantrel.exe on desktop $E2E_DESKTOP (helper pid $E2E_RUN_PID)"
}

e2e_vantrel_running() { [ -n "$E2E_RUN_PID" ] && kill -0 "$E2E_RUN_PID" 2>/dev/null; }

# e2e_wait_vantrel_end SECONDS: waits for the running copy to end; its exit code in E2E_EXIT.
e2e_wait_vantrel_end() {
    local _
    for _ in $(seq 1 $(($1 * 10))); do
        e2e_vantrel_running || break
        sleep 0.1
    done
    if e2e_vantrel_running; then
        return 1
    fi
    wait "$E2E_RUN_PID" 2>/dev/null
    E2E_RUN_PID=
    E2E_EXIT=$(tr -d '\r' <"$E2E_RUN_OUT" | sed -n 's/^exit=//p')
    [ -n "$E2E_EXIT" ]
}

# e2e_launch ARGS...: one more Vantrel.exe on the desktop, waited for; its exit code in E2E_EXIT.
e2e_launch() {
    e2e_desktop run --timeout=30000 "$(e2e_winpath "$E2E_VANTREL")" "$@" || return 1
    E2E_EXIT=$(sed -n 's/^exit=//p' <<<"$E2E_OUT")
}

# e2e_end_vantrel: ends the running copy on every path: "-stop" first, then the helper (whose job
# takes the program with it).
e2e_end_vantrel() {
    e2e_vantrel_running || return 0
    e2e_launch -stop || true
    e2e_wait_vantrel_end 10 && return 0
    kill -9 "$E2E_RUN_PID" 2>/dev/null
    wait "$E2E_RUN_PID" 2>/dev/null
    E2E_RUN_PID=
}

# e2e_idle: waits until the tray icon's tip is the plain program name (not busy).
e2e_idle() { e2e_desktop tray-icon --tip=Vantrel --exact --timeout="${1:-20000}"; }

# e2e_open_menu: a right click on the tray icon, found where the shell draws it; waits for the menu and
# rests the pointer on the menu's top edge, so that keys go to the menu and no item is hovered. One click:
# when it opens nothing, what lay under the pointer is logged (and the caller fails).
e2e_open_menu() {
    e2e_idle || return 1
    e2e_point || return 1
    local x=$((E2E_PX - E2E_X0)) y=$((E2E_PY - E2E_Y0))
    e2e_click 3
    if ! e2e_desktop menus --count=1 --timeout=10000; then
        e2e_say "no menu after the right click at $x $y; what the desktop shows there:"
        e2e_desktop windows-at "$x" "$y"
        e2e_say "$E2E_OUT"
        return 1
    fi
    local left top
    read -r _ _ _ _ _ left top _ <<<"$(grep -m1 '^menu ' <<<"$E2E_OUT")"
    e2e_desktop_origin
    # Without a window manager nobody gives the desktop's window the X keyboard focus: do it here.
    [ -z "$E2E_XWIN" ] || xdotool windowfocus "$E2E_XWIN"
    xdotool mousemove $((left + E2E_X0 + 4)) $((top + E2E_Y0 + 1))
    sleep 0.2
}

# e2e_keys KEY...: keys to the open menu (or dialog), a little apart.
e2e_keys() { xdotool key --delay 120 "$@"; }

# e2e_menu_down N: selects the Nth entry from the top (separators are skipped, grayed entries are not).
e2e_menu_down() {
    local keys=() _
    for _ in $(seq 1 "$1"); do keys+=(Down); done
    e2e_keys "${keys[@]}"
}

# e2e_submenu N: opens the submenu of the Nth top-level entry; its first entry is then selected.
e2e_submenu() {
    e2e_menu_down "$1"
    e2e_keys Right
    e2e_desktop menus --count=2 --timeout=5000
}
