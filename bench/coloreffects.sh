#!/usr/bin/env bash
# whiten, blend and lumboost on the 4000x3000 map beside darken in the same
# run (the target: whiten and blend within 1.5 times darken's time), beside
# the independent programs that do the same; then the peak memory of every
# color effect on a 2000x40000 map from a pipe.
# BUILD=/path/to/build picks the build folder (default: build).
source "$(dirname "$0")/common.sh"
need_pkg gm graphicsmagick || true
need_pkg vips libvips-tools || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup

# Peak memory through a file of this run alone: other benchmarks running at
# the same time share $OUT.
PEAK_FILE=$(mktemp)
trap 'rm -f "$PEAK_FILE"' EXIT
peak_kb() {
    local input=$1; shift
    cat "$input" | /usr/bin/time -f %M -o "$PEAK_FILE" "$@" > /dev/null
    cat "$PEAK_FILE"
}

for t in whiten blend lumboost linedarken anaglyph recolor scatter jitterrows; do
    [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the coloreffects tools first" >&2; exit 1; }
done

# A second image of the same size for blend: the first one negated.
if [ ! -f "$OUT/big8neg.ppm" ]; then
    if [ -x /usr/bin/convert ]; then
        /usr/bin/convert "$OUT/big8.ppm" -negate "$OUT/big8neg.ppm"
    else
        cp "$OUT/big8.ppm" "$OUT/big8neg.ppm"
    fi
fi
BIG=$OUT/big8.ppm
NEG=$OUT/big8neg.ppm

echo "== 4000x3000, maxval 255, from a pipe"
measure "darken 0.5" "$BIG" "$BIN/darken" 0.5; d_s=$LAST_SECONDS
measure "whiten 0.5" "$BIG" "$BIN/whiten" 0.5; w_s=$LAST_SECONDS
measure "blend 0.5 - second" "$BIG" "$BIN/blend" 0.5 - "$NEG"; b_s=$LAST_SECONDS
measure "lumboost -s 50 -v -20" "$BIG" "$BIN/lumboost" -saturation 50 -value -20; l_s=$LAST_SECONDS
measure "lumboost -normalize (file in)" "$BIG" "$BIN/lumboost" -normalize "$BIG"
echo "whiten / darken: $(ratio "$w_s" "$d_s")   blend / darken: $(ratio "$b_s" "$d_s")   lumboost / darken: $(ratio "$l_s" "$d_s")"
measure "whiten 0.5 (16-bit)" "$OUT/big16.ppm" "$BIN/whiten" 0.5

echo "== peers on the same map"
if [ -x /usr/bin/convert ]; then
    measure "convert -evaluate multiply 0.5 -evaluate add 50%" "$BIG" \
        /usr/bin/convert ppm:- -evaluate multiply 0.5 -evaluate add 50% ppm:-
    measure "convert -compose blend 50 (files in)" "$BIG" \
        /usr/bin/convert "$BIG" "$NEG" -compose blend -define compose:args=50 -composite ppm:-
    measure "convert -modulate 80,150,100" "$BIG" /usr/bin/convert ppm:- -modulate 80,150,100 ppm:-
fi
if command -v gm >/dev/null; then
    measure "gm composite -dissolve 50 (files in)" "$BIG" gm composite -dissolve 50 "$NEG" "$BIG" ppm:-
    measure "gm convert -modulate 80,150,100" "$BIG" gm convert ppm:- -modulate 80,150,100 ppm:-
fi
if command -v vips >/dev/null; then
    measure "vips linear 0.5 127.5 --uchar (file in)" "$BIG" vips linear "$BIG" .ppm 0.5 127.5 --uchar
fi

echo "== peak memory, 2000x40000 from a pipe (target below 16384 KB)"
TALL=$OUT/tall8.ppm
printf '%-44s %10s\n' "command" "peak KB"
peak() { local label=$1; shift; printf '%-44s %10s\n' "$label" "$(peak_kb "$TALL" "$@")"; }
peak "darken 0.5" "$BIN/darken" 0.5
peak "whiten 0.5" "$BIN/whiten" 0.5
peak "linedarken 0.5" "$BIN/linedarken" 0.5
peak "blend 0.5 - file" "$BIN/blend" 0.5 - "$TALL"
peak "anaglyph - file" "$BIN/anaglyph" - "$TALL"
peak "recolor red blue white black" "$BIN/recolor" red blue white black
peak "lumboost -s 50" "$BIN/lumboost" -saturation 50
peak "lumboost -normalize (file in)" "$BIN/lumboost" -normalize "$TALL"
peak "jitterrows 20" "$BIN/jitterrows" 20
echo "(scatter holds two whole images by design; 4000x3000:)"
printf '%-44s %10s\n' "scatter 3" "$(peak_kb "$BIG" "$BIN/scatter" 3)"
