// overlay: places one any-map on another at an offset, optionally mixed
// through a gray alpha mask of the overlay's size.
// Both maps are first brought to a common class (the larger of bit < gray <
// color), the raw variant if either is raw, and the larger maxval. The overlay
// and mask are held whole; the image streams row by row.
#include <algorithm>
#include <cstdio>

#include "maplib/pgm.h"
#include "maplib/pnm.h"

constexpr char usage[] = "[-invert] [-xoff N] [-yoff N] [-alpha file] overlay [image] [output]";

namespace {

bool is_raw(int format) { return format == RPBM_FORMAT || format == RPGM_FORMAT || format == RPPM_FORMAT; }

// Class codes order bit < gray < color; raw codes are the class code + 3.
int common_format(int a, int b) {
    const int type = std::max(maplib::format_type(a), maplib::format_type(b));
    return is_raw(a) || is_raw(b) ? type + 3 : type;
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    bool invert = false;
    int xoff = 0, yoff = 0;
    maplib::Array<gray> mask(nullptr, 0, 0);
    bool have_mask = false;
    int mask_cols = 0, mask_rows = 0;
    gray mask_maxval = 1;

    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-xoff", 2)) {
            if (++a >= argc || std::sscanf(argv[a], "%d", &xoff) != 1) pm_usage(usage);
        } else if (pm_keymatch(argv[a], "-yoff", 2)) {
            if (++a >= argc || std::sscanf(argv[a], "%d", &yoff) != 1) pm_usage(usage);
        } else if (pm_keymatch(argv[a], "-alpha", 2)) {
            if (++a >= argc || have_mask) pm_usage(usage);
            FILE* f = pm_openr(argv[a]);
            gray** m = pgm_readpgm(f, &mask_cols, &mask_rows, &mask_maxval);
            mask = maplib::Array<gray>(m, mask_cols, mask_rows);
            have_mask = true;
            pm_close(f);
        } else if (pm_keymatch(argv[a], "-invert", 2)) {
            invert = true;
        } else {
            pm_usage(usage);
        }
    }
    if (a >= argc) pm_usage(usage);

    FILE* ovfile = pm_openr(argv[a++]);
    int ocols, orows, oformat;
    xelval omaxval;
    xel** overlay_rows = pnm_readpnm(ovfile, &ocols, &orows, &omaxval, &oformat);
    maplib::Array<xel> over(overlay_rows, ocols, orows);
    pm_close(ovfile);
    if (have_mask && (mask_cols != ocols || mask_rows != orows))
        pm_error("Alpha map and Image are not the same size");

    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    maplib::Row<xel> row(cols);
    FILE* out = a < argc ? pm_openw(argv[a++]) : stdout;

    const int new_format = common_format(format, oformat);
    const xelval new_maxval = std::max(maxval, omaxval);
    if (new_format != oformat || new_maxval != omaxval)
        pnm_promoteformat(over.rows(), ocols, orows, omaxval, oformat, new_maxval, new_format);
    const bool promote_rows = new_format != format || new_maxval != maxval;

    pnm_writepnminit(out, cols, rows, new_maxval, new_format, 0);
    for (int y = 0; y < rows; ++y) {
        pnm_readpnmrow(in, row, cols, maxval, format);
        if (promote_rows) pnm_promoteformatrow(row, cols, maxval, format, new_maxval, new_format);
        // Offsets may be anything an int holds: place in 64 bits.
        const long long oy = static_cast<long long>(y) - yoff;
        if (oy >= 0 && oy < orows) {
            const auto overrow = over[static_cast<int>(oy)];
            for (int x = 0; x < cols; ++x) {
                const long long ox = static_cast<long long>(x) - xoff;
                if (ox < 0 || ox >= ocols) continue;
                const xel& o = overrow[static_cast<std::size_t>(ox)];
                if (!have_mask) {
                    row[x] = o;
                    continue;
                }
                double w = static_cast<double>(mask[static_cast<int>(oy)][static_cast<std::size_t>(ox)]) /
                           mask_maxval;
                if (invert) w = 1.0 - w;
                auto mix = [w](xelval i, xelval v) {
                    return static_cast<xelval>((1.0 - w) * i + w * v);
                };
                row[x] = {mix(row[x].r, o.r), mix(row[x].g, o.g), mix(row[x].b, o.b)};
            }
        }
        pnm_writepnmrow(out, row, cols, new_maxval, new_format, 0);
    }
    pm_close(in);
    pm_close(out);
    return 0;
}
