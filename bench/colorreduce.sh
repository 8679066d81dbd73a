#!/usr/bin/env bash
# reduce256 beside libtiff's median-cut quantiser and ImageMagick, then the
# other colour-reduction tools on the same 4000 x 3000 photo-like picture.
source "$(dirname "$0")/common.sh"
need_pkg tiffmedian libtiff-tools || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup

big=$OUT/big8.ppm
if command -v tiffmedian >/dev/null && [ -x /usr/bin/convert ] && [ ! -f "$OUT/big8.tif" ]; then
    /usr/bin/convert "$big" -compress none "$OUT/big8.tif"
fi

measure "cat | cat (pipe copy)" "$big" cat
measure "reduce256 (8-bit 4000x3000)" "$big" "$BIN/reduce256"; r_s=$LAST_SECONDS
measure "reduce256 -dither" "$big" "$BIN/reduce256" -dither; rd_s=$LAST_SECONDS
if command -v tiffmedian >/dev/null && [ -f "$OUT/big8.tif" ]; then
    measure "tiffmedian -C 256 -c none (file in/out)" "$big" tiffmedian -C 256 -c none "$OUT/big8.tif" "$OUT/median.tif"
    t_s=$LAST_SECONDS
    measure "tiffmedian -f -C 256 -c none" "$big" tiffmedian -f -C 256 -c none "$OUT/big8.tif" "$OUT/median.tif"
    tf_s=$LAST_SECONDS
    echo "reduce256 / tiffmedian: $(ratio "$r_s" "$t_s")"
    echo "reduce256 -dither / tiffmedian -f: $(ratio "$rd_s" "$tf_s")"
fi
if [ -x /usr/bin/convert ]; then
    measure "convert +dither -colors 256" "$big" /usr/bin/convert ppm:- +dither -colors 256 ppm:-
    measure "convert -dither FloydSteinberg -colors 256" "$big" /usr/bin/convert ppm:- -dither FloydSteinberg -colors 256 ppm:-
fi
measure "reduce256 (16-bit 4000x3000)" "$OUT/big16.ppm" "$BIN/reduce256"

measure "levelstretch (histogram)" "$big" "$BIN/levelstretch"
measure "levelstretch -bv 10 -wv 240 (streams)" "$big" "$BIN/levelstretch" -bv 10 -wv 240
measure "levelstretch -bv 10 -wv 240 (2000x40000)" "$OUT/tall8.ppm" "$BIN/levelstretch" -bv 10 -wv 240

# The palette tools want few colours: feed them the reduced picture.
[ -f "$OUT/reduced8.ppm" ] || "$BIN/reduce256" < "$big" > "$OUT/reduced8.ppm"
measure "palettemake -sort (reduced picture)" "$OUT/reduced8.ppm" "$BIN/palettemake" -sort
if "$BIN/grayrank" "$OUT/reduced8.ppm" > /dev/null 2>&1; then
    measure "grayrank (reduced picture)" "$OUT/reduced8.ppm" "$BIN/grayrank"
else
    echo "grayrank: the reduced picture has 256 colours, one more than grayrank takes"
fi
