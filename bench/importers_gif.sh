#!/usr/bin/env bash
# lzwimport on a 4000 x 3000 256-color GIF, plain and interlaced, beside
# giflib's gif2rgb, GraphicsMagick's and ImageMagick's "convert in.gif ppm:-".
# BUILD names the build folder (default: build).
source "$(dirname "$0")/common.sh"
need_pkg gif2rgb giflib-tools || true
need_pkg gm graphicsmagick || true
need_pkg /usr/bin/convert imagemagick || true
need_pkg /usr/bin/time time
need_pkg bc bc
mkdir -p "$OUT"
[ -x "$BIN/lzwimport" ] || { echo "build lzwimport first (BUILD=$BUILD)" >&2; exit 1; }
[ -x "$OUT/mkimage" ] || g++ -O2 -std=c++20 -o "$OUT/mkimage" "$BENCH_DIR/mkimage.cpp"
[ -f "$OUT/big8.ppm" ] || "$OUT/mkimage" ppm 4000 3000 255 > "$OUT/big8.ppm"
[ -f "$OUT/big8.gif" ] || /usr/bin/convert "$OUT/big8.ppm" -colors 256 "$OUT/big8.gif"
[ -f "$OUT/big8i.gif" ] || /usr/bin/convert "$OUT/big8.gif" -interlace GIF "$OUT/big8i.gif"
printf '%-44s %9s %9s %10s\n' "command" "seconds" "MB/s" "peak KB"

# Every command gets the file on standard input; gif2rgb reads it there too,
# the other peers by name. MB/s counts the GIF bytes.
for kind in plain interlaced; do
    in="$OUT/big8.gif"
    [ "$kind" = interlaced ] && in="$OUT/big8i.gif"
    measure "lzwimport ($kind 4000x3000)" "$in" "$BIN/lzwimport"; l_s=$LAST_SECONDS
    if command -v gif2rgb >/dev/null; then
        measure "gif2rgb -1 (stdout, $kind)" "$in" gif2rgb -1
        echo "lzwimport / gif2rgb: $(ratio "$l_s" "$LAST_SECONDS")"
    fi
    if command -v gm >/dev/null; then
        measure "gm convert in.gif ppm:- ($kind)" "$in" gm convert "$in" ppm:-
        echo "lzwimport / gm: $(ratio "$l_s" "$LAST_SECONDS")"
    fi
    if [ -x /usr/bin/convert ]; then
        measure "convert in.gif ppm:- ($kind)" "$in" /usr/bin/convert "$in" ppm:-
        echo "lzwimport / convert: $(ratio "$l_s" "$LAST_SECONDS")"
    fi
done
