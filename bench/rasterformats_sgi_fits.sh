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

# ratio_line what ours peer: our time over the peer's.
ratio_line() { echo "  $1: $(ratio "$2" "$3") of the peer's time"; }

echo "== irisexport (map in, SGI out)"
for depth in 8 16; do
    in=$OUT/big$depth.ppm
    measure "irisexport -rle ($depth-bit)" "$in" "$BIN/irisexport" -rle; ours=$LAST_SECONDS
    if [ -x /usr/bin/convert ]; then
        measure "convert -compress RLE sgi:- ($depth-bit)" "$in" /usr/bin/convert ppm:- -compress RLE sgi:-
        ratio_line "irisexport -rle / convert" "$ours" "$LAST_SECONDS"
    fi
    if command -v gm >/dev/null; then
        measure "gm convert -compress RLE sgi:- ($depth-bit)" "$in" gm convert ppm:- -compress RLE sgi:-
        ratio_line "irisexport -rle / gm" "$ours" "$LAST_SECONDS"
    fi
    measure "irisexport -verbatim ($depth-bit)" "$in" "$BIN/irisexport" -verbatim; ours=$LAST_SECONDS
    if [ -x /usr/bin/convert ]; then
        measure "convert -compress None sgi:- ($depth-bit)" "$in" /usr/bin/convert ppm:- -compress None sgi:-
        ratio_line "irisexport -verbatim / convert" "$ours" "$LAST_SECONDS"
    fi
    "$BIN/irisexport" -rle "$in" > "$OUT/big${depth}_rle.sgi"
    "$BIN/irisexport" -verbatim "$in" > "$OUT/big${depth}_verbatim.sgi"
done

echo "== irisimport (SGI in, map out)"
for f in big8_rle big8_verbatim big16_rle big16_verbatim; do
    sgi=$OUT/$f.sgi
    measure "irisimport $f.sgi" "$sgi" "$BIN/irisimport" "$sgi"; ours=$LAST_SECONDS
    if command -v gm >/dev/null; then
        measure "gm convert $f.sgi ppm:-" "$sgi" gm convert "$sgi" ppm:-
        ratio_line "irisimport / gm" "$ours" "$LAST_SECONDS"
    fi
    if [ -x /usr/bin/convert ]; then
        measure "convert $f.sgi ppm:-" "$sgi" /usr/bin/convert "$sgi" ppm:-
        ratio_line "irisimport / convert" "$ours" "$LAST_SECONDS"
    fi
done

echo "== astroexport (map in, FITS out)"
for depth in 8 16; do
    in=$OUT/big$depth.ppm
    measure "astroexport (BITPIX $depth)" "$in" "$BIN/astroexport"; ours=$LAST_SECONDS
    if [ -x /usr/bin/convert ]; then
        measure "convert ppm:- fits:- ($depth-bit)" "$in" /usr/bin/convert ppm:- fits:-
        ratio_line "astroexport / convert" "$ours" "$LAST_SECONDS"
    fi
    "$BIN/astroexport" "$in" > "$OUT/big$depth.fits"
done

echo "== astroimport (FITS in, map out)"
for depth in 8 16; do
    fits=$OUT/big$depth.fits
    measure "astroimport big$depth.fits" "$fits" "$BIN/astroimport" "$fits"; ours=$LAST_SECONDS
    if command -v vips >/dev/null; then
        measure "vips copy big$depth.fits .ppm" "$fits" vips copy "$fits" .ppm
        ratio_line "astroimport / vips" "$ours" "$LAST_SECONDS"
    fi
    if [ -x /usr/bin/convert ]; then
        measure "convert big$depth.fits ppm:-" "$fits" /usr/bin/convert "$fits" ppm:-
        ratio_line "astroimport / convert" "$ours" "$LAST_SECONDS"
    fi
done
