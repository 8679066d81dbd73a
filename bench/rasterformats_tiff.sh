#!/usr/bin/env bash
# tagexport beside libtiff's own ppm2tiff (the same LZW coder, no predictor,
# rows per strip as tagexport's default gives) and ImageMagick, on the
# 4000 x 3000 maps. Both libtiff writers write a regular file (tagexport
# through libtiff's file descriptor); one more line shows tagexport writing
# into a pipe (the file built in memory). On a shared machine the wall time
# wanders, so the CPU time (user + sys, best of the runs) is given as well.
source "$(dirname "$0")/common.sh"
need_pkg ppm2tiff libtiff-tools || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup

# cpu_time input cmd...: best user + sys seconds of cat input | cmd.
cpu_time() {
    local input=$1; shift
    local best="" t i
    for i in $(seq "$BENCH_RUNS"); do
        cat "$input" | /usr/bin/time -f "%U %S" -o "$OUT/.cpu" "$@" > /dev/null 2>&1 || true
        t=$(awk '{print $1 + $2}' "$OUT/.cpu")
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

# compare label_a label_b input cmd_a... -- cmd_b...: both measured, then the ratios.
compare() {
    local la=$1 lb=$2 input=$3; shift 3
    local a=() b=()
    while [ "$1" != "--" ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    measure "$la" "$input" "${a[@]}"; local wa=$LAST_SECONDS
    measure "$lb" "$input" "${b[@]}"; local wb=$LAST_SECONDS
    local ca cb
    ca=$(cpu_time "$input" "${a[@]}")
    cb=$(cpu_time "$input" "${b[@]}")
    echo "  wall ratio $(ratio "$wa" "$wb"); cpu ${ca}s vs ${cb}s, ratio $(ratio "$ca" "$cb")"
}

T="$OUT/tagexport.tif"
P="$OUT/ppm2tiff.tif"
if command -v ppm2tiff >/dev/null; then
    compare "tagexport -lzw > file (color)" "ppm2tiff -c lzw -r 1 (color)" "$OUT/big8.ppm" \
        sh -c "exec \"$BIN/tagexport\" -lzw > \"$T\" 2>/dev/null" -- ppm2tiff -c lzw -r 1 "$OUT/big8.ppm" "$P"
    compare "tagexport -lzw > file (gray)" "ppm2tiff -c lzw -r 2 (gray)" "$OUT/big8.pgm" \
        sh -c "exec \"$BIN/tagexport\" -lzw > \"$T\"" -- ppm2tiff -c lzw -r 2 "$OUT/big8.pgm" "$P"
    compare "tagexport -g4 > file (bit map)" "ppm2tiff -c g4 -r 16 (bit map)" "$OUT/big.pbm" \
        sh -c "exec \"$BIN/tagexport\" -g4 > \"$T\"" -- ppm2tiff -c g4 -r 16 "$OUT/big.pbm" "$P"
fi
measure "tagexport -lzw | cat (color, pipe out)" "$OUT/big8.ppm" sh -c "\"$BIN/tagexport\" -lzw 2>/dev/null | cat"
if [ -x /usr/bin/convert ]; then
    measure "convert -compress LZW tiff:- (color)" "$OUT/big8.ppm" /usr/bin/convert ppm:- -compress LZW tiff:-
fi
measure "tagexport -lzw > file (16-bit color)" "$OUT/big16.ppm" sh -c "exec \"$BIN/tagexport\" -lzw > \"$T\" 2>/dev/null"
rm -f "$T" "$P"
