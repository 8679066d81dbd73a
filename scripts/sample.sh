#!/usr/bin/env bash
# The main job: a sample picture made here, run through a short chain.
# usage: scripts/sample.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
out=$build/sample
mkdir -p "$out"
# A 96 x 64 color gradient, written as a plain color map.
awk 'BEGIN {
    w = 96; h = 64; print "P3"; print w, h; print 255
    for (y = 0; y < h; y++) for (x = 0; x < w; x++)
        print int(255 * x / (w - 1)), int(255 * y / (h - 1)), int(255 * (x + y) / (w + h - 2))
}' > "$out/sample.ppm"
"$bin/darken" 0.5 "$out/sample.ppm" > "$out/sample-dark.ppm"
echo "sample picture:  $out/sample.ppm"
echo "dimmed by half:  $out/sample-dark.ppm (darken 0.5)"
