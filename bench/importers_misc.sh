#!/usr/bin/env bash
# dibimport on a 4000 x 3000 256-color uncompressed BMP (and a 1-bit one)
# beside GraphicsMagick's and ImageMagick's "convert in.bmp ppm:-".
# BUILD names the build folder (default: build).
source "$(dirname "$0")/common.sh"
need_pkg gm graphicsmagick || true
need_pkg /usr/bin/convert imagemagick || true
need_pkg /usr/bin/time time
need_pkg bc bc
mkdir -p "$OUT"
[ -x "$BIN/dibimport" ] || { echo "build dibimport first (BUILD=$BUILD)" >&2; exit 1; }
[ -x "$OUT/mkimage" ] || g++ -O2 -std=c++20 -o "$OUT/mkimage" "$BENCH_DIR/mkimage.cpp"
[ -f "$OUT/big8.ppm" ] || "$OUT/mkimage" ppm 4000 3000 255 > "$OUT/big8.ppm"
[ -f "$OUT/big8.bmp" ] ||
    /usr/bin/convert "$OUT/big8.ppm" -colors 256 -type palette -compress none "BMP3:$OUT/big8.bmp"
[ -f "$OUT/big1.bmp" ] ||
    /usr/bin/convert "$OUT/big8.ppm" -monochrome -compress none "BMP3:$OUT/big1.bmp"
printf '%-44s %9s %9s %10s\n' "command" "seconds" "MB/s" "peak KB"

# Every command gets the file on standard input; the peers read it by name.
for depth in 8 1; do
    in="$OUT/big$depth.bmp"
    # Its size line on standard error is not part of the figures.
    measure "dibimport ($depth-bit 4000x3000)" "$in" "$BIN/dibimport" 2>/dev/null; d_s=$LAST_SECONDS
    if command -v gm >/dev/null; then
        measure "gm convert in.bmp ppm:- ($depth-bit)" "$in" gm convert "$in" ppm:-
        echo "dibimport / gm: $(ratio "$d_s" "$LAST_SECONDS")"
    fi
    if [ -x /usr/bin/convert ]; then
        measure "convert in.bmp ppm:- ($depth-bit)" "$in" /usr/bin/convert "$in" ppm:-
        echo "dibimport / convert: $(ratio "$d_s" "$LAST_SECONDS")"
    fi
done
