#!/usr/bin/env bash
# irisimport, irisexport (SGI, RLE and verbatim, 8 and 16 bits) and
# astroimport, astroexport (FITS, BITPIX 8 and 16) on the 4000 x 3000 map,
# beside the independent programs that do the same conversions.
# Readers of SGI RLE must seek, so the SGI and FITS readers get file names.
source "$(dirname "$0")/common.sh"
need_pkg gm graphicsmagick || true
need_pkg vips libvips-tools || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup
for t in irisimport irisexport astroimport astroexport; do
    [ -x "$BIN/$t" ] || cmake --build "$BUILD" --target "$t" -j2 >/dev/null
done

# cpu_time cmd...: best user + sys seconds of cmd over the runs (the shared
# machine makes wall time wander).
cpu_time() {
    local best="" t i
    for i in $(seq "$BENCH_RUNS"); do
        /usr/bin/time -f "%U %S" -o "$OUT/.cpu" "$@" > /dev/null 2>&1 < /dev/null || true
        t=$(awk '{print $1 + $2}' "$OUT/.cpu")
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

# timed label input cmd...: the figures of measure, then the CPU time;
# sets LAST_SECONDS and LAST_CPU.
timed() {
    local label=$1 input=$2; shift 2
    measure "$label" "$input" "$@" 2>/dev/null
    LAST_CPU=$(cpu_time sh -c 'exec "$@" < "$0"' "$input" "$@")
    echo "  cpu ${LAST_CPU}s"
}

# ratio_line what ours_wall peer_wall ours_cpu peer_cpu: our time over the peer's.
ratio_line() { echo "  $1: wall $(ratio "$2" "$3"), cpu $(ratio "$4" "$5") of the peer's time"; }

echo "== irisexport (map in, SGI out)"
for depth in 8 16; do
    in=$OUT/big$depth.ppm
    timed "irisexport -rle ($depth-bit)" "$in" "$BIN/irisexport" -rle; ours=$LAST_SECONDS; oc=$LAST_CPU
    if [ -x /usr/bin/convert ]; then
        timed "convert -compress RLE sgi:- ($depth-bit)" "$in" /usr/bin/convert ppm:- -compress RLE sgi:-
        ratio_line "irisexport -rle / convert" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    if command -v gm >/dev/null; then
        timed "gm convert -compress RLE sgi:- ($depth-bit)" "$in" gm convert ppm:- -compress RLE sgi:-
        ratio_line "irisexport -rle / gm" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    timed "irisexport -verbatim ($depth-bit)" "$in" "$BIN/irisexport" -verbatim; ours=$LAST_SECONDS; oc=$LAST_CPU
    if [ -x /usr/bin/convert ]; then
        timed "convert -compress None sgi:- ($depth-bit)" "$in" /usr/bin/convert ppm:- -compress None sgi:-
        ratio_line "irisexport -verbatim / convert" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    "$BIN/irisexport" -rle "$in" > "$OUT/big${depth}_rle.sgi"
    "$BIN/irisexport" -verbatim "$in" > "$OUT/big${depth}_verbatim.sgi"
done

echo "== irisimport (SGI in, map out)"
for f in big8_rle big8_verbatim big16_rle big16_verbatim; do
    sgi=$OUT/$f.sgi
    timed "irisimport $f.sgi" "$sgi" "$BIN/irisimport" "$sgi"; ours=$LAST_SECONDS; oc=$LAST_CPU
    if command -v gm >/dev/null; then
        timed "gm convert $f.sgi ppm:-" "$sgi" gm convert "$sgi" ppm:-
        ratio_line "irisimport / gm" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    if [ -x /usr/bin/convert ]; then
        timed "convert $f.sgi ppm:-" "$sgi" /usr/bin/convert "$sgi" ppm:-
        ratio_line "irisimport / convert" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
done

echo "== astroexport (map in, FITS out)"
for depth in 8 16; do
    in=$OUT/big$depth.ppm
    timed "astroexport (BITPIX $depth)" "$in" "$BIN/astroexport"; ours=$LAST_SECONDS; oc=$LAST_CPU
    if [ -x /usr/bin/convert ]; then
        timed "convert ppm:- fits:- ($depth-bit)" "$in" /usr/bin/convert ppm:- fits:-
        ratio_line "astroexport / convert" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    "$BIN/astroexport" "$in" > "$OUT/big$depth.fits"
done

echo "== astroimport (FITS in, map out)"
for depth in 8 16; do
    fits=$OUT/big$depth.fits
    timed "astroimport big$depth.fits" "$fits" "$BIN/astroimport" "$fits"; ours=$LAST_SECONDS; oc=$LAST_CPU
    if command -v vips >/dev/null; then
        timed "vips copy big$depth.fits .ppm" "$fits" vips copy "$fits" .ppm
        ratio_line "astroimport / vips" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
    if [ -x /usr/bin/convert ]; then
        timed "convert big$depth.fits ppm:-" "$fits" /usr/bin/convert "$fits" ppm:-
        ratio_line "astroimport / convert" "$ours" "$LAST_SECONDS" "$oc" "$LAST_CPU"
    fi
done
