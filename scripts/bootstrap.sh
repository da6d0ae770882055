#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test Vantrel:
#   1. installs the Debian packages that are missing (toolchain, Wine, Xvfb, ...);
#   2. builds the static mingw-w64 libraries into build/deps/mingw: expat and libsigc++ from Debian's
#      pinned sources (fetched with a private apt configuration under build/deps/apt, the system's apt
#      files stay untouched) and GoogleTest/GMock from /usr/src/googletest.
# Each library is built once behind a stamp; a repeat run only checks and returns.
#
# Source revisions: the pinned Debian revision is preferred. A stable archive keeps only the current
# revision of a package, so when the pinned one is no longer served the archive's current revision of
# the same upstream version is taken instead, and the bootstrap says so. apt-get source checks every file
# it downloads against the archive's signed Sources index; the upstream tarball, the same file in every
# Debian revision of one upstream version, is also checked against its pinned sha256. A different
# upstream version is never taken: the bootstrap stops and names what the archive has.
#
# For trying the fallback: VANTREL_BOOTSTRAP_UNSERVED="expat=2.5.0-1+deb12u2 ..." makes those revisions
# count as not served; VANTREL_EXPAT_PIN / VANTREL_SIGC_PIN replace the pinned revisions (with
# VANTREL_DEPS_DIR pointing elsewhere, the build tree's libraries stay as they are).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${VANTREL_DEPS_DIR:-$root/build/deps}
prefix=$deps/mingw
stamps=$deps/stamps
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)

expat_version=${VANTREL_EXPAT_PIN:-2.5.0-1+deb12u2}
expat_suite=bookworm
expat_orig=expat_2.5.0.orig.tar.gz
expat_sha256=ab00ee05c7067fd10a35c5d2a4922ebba746ddd50ff83b79c828da17bbdf1757

sigc_package=libsigc++-3.0
sigc_version=${VANTREL_SIGC_PIN:-3.6.0-2}
sigc_suite=trixie
sigc_orig=libsigc++-3.0_3.6.0.orig.tar.xz
sigc_sha256=103be20f0d4d0bfc3067f22e53824f6276543dfa824f6ba0e4946eb8044a4ed8

gtest_src=/usr/src/googletest
gtest_version=1.12.1

packages=(
    cmake ninja-build meson pkgconf dpkg-dev xz-utils ca-certificates
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    googletest
    wine wine64 fonts-wine
    xvfb xauth x11-utils xdotool imagemagick
    # Loaded by Wine's X11 driver at run time (XRender: alpha blending and anti-aliased text).
    libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1 libxfixes3
)

say() { printf 'bootstrap: %s\n' "$*"; }
die() { printf 'bootstrap: ERROR: %s\n' "$*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ---- 1. Debian packages -------------------------------------------------------------------------

missing_packages() {
    local p
    for p in "${packages[@]}"; do
        [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || printf '%s\n' "$p"
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    if [ ${#missing[@]} -eq 0 ]; then
        say "packages: all present"
        return
    fi
    say "packages: installing ${missing[*]}"
    local started=$SECONDS
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$deps/apt-install.log" 2>&1 ||
        { tail -n 30 "$deps/apt-install.log" >&2; die "apt-get install failed (log: $deps/apt-install.log)"; }
    mapfile -t missing < <(missing_packages)
    [ ${#missing[@]} -eq 0 ] || die "still missing after apt-get install: ${missing[*]}"
    say "packages: done in $((SECONDS - started)) s"
}

# ---- 2. Private apt configuration for source packages -------------------------------------------

aptdir=$deps/apt
apt_opts=(
    -o "Dir::Etc::SourceList=$aptdir/sources.list"
    -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
    -o "Dir::State::Lists=$aptdir/lists"
    -o "Dir::Cache=$aptdir/cache"
    -o "APT::Sandbox::User=root"
)

# Prints "URI SIGNED-BY" of the machine's main Debian archive entries (those serving a release itself,
# not -security/-updates), read from the /etc/apt sources in one-line and deb822 formats.
archive_suites='^(bookworm|trixie|stable|testing|unstable|sid)$'

one_line_archives() {
    awk -v want="$archive_suites" '
        { sub(/#.*/, "") }
        $1 == "deb" {
            opts = ""
            if (match($0, /\[[^]]*\]/)) {
                opts = substr($0, RSTART + 1, RLENGTH - 2)
                $0 = substr($0, 1, RSTART - 1) substr($0, RSTART + RLENGTH)
            }
            signed = "-"
            if (match(opts, /signed-by=[^ \t]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
            if (NF >= 3 && $3 ~ want) print $2, signed
        }' "$1"
}

deb822_archives() {
    awk -v want="$archive_suites" '
        function flush(   n, i, suites, uris) {
            if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no") {
                n = split(suitesf, suites, /[ \t]+/); split(urisf, uris, /[ \t]+/)
                for (i = 1; i <= n; i++)
                    if (suites[i] ~ want) { print uris[1], (signed == "" ? "-" : signed); break }
            }
            types = ""; urisf = ""; suitesf = ""; signed = ""; enabled = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]*#/ || /^[ \t]/ { next }
        {
            key = tolower($1); sub(/:$/, "", key)
            val = $0; sub(/^[^:]*:[ \t]*/, "", val); sub(/[ \t]+$/, "", val)
            if (key == "types") types = val
            else if (key == "uris") urisf = val
            else if (key == "suites") suitesf = val
            else if (key == "enabled") enabled = tolower(val)
            else if (key == "signed-by" && val ~ /^\//) signed = val
        }
        END { flush() }' "$1"
}

system_archive() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        case "$f" in
            *.sources) deb822_archives "$f" ;;
            *) one_line_archives "$f" ;;
        esac
    done
}

setup_private_apt() {
    local key="bookworm trixie v1"
    if [ "$(cat "$stamps/apt-sources" 2>/dev/null)" = "$key" ] && [ -d "$aptdir/lists" ]; then
        return
    fi
    local line uri signed opt=""
    line=$(system_archive | head -n 1)
    [ -n "$line" ] || die "no Debian archive entry (deb ... bookworm) found in /etc/apt/sources.list{,.d}"
    uri=${line%% *}
    signed=${line#* }
    [ "$signed" != "-" ] && [ -r "$signed" ] && opt="[signed-by=$signed] "
    say "sources: private apt configuration in $aptdir"
    rm -rf "$aptdir"
    mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
    cat >"$aptdir/sources.list" <<EOF
deb-src ${opt}${uri} ${expat_suite} main
deb-src ${opt}${uri} ${sigc_suite} main
EOF
    apt-get "${apt_opts[@]}" update -qq >"$aptdir/update.log" 2>&1 ||
        { cat "$aptdir/update.log" >&2; die "apt-get update of the private source lists failed"; }
    if grep -q -E '^(W|E):' "$aptdir/update.log"; then
        cat "$aptdir/update.log" >&2
        die "apt-get update of the private source lists reported problems"
    fi
    printf '%s\n' "$key" >"$stamps/apt-sources"
}

# upstream_of VERSION: the upstream part of a Debian version (no epoch, no Debian revision).
upstream_of() {
    local v=$1
    [[ $v == *:* ]] && v=${v#*:}
    [[ $v == *-* ]] && v=${v%-*}
    printf '%s\n' "$v"
}

# archive_versions PACKAGE: the versions of source package PACKAGE in the private index, newest first,
# without those listed in VANTREL_BOOTSTRAP_UNSERVED.
archive_versions() {
    local package=$1 v sorted=() i j
    local unserved=" ${VANTREL_BOOTSTRAP_UNSERVED:-} "
    while read -r v; do
        [ -n "$v" ] || continue
        [[ $unserved == *" $package=$v "* ]] && continue
        sorted+=("$v")
    done < <(apt-cache "${apt_opts[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
    for ((i = 1; i < ${#sorted[@]}; i++)); do
        for ((j = i; j > 0; j--)); do
            dpkg --compare-versions "${sorted[j]}" gt "${sorted[j - 1]}" || break
            v=${sorted[j]}
            sorted[j]=${sorted[j - 1]}
            sorted[j - 1]=$v
        done
    done
    [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# fetch_source PACKAGE PINNED ORIG SHA256 [--tar-only]: downloads the pinned revision, or else the
# archive's newest revision of the same upstream version, into $deps/src/PACKAGE-VERSION; sets
# FETCHED_VERSION to the revision taken.
fetch_source() {
    local package=$1 pinned=$2 orig=$3 sha=$4 mode=${5:-}
    local upstream candidates=() listed=() v
    upstream=$(upstream_of "$pinned")
    mapfile -t listed < <(archive_versions "$package")
    for v in "${listed[@]}"; do [ "$v" = "$pinned" ] && candidates+=("$v"); done
    for v in "${listed[@]}"; do
        [ "$v" != "$pinned" ] && [ "$(upstream_of "$v")" = "$upstream" ] && candidates+=("$v")
    done
    if [ ${#candidates[@]} -eq 0 ]; then
        die "source package $package: the pinned $pinned is not in the archive, nor any other revision of \
upstream $upstream (the archive has: ${listed[*]:-nothing}). A new upstream version needs a review: \
update the pin, the orig tarball's name and its sha256 in scripts/bootstrap.sh."
    fi
    local args=(source --download-only) dir log
    [ "$mode" = --tar-only ] && args+=(--tar-only)
    for v in "${candidates[@]}"; do
        dir=$deps/src/$package-$v
        log=$dir.log
        rm -rf "$dir"
        mkdir -p "$dir"
        if (cd "$dir" && apt-get "${apt_opts[@]}" "${args[@]}" "$package=$v") >"$log" 2>&1; then
            break
        fi
        say "$package $v: listed in the archive's index but not served (log: $log)"
        v=
    done
    [ -n "$v" ] || { cat "$log" >&2; die "source package $package: no revision of upstream $upstream could be downloaded"; }
    if [ "$v" != "$pinned" ]; then
        say "$package: the pinned revision $pinned is not served by the archive any more; taking $v," \
            "the archive's current revision of upstream $upstream (verified by apt against the signed" \
            "Sources index)"
    fi
    [ -f "$dir/$orig" ] || die "source package $package $v: $orig was not downloaded"
    local got
    got=$(sha256sum "$dir/$orig" | cut -d' ' -f1)
    [ "$got" = "$sha" ] ||
        die "source package $package $v: $orig has sha256 $got, expected $sha"
    say "$package $v: source fetched, sha256 of $orig verified"
    FETCHED_VERSION=$v
}

# ---- 3. Libraries ---------------------------------------------------------------------------------

toolchain_key() { sha256sum "$toolchain" "$0" | sha256sum | cut -c1-16; }

# A stamp holds the key of what was asked for (the pin and the toolchain), then the revision built.
stamp_ok() { [ "$(head -n 1 "$stamps/$1" 2>/dev/null)" = "$2" ]; }
stamp_built() { sed -n 2p "$stamps/$1" 2>/dev/null; }

build_expat() {
    local key="$expat_version $(toolchain_key)"
    if stamp_ok expat "$key"; then say "expat $(stamp_built expat): up to date"; return; fi
    local started=$SECONDS
    setup_private_apt
    fetch_source expat "$expat_version" "$expat_orig" "$expat_sha256"
    local version=$FETCHED_VERSION
    local dir=$deps/src/expat-$version
    (cd "$dir" && dpkg-source -x "expat_${version#*:}.dsc" tree) >"$dir.unpack.log" 2>&1 ||
        { cat "$dir.unpack.log" >&2; die "expat $version: dpkg-source -x failed"; }
    local src=$dir/tree/expat
    [ -f "$src/CMakeLists.txt" ] || src=$dir/tree
    [ -f "$src/CMakeLists.txt" ] || die "expat $version: no CMakeLists.txt in the unpacked source"
    # A Debian patch tests "#if XML_DTD == 1": give the macro a value in the CMake config header.
    local header=$src/expat_config.h.cmake
    if ! grep -q -x '#cmakedefine XML_DTD 1' "$header"; then
        grep -q -x '#cmakedefine XML_DTD' "$header" ||
            die "expat $version: no '#cmakedefine XML_DTD' in $header"
        sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$header"
    fi
    rm -rf "$deps/build/expat"
    cmake -S "$src" -B "$deps/build/expat" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREL_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
        -DEXPAT_BUILD_PKGCONFIG=ON -DEXPAT_DTD=ON -DEXPAT_NS=ON \
        -DEXPAT_ENABLE_INSTALL=ON >"$deps/expat.configure.log" 2>&1 ||
        { tail -n 40 "$deps/expat.configure.log" >&2; die "expat $version: configure failed"; }
    cmake --build "$deps/build/expat" -j "$jobs" >"$deps/expat.build.log" 2>&1 ||
        { tail -n 40 "$deps/expat.build.log" >&2; die "expat $version: build failed"; }
    cmake --install "$deps/build/expat" >>"$deps/expat.build.log" 2>&1 ||
        die "expat $version: install failed"
    printf '%s\n%s\n' "$key" "$version" >"$stamps/expat"
    say "expat $version: built in $((SECONDS - started)) s"
}

build_sigc() {
    local key="$sigc_version $(toolchain_key)"
    if stamp_ok sigc "$key"; then say "$sigc_package $(stamp_built sigc): up to date"; return; fi
    local started=$SECONDS
    setup_private_apt
    fetch_source "$sigc_package" "$sigc_version" "$sigc_orig" "$sigc_sha256" --tar-only
    local version=$FETCHED_VERSION
    local dir=$deps/src/$sigc_package-$version
    mkdir -p "$dir/tree"
    tar -xf "$dir/$sigc_orig" -C "$dir/tree" --strip-components=1
    # No exe_wrapper: meson setup is much slower with one, and nothing is run at build time.
    cat >"$deps/mingw-w64-x86_64.meson" <<'EOF'
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
cpp = 'x86_64-w64-mingw32-g++-posix'
ar = 'x86_64-w64-mingw32-gcc-ar-posix'
ranlib = 'x86_64-w64-mingw32-gcc-ranlib-posix'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'

[properties]
needs_exe_wrapper = true

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
    rm -rf "$deps/build/sigc"
    meson setup "$deps/build/sigc" "$dir/tree" --cross-file "$deps/mingw-w64-x86_64.meson" \
        --prefix "$prefix" --libdir lib --buildtype release -Ddefault_library=static \
        -Dbuild-examples=false -Dbuild-tests=false -Dbuild-documentation=false \
        -Dbenchmark=false -Dvalidation=false -Dmaintainer-mode=false \
        >"$deps/sigc.configure.log" 2>&1 ||
        { tail -n 40 "$deps/sigc.configure.log" >&2; die "$sigc_package $version: meson setup failed"; }
    ninja -C "$deps/build/sigc" -j "$jobs" install >"$deps/sigc.build.log" 2>&1 ||
        { tail -n 40 "$deps/sigc.build.log" >&2; die "$sigc_package $version: build failed"; }
    printf '%s\n%s\n' "$key" "$version" >"$stamps/sigc"
    say "$sigc_package $version: built in $((SECONDS - started)) s"
}

build_gtest() {
    local have
    have=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)
    case "$have" in
        "$gtest_version"*) ;;
        *) die "googletest $gtest_version expected in $gtest_src, the installed package is '$have'" ;;
    esac
    local key="$have $(toolchain_key)"
    if stamp_ok gtest "$key"; then say "googletest $have: up to date"; return; fi
    local started=$SECONDS
    rm -rf "$deps/build/gtest"
    # The posix thread model has std::thread/std::mutex: keep GoogleTest thread-safe.
    cmake -S "$gtest_src" -B "$deps/build/gtest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREL_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_disable_pthreads=OFF -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF \
        -Dgmock_build_tests=OFF >"$deps/gtest.configure.log" 2>&1 ||
        { tail -n 40 "$deps/gtest.configure.log" >&2; die "googletest $have: configure failed"; }
    cmake --build "$deps/build/gtest" -j "$jobs" >"$deps/gtest.build.log" 2>&1 ||
        { tail -n 40 "$deps/gtest.build.log" >&2; die "googletest $have: build failed"; }
    cmake --install "$deps/build/gtest" >>"$deps/gtest.build.log" 2>&1 ||
        die "googletest $have: install failed"
    printf '%s\n' "$key" >"$stamps/gtest"
    say "googletest $have: built in $((SECONDS - started)) s"
}

main() {
    mkdir -p "$deps" "$stamps"
    exec 9>"$deps/.bootstrap.lock"
    flock 9
    install_packages
    build_expat
    build_sigc
    build_gtest
}

main "$@"
