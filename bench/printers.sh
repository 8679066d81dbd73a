#!/usr/bin/env bash
# Document and printer writers: speed and peak memory, tall inputs from a pipe.
source "$(dirname "$0")/common.sh"
bench_setup
[ -f "$OUT/tall8.pgm" ] || "$OUT/mkimage" pgm 2000 40000 255 > "$OUT/tall8.pgm"
[ -f "$OUT/small8.ppm" ] || "$OUT/mkimage" ppm 2000 2000 255 > "$OUT/small8.ppm"

measure "docexport (8-bit color 4000x3000)" "$OUT/big8.ppm" "$BIN/docexport"
measure "docexport (2000x40000 color, pipe)" "$OUT/tall8.ppm" "$BIN/docexport"
measure "docexport (2000x40000 bit map, pipe)" "$OUT/tall.pbm" "$BIN/docexport"
measure "sixelprint (4000x3000 bit map)" "$OUT/big.pbm" "$BIN/sixelprint"
measure "sixelprint (2000x40000 bit map, pipe)" "$OUT/tall.pbm" "$BIN/sixelprint"
if command -v img2sixel >/dev/null; then
    /usr/bin/convert "$OUT/big.pbm" "$OUT/big.png" 2>/dev/null || true
    [ -f "$OUT/big.png" ] && measure "img2sixel -e (same bit map as PNG)" "$OUT/big.pbm" img2sixel -e "$OUT/big.png"
fi
measure "mosaicterm (2000x40000 bit map, pipe)" "$OUT/tall.pbm" "$BIN/mosaicterm"
"$BIN/reduce256" < "$OUT/small8.ppm" > "$OUT/small256.ppm" 2>/dev/null
measure "inkjetout (2000x2000, 256 colors)" "$OUT/small256.ppm" "$BIN/inkjetout"
