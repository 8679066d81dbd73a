// Color maps (PPM), the color histogram and hash, color names, the bit reader.
// The color readers also take gray maps (r = g = b) and bit maps (maxval 1).
#pragma once

#include "maplib/pm.h"

void ppm_init(int* argc, char* argv[]);

void ppm_readppminit(FILE* in, int* cols, int* rows, pixval* maxval, int* format);
void ppm_readppmrow(FILE* in, pixel* row, int cols, pixval maxval, int format);
pixel** ppm_readppm(FILE* in, int* cols, int* rows, pixval* maxval);

void ppm_writeppminit(FILE* out, int cols, int rows, pixval maxval, int forceplain);
void ppm_writeppmrow(FILE* out, const pixel* row, int cols, pixval maxval, int forceplain);
void ppm_writeppm(FILE* out, pixel** pixels, int cols, int rows, pixval maxval, int forceplain);

// One record per distinct color, in the order the colors first appear
// (row by row, left to right).
struct colorhist_item {
    pixel color;
    int value;
};
using colorhist_vector = colorhist_item*;
struct ColorHash;
using colorhash_table = ColorHash*;

// Null when the image has more than maxcolors colors.
colorhist_vector ppm_computecolorhist(pixel** pixels, int cols, int rows, int maxcolors,
                                      int* colors);
void ppm_freecolorhist(colorhist_vector chv);
colorhash_table ppm_colorhisttocolorhash(const colorhist_item* chv, int colors);
// Index of the color's record, or -1.
int ppm_lookupcolor(colorhash_table cht, const pixel* color);
void ppm_freecolorhash(colorhash_table cht);

// A color name, "#rgb" .. "#rrrrggggbbbb", "rgb:r/g/b" or "rgbi:r/g/b", scaled
// to maxval. Anything else ends the run with a message naming the text.
pixel ppm_parsecolor(const char* text, pixval maxval);

// Bits from a stream, most significant first. Reads a byte only when the
// bits held run out, never ahead.
struct BitReader;
BitReader* pm_bitinit(FILE* in, const char* mode);
// The bytes taken from the stream by this call, or -1.
int pm_bitread(BitReader* reader, int nbits, unsigned long* value);
// 0, or nonzero on error; frees the reader.
int pm_bitfini(BitReader* reader);

namespace maplib {
// Owners for the histogram and hash, for tools that prefer them.
struct ColorHistFree {
    void operator()(colorhist_item* p) const { ppm_freecolorhist(p); }
};
struct ColorHashFree {
    void operator()(ColorHash* p) const { ppm_freecolorhash(p); }
};
}  // namespace maplib
