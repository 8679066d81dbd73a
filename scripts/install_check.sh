#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as a user would: a tool
# from P/bin, a page through man, and the filter of maplib(3) built through
# pkg-config against the installed library; then moves the prefix and does it
# again. Exits non-zero on the first thing that does not hold.
# usage: scripts/install_check.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: scripts/install_check.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
    echo "install check: $*" >&2
    exit 1
}

# A private HOME and TMPDIR: anything the install or man leaves there is a
# write outside the prefix.
mkdir -p "$work/home" "$work/tmp"
export HOME=$work/home TMPDIR=$work/tmp
unset PKG_CONFIG_PATH PKG_CONFIG_LIBDIR LD_LIBRARY_PATH

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$work/install.log" > "$work/written"
[ -s "$work/written" ] || fail "the install log names no file"
while read -r f; do
    case $f in
        "$prefix"/*) ;;
        *) fail "written outside the prefix: $f" ;;
    esac
done < "$work/written"
while read -r f; do
    case $f in
        "$prefix"/*) ;;
        *) fail "the manifest names a file outside the prefix: $f" ;;
    esac
done < "$build/install_manifest.txt"

# Every built tool is installed, and nothing else is in bin.
tools=$(cd "$build/bin" && find . -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort)
installed=$(cd "$prefix/bin" && find . -maxdepth 1 -printf '%f\n' | grep -v '^\.$' | sort)
[ -n "$tools" ] || fail "no tool in $build/bin"
[ "$tools" = "$installed" ] || fail "P/bin differs from the built tools: $(diff <(echo "$tools") <(echo "$installed") | tr '\n' ' ')"
for t in $tools; do
    [ -f "$prefix/share/man/man1/$t.1" ] || fail "no page for $t in P/share/man/man1"
done
[ -f "$prefix/share/man/man3/maplib.3" ] || fail "no maplib.3 in P/share/man/man3"

# The four libraries: archive, versioned shared object with its soname, and
# the development link.
for lib in mapbase mapgray mapcolor mapany; do
    [ -f "$prefix/lib/lib$lib.a" ] || fail "no lib$lib.a"
    [ -f "$prefix/lib/lib$lib.so.1.0.0" ] && [ ! -L "$prefix/lib/lib$lib.so.1.0.0" ] || fail "no lib$lib.so.1.0.0"
    [ "$(readlink "$prefix/lib/lib$lib.so.1")" = "lib$lib.so.1.0.0" ] || fail "lib$lib.so.1 is not a link to lib$lib.so.1.0.0"
    [ "$(readlink "$prefix/lib/lib$lib.so")" = "lib$lib.so.1" ] || fail "lib$lib.so is not a link to lib$lib.so.1"
    soname=$(objdump -p "$prefix/lib/lib$lib.so.1.0.0" | awk '$1 == "SONAME" {print $2}')
    [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib has soname '$soname'"
done
for h in pm pbm pgm ppm pnm; do
    [ -f "$prefix/include/maplib/$h.h" ] || fail "no include/maplib/$h.h"
done
pc=$prefix/lib/pkgconfig/maplib.pc
[ -f "$pc" ] || fail "no lib/pkgconfig/maplib.pc"
if grep -qF "$prefix" "$pc" || grep -qF "$build" "$pc"; then
    fail "maplib.pc names a fixed path: $(cat "$pc")"
fi

# A 3x1 color map and what darken 0.5 and the negative filter make of it.
run=$work/run
mkdir "$run"
printf 'P6\n3 1\n255\n\310\144\062\012\024\036\377\000\201' > "$run/photo.ppm"
printf 'P6\n3 1\n255\n\144\062\031\005\012\017\177\000\100' > "$run/expect-dark.ppm"
printf 'P6\n3 1\n255\n\067\233\315\365\353\341\000\377\176' > "$run/expect-negative.ppm"

# uses PREFIX: a tool, two pages and the filter, from an environment that
# knows nothing but the prefix and the system's own folders.
use_prefix() {
    local p=$1
    (cd "$run" && env -i HOME="$HOME" TMPDIR="$TMPDIR" PATH="$p/bin:/usr/bin:/bin" darken 0.5 photo.ppm > dark.ppm) ||
        fail "darken from $p/bin failed"
    cmp -s "$run/dark.ppm" "$run/expect-dark.ppm" || fail "darken from $p/bin wrote other bytes"

    local page
    page=$(MANPAGER=cat MANWIDTH=80 man -M "$p/share/man" darken 2>&1) || fail "man -M $p/share/man darken failed: $page"
    grep -q 'darken' <<< "$page" && grep -q 'EXAMPLES' <<< "$page" || fail "the darken page reads: $page"
    page=$(man -P cat -M "$p/share/man" 3 maplib 2>&1) || fail "man -M $p/share/man 3 maplib failed: $page"
    grep -q 'ppm_readppmrow' <<< "$page" || fail "the maplib page reads: $page"

    # The filter source is the first example block of the installed page,
    # the commands that build and run it the second.
    rm -f "$run/negate" "$run/negate.cpp" "$run/negative.ppm"
    awk '
        /^\.EX/ { block++; inside = 1; next }
        /^\.EE/ { inside = 0; next }
        inside && !/^\.[A-Za-z]/ {
            gsub(/\\-/, "-"); gsub(/\\&/, ""); gsub(/\\e/, "\\")
            print > (block == 1 ? src : cmds)
        }' src="$run/negate.cpp" cmds="$run/commands.sh" "$p/share/man/man3/maplib.3"
    [ -s "$run/negate.cpp" ] && [ -s "$run/commands.sh" ] || fail "maplib.3 has no example filter and commands"
    (cd "$run" && PKG_CONFIG_PATH="$p/lib/pkgconfig" bash -e -o pipefail commands.sh) > "$run/build.log" 2>&1 ||
        fail "the filter of maplib(3) did not build and run: $(cat "$run/build.log")"
    cmp -s "$run/negative.ppm" "$run/expect-negative.ppm" || fail "the filter wrote other bytes"
    local used
    used=$(ldd "$run/negate" | awk '$1 == "libmapcolor.so.1" {print $3}')
    [ -n "$used" ] && [ "$(readlink -f "$used")" = "$(readlink -f "$p/lib/libmapcolor.so.1")" ] ||
        fail "the filter does not run on the installed shared library: $(ldd "$run/negate")"
    rm -f "$run/commands.sh"

    # The plain form, without a run path: found through LD_LIBRARY_PATH.
    (cd "$run" &&
        c++ -o negate-plain negate.cpp $(PKG_CONFIG_PATH="$p/lib/pkgconfig" pkg-config --cflags --libs maplib)) \
        > "$run/build.log" 2>&1 || fail "c++ f.cpp \$(pkg-config --cflags --libs maplib) failed: $(cat "$run/build.log")"
    LD_LIBRARY_PATH="$p/lib" "$run/negate-plain" "$run/photo.ppm" | cmp -s - "$run/expect-negative.ppm" ||
        fail "the filter built without a run path wrote other bytes"

    # The archives alone make a program too.
    c++ -std=c++20 -I"$p/include" -o "$run/negate-static" "$run/negate.cpp" \
        "$p/lib/libmapcolor.a" "$p/lib/libmapbase.a" 2> "$run/build.log" ||
        fail "the filter did not link the archives: $(cat "$run/build.log")"
    "$run/negate-static" < "$run/photo.ppm" | cmp -s - "$run/expect-negative.ppm" ||
        fail "the filter linked from the archives wrote other bytes"
    ! ldd "$run/negate-static" | grep -q libmap || fail "the archive build still needs a shared maplib"
}

use_prefix "$prefix"
# Relocatable: the same tree moved elsewhere still works through pkg-config.
mv "$prefix" "$work/moved"
use_prefix "$work/moved"

leftovers=$(find "$HOME" "$TMPDIR" -mindepth 1 | head -5)
[ -z "$leftovers" ] || fail "written outside the prefix: $leftovers"
echo "install check: passed ($(echo "$tools" | wc -l) tools, pages, maplib through pkg-config, prefix moved)"
