#!/usr/bin/env bash
# Remakes the screenshots of the tray menu at 100% and 200%, light and dark, of the settings dialog at
# 100%, 150% and 200%, of Add Services at 200%, and of the state icons on the light and the dark menu
# ground, in docs/screenshots/ (VANTREL_SHOTS_DIR to write them elsewhere). Each picture runs a program
# of demos/ in a Wine virtual desktop on an Xvfb of its own, with the prefix's LogPixels
# (scripts/with-dpi) and the apps' light/dark setting changed for its length; both are put back.
#   cmake --build --preset mingw --target TrayMenuDemo ConfigureDialogDemo AddServicesDemo &&
#       scripts/screenshots.sh
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTREL_BUILD:-$root/build/mingw}
out=${VANTREL_SHOTS_DIR:-$root/docs/screenshots}
mkdir -p "$out"
. "$root/scripts/wine-env"
vantrel_wine_warm

theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
saved_theme=$(wine reg query "$theme_key" /v AppsUseLightTheme 2>/dev/null </dev/null | tr -d '\r' |
    awk '$1 == "AppsUseLightTheme" { print $3 }')
restore_theme() {
    if [ -n "$saved_theme" ]; then
        wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d "$((saved_theme))" /f \
            </dev/null >/dev/null 2>&1
    else
        # Already gone when the theme was put back before the exit.
        wine reg delete "$theme_key" /v AppsUseLightTheme /f </dev/null >/dev/null 2>&1 || true
    fi
}
trap restore_theme EXIT
set_theme() {
    wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}

# shot DPI SIZE FILE WAIT PROGRAM ARGS...: the whole virtual desktop, WAIT seconds after the start.
shot() {
    local dpi=$1 size=$2 file=$3 wait=$4
    shift 4
    VANTREL_XVFB_SCREEN=${size}x24 "$root/scripts/with-dpi" "$dpi" "$root/scripts/with-xvfb" bash -c '
        wine explorer /desktop=VantrelShots,'"$size"' "$@" </dev/null >/dev/null 2>&1 &
        sleep '"$wait"'
        import -window root "'"$file"'"
        wait' shots "$@"
    echo "$file"
}

menu=$build/demos/TrayMenuDemo.exe
dialog=$build/demos/ConfigureDialogDemo.exe
addServices=$build/demos/AddServicesDemo.exe
for theme in light dark; do
    set_theme "$([ "$theme" = light ] && echo 1 || echo 0)"
    shot 96 800x600 "$out/menu-100-$theme.png" 6 "$menu" 9
    shot 192 1600x1200 "$out/menu-200-$theme.png" 6 "$menu" 9
done
restore_theme
shot 96 800x600 "$out/configure-100.png" 5 "$dialog" services 8
shot 144 1200x900 "$out/configure-150.png" 5 "$dialog" services 8
shot 192 1600x1200 "$out/configure-200.png" 5 "$dialog" services 8
shot 192 1600x1200 "$out/configure-options-200.png" 5 "$dialog" options 8
shot 192 1600x1200 "$out/add-services-200.png" 6 "$addServices" 8

# The state icons (running, paused, pending, unknown) at 32 pixels on the light and the dark ground, x4.
icons=$(mktemp -d)
for ground in light:'rgb(240,240,240)' dark:'rgb(43,43,43)'; do
    for icon in running pause pending unknown; do
        convert "$root/res/icons/$icon.ico[3]" -background "${ground#*:}" -flatten \
            "$icons/${ground%%:*}-$icon.png"
    done
    convert "$icons/${ground%%:*}"-{running,pause,pending,unknown}.png +append "$icons/${ground%%:*}.png"
done
convert "$icons/light.png" "$icons/dark.png" -append -scale 400% "$out/state-icons.png"
rm -r "$icons"
echo "$out/state-icons.png"
