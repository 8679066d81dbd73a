#!/usr/bin/env bash
# trimsmooth (each family), border and levelchart on the 4000x3000 map beside
# the independent programs that do the nearest job, in the same run; then the
# peak memory of the streaming any-map filters on a 2000x40000 map from a pipe.
# Targets: trimsmooth 0.5 faster than vips's 3x3 median, trimsmooth 0.0 within
# twice vips's 3x3 box mean, levelchart faster than vips hist_find.
# BUILD=/path/to/build picks the build folder (default: build).
source "$(dirname "$0")/common.sh"
need_pkg vips libvips-tools || true
need_pkg gm graphicsmagick || true
bench_setup

for t in trimsmooth edgesoften overlay border levelchart; do
    [ -x "$BIN/$t" ] || { echo "missing $BIN/$t: build the anyfilters tools first" >&2; exit 1; }
done
BIG=$OUT/big8.ppm
printf '3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n' > "$OUT/box3.mat"

echo "== trimsmooth, 4000x3000 color, maxval 255, radius 1, from a pipe"
measure "trimsmooth 0.0 1 (mean)" "$BIG" "$BIN/trimsmooth" 0.0 1; mean_s=$LAST_SECONDS
measure "trimsmooth 0.1 1 (trimmed mean, kind 1)" "$BIG" "$BIN/trimsmooth" 0.1 1
measure "trimsmooth 0.25 1 (trimmed mean, kind 2)" "$BIG" "$BIN/trimsmooth" 0.25 1
measure "trimsmooth 0.5 1 (median)" "$BIG" "$BIN/trimsmooth" 0.5 1; median_s=$LAST_SECONDS
measure "trimsmooth -0.5 1 (edge enhancement)" "$BIG" "$BIN/trimsmooth" -0.5 1
measure "trimsmooth 1.5 1 (optimal estimation)" "$BIG" "$BIN/trimsmooth" 1.5 1
measure "trimsmooth 0.5 1 (16-bit)" "$OUT/big16.ppm" "$BIN/trimsmooth" 0.5 1
if command -v vips >/dev/null; then
    measure "vips rank 3 3 4 (3x3 median, file in)" "$BIG" vips rank "$BIG" .ppm 3 3 4; rank_s=$LAST_SECONDS
    measure "vips conv 3x3 box, integer (file in)" "$BIG" vips conv "$BIG" .ppm "$OUT/box3.mat" --precision integer; conv_s=$LAST_SECONDS
    echo "trimsmooth 0.5 / vips rank: $(ratio "$median_s" "$rank_s")   trimsmooth 0.0 / vips conv: $(ratio "$mean_s" "$conv_s")"
fi
if command -v gm >/dev/null; then
    measure "gm convert -median 1" "$BIG" gm convert ppm:- -median 1 ppm:-
fi

echo "== border and levelchart, 4000x3000 color"
measure "cat | cat (pipe copy)" "$BIG" cat
measure "border -l10 -r10 -t10 -b10" "$BIG" "$BIN/border" -l10 -r10 -t10 -b10
measure "border -white -l10 -r10 -t10 -b10 (bit map)" "$OUT/big.pbm" "$BIN/border" -white -l10 -r10 -t10 -b10
if command -v vips >/dev/null; then
    measure "vips embed 10 10 4020 3020 (file in)" "$BIG" vips embed "$BIG" .ppm 10 10 4020 3020
fi
if command -v gm >/dev/null; then
    measure "gm convert -border 10x10" "$BIG" gm convert ppm:- -bordercolor black -border 10x10 ppm:-
fi
measure "levelchart" "$BIG" "$BIN/levelchart"; chart_s=$LAST_SECONDS
measure "levelchart (gray)" "$OUT/big8.pgm" "$BIN/levelchart"
if command -v vips >/dev/null; then
    measure "vips hist_find (file in)" "$BIG" vips hist_find "$BIG" "$OUT/hist.v"; hist_s=$LAST_SECONDS
    echo "levelchart / vips hist_find: $(ratio "$chart_s" "$hist_s")"
fi

echo "== peak memory, 2000x40000 from a pipe (target: below 32 MB)"
measure "trimsmooth 0.5 1" "$OUT/tall8.ppm" "$BIN/trimsmooth" 0.5 1
measure "trimsmooth 1.5 1 (kind-5 tables)" "$OUT/tall8.ppm" "$BIN/trimsmooth" 1.5 1
measure "edgesoften" "$OUT/tall8.ppm" "$BIN/edgesoften"
measure "edgesoften (bit map)" "$OUT/tall.pbm" "$BIN/edgesoften"
measure "border -l10 -t10" "$OUT/tall8.ppm" "$BIN/border" -l10 -t10
measure "levelchart" "$OUT/tall8.ppm" "$BIN/levelchart"
measure "overlay (1x1 overlay)" "$OUT/tall8.ppm" "$BIN/overlay" "$OUT/tiny.ppm"
