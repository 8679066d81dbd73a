#!/bin/bash
# Regenerates fuzz/corpus/: the seeds built from the format builders of the
# tests (make_corpus.cpp), and SGI, FITS, SIR and YUV files written by the
# suite's own writers from small maps. Needs a normal build of the tools:
#   fuzz/make_corpus.sh /path/to/build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:?usage: make_corpus.sh build-folder}
bin=$build/bin
corpus=$here/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

${CXX:-clang++} -std=c++20 -O1 -DTOOL_DIR="\"$bin\"" -I"$root" -I"$root/tests" \
    "$here/make_corpus.cpp" "$root/tests/formats.cpp" "$root/tests/harness.cpp" -o "$tmp/make_corpus"
"$tmp/make_corpus" "$corpus"

mkdir -p "$corpus"/{irisimport,filmimport,planesjoin}
printf 'P2\n3 2\n255\n0 128 255\n7 8 9\n' >"$tmp/gray.pgm"
printf 'P3\n3 2\n255\n255 0 0 0 255 0 0 0 255\n1 2 3 4 5 6 7 8 9\n' >"$tmp/color.ppm"
printf 'P2\n2 2\n65535\n0 65535\n300 40000\n' >"$tmp/deep.pgm"
printf 'P3\n4 4\n255\n%s\n' "$(for i in $(seq 48); do printf '%d ' $((i * 5)); done)" >"$tmp/even.ppm"
printf 'P1\n3 1\n101\n' >"$tmp/bits.pbm"

# irisimport: a first byte of options (bit 0 -verbose), then the file.
n=0
for map in gray color deep bits; do
    for how in -rle -verbatim; do
        { printf "\\x0$((n % 2))"; "$bin/irisexport" "$how" "$tmp/$map".p?m; } >"$corpus/irisimport/$map$how"
        n=$((n + 1))
    done
done
{ printf '\x00'; head -c 600 "$corpus/irisimport/color-rle" | tail -c +2; } >"$corpus/irisimport/cut"

for map in gray color deep; do
    { printf '\x01'; "$bin/astroexport" "$tmp/$map".p?m; } >"$corpus/astroimport/written-$map"
done

for map in gray color; do
    "$bin/filmexport" "$tmp/$map".p?m >"$corpus/filmimport/$map"
done
head -c 20 "$corpus/filmimport/color" >"$corpus/filmimport/cut"

# planesjoin: width, height (16-bit little-endian), flags, the Y, U, V
# lengths, then the planes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
(cd "$tmp" && "$bin/planesdivide" yuv even.ppm)
for flags in 0 1; do
    { le16 4; le16 4; printf "\\x0$flags"; le16 16; le16 4; le16 4; cat "$tmp"/yuv.Y "$tmp"/yuv.U "$tmp"/yuv.V; } \
        >"$corpus/planesjoin/even$flags"
done
{ le16 5; le16 3; printf '\x00'; le16 8; le16 1; le16 1; head -c 10 /dev/zero; } >"$corpus/planesjoin/odd"
{ le16 4; le16 4; printf '\x00'; le16 16; le16 4; le16 1; cat "$tmp"/yuv.Y "$tmp"/yuv.U; printf x; } \
    >"$corpus/planesjoin/short_v"
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(cat $(find "$corpus" -type f) | wc -c) bytes"
