#!/bin/bash
# Builds every fuzz target (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into fuzz/out/ or the folder given as the first argument.
# Installs clang and its runtime with apt when they are missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$here/out}
mkdir -p "$out/obj"
out=$(cd "$out" && pwd)

need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
clang_dir=$(clang++ -print-resource-dir 2>/dev/null || true)
if [ -z "$clang_dir" ] || ! ls "$clang_dir"/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    need+=(libclang-rt-14-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

CXX=${CXX:-clang++}
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Wpedantic -Wshadow
       -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root")
jobs=${JOBS:-2}

# target: tool source (empty for the library readers)
declare -A tools=(
    [maprows]=""
    [mapimages]=""
    [lzwimport]=importers/lzwimport.cpp
    [glyphunpack]=importers/glyphunpack.cpp
    [dibimport]=importers/dibimport.cpp
    [satimport]=importers/satimport.cpp
    [micrographimport]=importers/micrographimport.cpp
    [confocalimport]=importers/confocalimport.cpp
    [thumbimport]=importers/thumbimport.cpp
    [irisimport]=rasterformats/irisimport.cpp
    [astroimport]=rasterformats/astroimport.cpp
    [filmimport]=rasterformats/filmimport.cpp
    [planesjoin]=rasterformats/planesjoin.cpp
)
targets=("${!tools[@]}")
[ -n "${FUZZ_TARGETS:-}" ] && read -r -a targets <<<"$FUZZ_TARGETS"

compile() {  # source object extra-flags...
    local src=$1 obj=$2
    shift 2
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/maplib" "$here" \( -name '*.h' -o -name '*.inc' \) -newer "$obj" -print -quit)" ]; then
        "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link "$@" -c "$src" -o "$obj"
    fi
}
export -f compile
export CXX root here out
export flags_str="${flags[*]}"

# Library and shared frame, compiled once.
objs=()
for src in "$root"/maplib/*.cpp "$here/fuzz_common.cpp"; do
    obj="$out/obj/$(basename "${src%.cpp}").o"
    objs+=("$obj")
done
printf '%s\n' "$root"/maplib/*.cpp "$here/fuzz_common.cpp" |
    xargs -P "$jobs" -I{} bash -ec 'src={}; read -r -a flags <<<"$flags_str"; compile "$src" "'"$out"'/obj/$(basename "${src%.cpp}").o"'

build_one() {
    set -e
    local t=$1 tool=$2
    local extra=()
    read -r -a flags <<<"$flags_str"
    compile "$here/${t}_fuzz.cpp" "$out/obj/${t}_fuzz.o"
    if [ "$tool" != - ]; then
        compile "$root/$tool" "$out/obj/${t}_tool.o" -Dmain="${t}_main"
        extra=("$out/obj/${t}_tool.o")
    fi
    "$CXX" "${flags[@]}" -fsanitize=fuzzer -Wl,--wrap=fopen,--wrap=fopen64,--wrap=fclose \
        "$out/obj/${t}_fuzz.o" "${extra[@]}" $objs_str -o "$out/$t"
    echo "built $out/$t"
}
export -f build_one
export objs_str="${objs[*]}"
for t in "${targets[@]}"; do echo "$t ${tools[$t]:--}"; done |
    xargs -P "$jobs" -L1 bash -c 'build_one "$0" "$1"'
