#!/usr/bin/env bash
# check-imports.sh DIR: every Windows program (.exe) under DIR must be a 64-bit PE image that imports
# only Windows' own DLLs (allow-list below). A program that needs libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll or any other non-system DLL would not start on a plain Windows machine.
set -euo pipefail
dir=${1:?usage: check-imports.sh BUILD_DIR}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

allowed=(
    advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp dwmapi gdi32 gdiplus imm32 iphlpapi kernel32
    mpr msimg32 msvcrt netapi32 ntdll ole32 oleacc oleaut32 powrprof psapi rpcrt4 secur32 setupapi
    shcore shell32 shlwapi user32 userenv uxtheme version winhttp wininet winmm winspool.drv ws2_32
    wtsapi32
)

is_allowed() {
    local name=${1,,}
    name=${name%.dll}
    case "$name" in
        api-ms-win-*) return 0 ;;
    esac
    local a
    for a in "${allowed[@]}"; do
        [ "$name" = "$a" ] && return 0
    done
    return 1
}

mapfile -t programs < <(find "$dir" -path '*/CMakeFiles' -prune -o -type f -iname '*.exe' -print | sort)
if [ ${#programs[@]} -eq 0 ]; then
    echo "check-imports: no .exe under $dir" >&2
    exit 1
fi

failed=0
for exe in "${programs[@]}"; do
    dump=$("$objdump" -p "$exe") || { echo "FAIL $exe: objdump cannot read it"; failed=1; continue; }
    if ! grep -q 'file format pei-x86-64' <<<"$dump"; then
        echo "FAIL $exe: not a 64-bit PE image"
        failed=1
        continue
    fi
    mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$dump" | sort -u)
    bad=()
    for dll in "${dlls[@]}"; do
        is_allowed "$dll" || bad+=("$dll")
    done
    if [ ${#bad[@]} -gt 0 ]; then
        echo "FAIL ${exe#"$dir"/}: imports ${bad[*]}"
        failed=1
    else
        echo "ok   ${exe#"$dir"/}: ${dlls[*]}"
    fi
done
exit $failed
