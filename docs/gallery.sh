#!/usr/bin/env bash
# Makes the before-and-after pictures of the README gallery: one sample
# picture made here, the suite's own tools for every effect, and
# ImageMagick's convert only to turn the results into PNG.
# usage: docs/gallery.sh [OUT_DIR [BIN_DIR]]   (default docs/gallery, build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/gallery}
bin=${2:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$bin:$PATH"

# The sample, 160 x 120: a sky-to-ground gradient with a little noise, a flat
# yellow disc (recolor replaces it by its exact color) and a striped red
# roof; noise from a fixed-seed generator so every run makes the same bytes.
# The bit map beside it: black shapes with a few specks, for the bit-map tools.
awk 'BEGIN {
    w = 160; h = 120; seed = 12345
    print "P3" > "plain.ppm"; print w, h > "plain.ppm"; print 255 > "plain.ppm"
    print "P1" > "page.pbm"; print w, h > "page.pbm"
    for (y = 0; y < h; y++) {
        line = ""
        for (x = 0; x < w; x++) {
            seed = (seed * 16807) % 2147483647; n = seed % 25 - 12
            if (y < 70) { r = 90 + y; g = 140 + y; b = 250 - y / 2 }
            else { r = 60 + (x % 40); g = 120 + (y - 70); b = 50 }
            if ((x - 120) ^ 2 + (y - 30) ^ 2 < 300) { r = 250; g = 220; b = 40; n = 0 }
            else if (y >= 40 && y < 90 && x >= 20 && x < 80 && y - 40 > (x < 50 ? 50 - x : x - 50) - 10) {
                r = (y % 6 < 3) ? 200 : 150; g = 40; b = 30
            }
            r += n; g += n; b += n
            if (r < 0) r = 0; if (r > 255) r = 255
            if (g < 0) g = 0; if (g > 255) g = 255
            if (b < 0) b = 0; if (b > 255) b = 255
            print int(r), int(g), int(b) > "plain.ppm"
            black = (x >= 15 && x < 60 && y >= 15 && y < 50) || ((x - 110) ^ 2 + (y - 70) ^ 2 < 900) \
                || (y >= 95 && y < 99 && x >= 10 && x < 150) || (x + y) % 53 == 0 && x % 7 == 3
            line = line (black ? "1" : "0")
        }
        print line > "page.pbm"
    }
}'
# the raw variant, as every tool writes it (blend wants both inputs alike)
darken 1.0 plain.ppm > sample.ppm

png() {  # png NAME < map: the map as docs/gallery/NAME.png, without dates
    convert - -depth 8 -strip -define png:exclude-chunks=date,time "$out/$1.png"
}

png sample < sample.ppm
png page < page.pbm
trimsmooth 0.3 1 sample.ppm | png trimsmooth
trimsmooth -0.5 1 sample.ppm | png trimsmooth-sharpen
edgesoften page.pbm 2>/dev/null | png edgesoften
border -black -l12 -r12 -t8 -b8 sample.ppm | png border
reduce256 sample.ppm 2>/dev/null | png reduce256
reduce256 -dither sample.ppm 2>/dev/null | png reduce256-dither
darken 0.5 sample.ppm | png darken
lumboost -saturation +60 sample.ppm | png lumboost
whiten 0.4 sample.ppm | png whiten
linedarken 0.4 sample.ppm | png linedarken
# a second picture for blend: the sample with its colors turned, by the suite
lumboost -saturation -100 sample.ppm > gray.ppm
blend 0.5 sample.ppm gray.ppm | png blend
anaglyph sample.ppm sample.ppm 6 | png anaglyph
recolor "#fadc28" "#3050ff" sample.ppm | png recolor
dotenlarge 3 page.pbm | png dotenlarge
despeckle page.pbm | png despeckle
# these three draw their numbers from the clock: shown, never compared
scatter 3 sample.ppm | png scatter
jitterrows 6 sample.ppm | png jitterrows
grain 160 120 | png grain
