// edgesoften: softens the stair-step edges of a two-color any-map.
// A pixel whose two adjacent direct neighbours (above and right, right and
// below, below and left, left and above) are both background, or both
// foreground, may be replaced by a weighted mean of its 3x3 block: w for the
// centre, (1 - w) / 8 for each neighbour. Bit maps become gray maps with
// maxval 65535 so that the means can take gray values. The first and last
// rows and columns are copied; three input rows are held.
#include <cstdio>

#include "maplib/pnm.h"
#include "maplib/ppm.h"

constexpr char usage[] =
    "[-bgcolor <color>] [-fgcolor <color>] [-bonly] [-fonly] [-balias] [-falias] [-weight <w>] "
    "[pnmfile]";

namespace {

struct Options {
    const char* fgname = nullptr;
    const char* bgname = nullptr;
    double weight = 1.0 / 3.0;
    bool bonly = false, fonly = false, balias = false, falias = false;
};

Options parse_options(int argc, char* argv[], int& a) {
    Options o;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const char* arg = argv[a];
        if (pm_keymatch(arg, "-fgcolor", 3)) {
            if (++a >= argc) pm_usage(usage);
            o.fgname = argv[a];
        } else if (pm_keymatch(arg, "-bgcolor", 3)) {
            if (++a >= argc) pm_usage(usage);
            o.bgname = argv[a];
        } else if (pm_keymatch(arg, "-weight", 2)) {
            if (++a >= argc) pm_usage(usage);
            if (std::sscanf(argv[a], "%lf", &o.weight) != 1) pm_usage(usage);
            if (!(o.weight > 0.0 && o.weight < 1.0)) {
                pm_message("weight factor w must be 0.0 < w < 1.0");
                pm_usage(usage);
            }
        } else if (pm_keymatch(arg, "-bonly", 3)) {
            o.bonly = true;
        } else if (pm_keymatch(arg, "-fonly", 3)) {
            o.fonly = true;
        } else if (pm_keymatch(arg, "-balias", 3)) {
            o.balias = true;
        } else if (pm_keymatch(arg, "-falias", 3)) {
            o.falias = true;
        } else if (pm_keymatch(arg, "-bfalias", 3) || pm_keymatch(arg, "-fbalias", 3)) {
            o.balias = o.falias = false;
        } else {
            pm_usage(usage);
        }
    }
    return o;
}

// A given color, or the default when none was given or it is all black.
// Gray rows hold a value in b, so a gray image takes the color's red sample.
xel settle_color(const char* name, xelval maxval, bool gray_path, xel fallback) {
    if (!name) return fallback;
    const pixel p = ppm_parsecolor(name, maxval);
    if (p.r == 0 && p.g == 0 && p.b == 0) return fallback;
    return gray_path ? xel{0, 0, p.r} : p;
}

xelval soften(double w, double wn, const xel* above, const xel* cur, const xel* below, int x,
              pixval xel::*sample) {
    // Sum in reading order: row above, current row, row below.
    double sum = 0.0;
    for (const xel* row : {above, cur, below})
        for (int dx = -1; dx <= 1; ++dx) sum += (row == cur && dx == 0 ? w : wn) * row[x + dx].*sample;
    return static_cast<xelval>(sum + 0.5);
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    int a = 1;
    const Options o = parse_options(argc, argv, a);
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    pnm_pbmmaxval = 65535;
    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    maplib::Row<xel> ring[3] = {maplib::Row<xel>(cols), maplib::Row<xel>(cols), maplib::Row<xel>(cols)};
    maplib::Row<xel> outrow(cols);

    int out_format = format;
    if (maplib::format_type(format) == PBM_TYPE) {
        out_format = PGM_FORMAT;
        pm_message("promoting from PBM to PGM");
    }
    const bool gray_path = maplib::format_type(out_format) == PGM_TYPE;
    const xel white = gray_path ? xel{0, 0, maxval} : xel{maxval, maxval, maxval};
    const xel fg = settle_color(o.fgname, maxval, gray_path, white);
    const xel bg = settle_color(o.bgname, maxval, gray_path, xel{0, 0, 0});

    // The header promises rows rows: read only what is there, so a one-row
    // image is copied and nothing past its data is touched. Both rows come
    // before the header, so short data writes nothing.
    for (int y = 0; y < rows && y < 2; ++y) pnm_readpnmrow(in, ring[y], cols, maxval, format);
    pnm_writepnminit(stdout, cols, rows, maxval, out_format, 0);
    if (rows > 0) pnm_writepnmrow(stdout, ring[0], cols, maxval, out_format, 0);

    const double w = o.weight;
    const double wn = (1.0 - w) / 8.0;
    for (int y = 1; y < rows - 1; ++y) {
        pnm_readpnmrow(in, ring[(y + 1) % 3], cols, maxval, format);
        const xel* above = ring[(y - 1) % 3];
        const xel* cur = ring[y % 3];
        const xel* below = ring[(y + 1) % 3];
        if (cols > 0) {
            outrow[0] = cur[0];
            outrow[cols - 1] = cur[cols - 1];
        }
        for (int x = 1; x < cols - 1; ++x) {
            const xel& n = above[x];
            const xel& e = cur[x + 1];
            const xel& s = below[x];
            const xel& wv = cur[x - 1];
            bool nearbg = (n == bg && e == bg) || (e == bg && s == bg) || (s == bg && wv == bg) ||
                          (wv == bg && n == bg);
            bool nearfg = (n == fg && e == fg) || (e == fg && s == fg) || (s == fg && wv == fg) ||
                          (wv == fg && n == fg);
            if (o.bonly && cur[x] == fg) nearbg = nearfg = false;
            if (o.fonly && cur[x] == bg) nearbg = nearfg = false;
            if ((nearbg && o.balias) || (nearfg && o.falias) || (nearbg && nearfg)) {
                if (gray_path) {
                    outrow[x] = {0, 0, soften(w, wn, above, cur, below, x, &xel::b)};
                } else {
                    outrow[x] = {soften(w, wn, above, cur, below, x, &xel::r),
                                 soften(w, wn, above, cur, below, x, &xel::g),
                                 soften(w, wn, above, cur, below, x, &xel::b)};
                }
            } else {
                outrow[x] = cur[x];
            }
        }
        pnm_writepnmrow(stdout, outrow, cols, maxval, out_format, 0);
    }
    if (rows > 1) pnm_writepnmrow(stdout, ring[(rows - 1) % 3], cols, maxval, out_format, 0);
    pm_close(in);
    return 0;
}
