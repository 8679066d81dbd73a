#!/usr/bin/env bash
# The main job: a sample picture made here, run through the suite's typical
# chains. usage: scripts/sample.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
out=$build/sample
mkdir -p "$out"
# A 96 x 64 color picture: gradients with a disc, written as a plain color map.
awk 'BEGIN {
    w = 96; h = 64; print "P3"; print w, h; print 255
    for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
        r = int(255 * x / (w - 1)); g = int(255 * y / (h - 1)); b = int(255 * (x + y) / (w + h - 2))
        if ((x - 60) ^ 2 + (y - 30) ^ 2 < 300) { r = 250; g = 220; b = 40 }
        print r, g, b
    }
}' > "$out/sample.ppm"
"$bin/darken" 0.5 "$out/sample.ppm" > "$out/sample-dark.ppm"
echo "sample picture:                 $out/sample.ppm"
echo "dimmed by half (darken):        $out/sample-dark.ppm"

# The typical chain starts from a GIF; an independent converter makes one.
if command -v convert >/dev/null 2>&1 && convert "$out/sample.ppm" "$out/sample.gif" 2>/dev/null; then
    "$bin/lzwimport" "$out/sample.gif" > "$out/sample-from-gif.ppm"
    "$bin/lzwimport" "$out/sample.gif" | "$bin/reduce256" 2>/dev/null | "$bin/inkjetout" 2>/dev/null > "$out/sample.pcl"
    "$bin/lzwimport" "$out/sample.gif" | "$bin/tagexport" -lzw > "$out/sample.tif"
    echo "GIF made by ImageMagick:        $out/sample.gif"
    echo "read back (lzwimport):          $out/sample-from-gif.ppm"
    echo "PaintJet XL stream (lzwimport | reduce256 | inkjetout): $out/sample.pcl"
    echo "TIFF, LZW (lzwimport | tagexport -lzw):                  $out/sample.tif"
else
    echo "ImageMagick's convert is missing: the GIF chain was skipped" >&2
fi
