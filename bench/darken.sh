#!/usr/bin/env bash
# darken beside the copy through cat and the independent programs that dim.
source "$(dirname "$0")/common.sh"
need_pkg gm graphicsmagick || true
need_pkg vips libvips-tools || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup

measure "cat | cat (pipe copy)" "$OUT/big8.ppm" cat; cat_s=$LAST_SECONDS
measure "darken 0.5 (8-bit 4000x3000)" "$OUT/big8.ppm" "$BIN/darken" 0.5; d_s=$LAST_SECONDS
echo "darken / cat: $(ratio "$d_s" "$cat_s")"
if command -v gm >/dev/null; then
    measure "gm convert -operator All Multiply 0.5" "$OUT/big8.ppm" gm convert ppm:- -operator All Multiply 0.5 ppm:-
fi
if command -v vips >/dev/null; then
    measure "vips linear 0.5 0 --uchar (file in)" "$OUT/big8.ppm" vips linear "$OUT/big8.ppm" .ppm 0.5 0 --uchar
fi
if [ -x /usr/bin/convert ]; then
    measure "convert -evaluate multiply 0.5" "$OUT/big8.ppm" /usr/bin/convert ppm:- -evaluate multiply 0.5 ppm:-
fi
measure "darken 0.5 (16-bit 4000x3000)" "$OUT/big16.ppm" "$BIN/darken" 0.5
measure "darken 0.5 (2000x40000, from a pipe)" "$OUT/tall8.ppm" "$BIN/darken" 0.5
measure "darken 0.5 (1x1)" "$OUT/tiny.ppm" "$BIN/darken" 0.5
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 20 --runs 200 --export-json "$OUT/startup.json" \
        "$BIN/darken 0.5 $OUT/tiny.ppm" 2>/dev/null | grep -E 'Time|Range' || true
fi
