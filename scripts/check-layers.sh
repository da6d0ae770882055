#!/usr/bin/env bash
# check-layers.sh SRC_DIR: no source file includes a header of a layer above its own.
#   foundation           errors, text, XML, the trace front end, sentries
#   common               the trace log                       (may include foundation)
#   windows/runtime      application object, threads, waits  (foundation)
#   windows/system       registry, processes, tasks, OLE     (foundation, runtime)
#   windows/services     the service layer                   (foundation, runtime, system)
#   windows/ui           windows, dialogs, controls, tray    (foundation, runtime, system)
#   app                  the program                         (everything)
set -euo pipefail
src=${1:?usage: check-layers.sh SRC_DIR}

allowed_for() {
    case "$1" in
        foundation/*) echo "foundation" ;;
        common/*) echo "foundation common" ;;
        windows/runtime/*) echo "foundation windows/runtime" ;;
        windows/system/*) echo "foundation windows/runtime windows/system" ;;
        windows/services/*) echo "foundation windows/runtime windows/system windows/services" ;;
        windows/ui/*) echo "foundation windows/runtime windows/system windows/ui" ;;
        app/*) echo "foundation common windows/runtime windows/system windows/services windows/ui app" ;;
        *) echo "" ;;
    esac
}

layer_of() {
    case "$1" in
        windows/*/*) echo "${1%/*}" ;;
        */*) echo "${1%%/*}" ;;
        *) echo "" ;;
    esac
}

failed=0
checked=0
while IFS= read -r file; do
    rel=${file#"$src"/}
    allowed=$(allowed_for "$rel")
    if [ -z "$allowed" ]; then
        echo "FAIL $rel: in no layer"
        failed=1
        continue
    fi
    while IFS=: read -r line included; do
        layer=$(layer_of "$included")
        case " $allowed " in
            *" $layer "*) ;;
            *)
                echo "FAIL $rel:$line includes $included, a layer above it"
                failed=1
                ;;
        esac
        checked=$((checked + 1))
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file" |
        sed 's/^\([0-9]*\):.*"\([^"]*\)".*/\1:\2/' || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

[ $failed -eq 0 ] && echo "ok: $checked project includes, none upward"
exit $failed
