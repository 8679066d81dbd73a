// levelchart: draws the histogram of a gray or color map as a 256 x 200 chart.
// One column per sample value 0..255; a gray map gives white bars on black
// in a bit map, a color map red, green and blue bars in their own samples,
// so that overlapping bars add up. Samples of maps with maxval above 255 are
// counted in column v * 255 / maxval.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "maplib/pgm.h"
#include "maplib/pnm.h"
#include "maplib/ppm.h"

constexpr char usage[] = "[-white] [-black] [-max maxvalue] [-verbose] [pnmfile]";

namespace {

constexpr int chart_cols = 256;
constexpr int chart_rows = 200;

using Counts = std::int64_t[256];

// Leading signed decimal integer of text; 0 when it does not begin with one.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Column of a sample value: the value itself up to 255, else scaled down.
struct Column {
    unsigned maxval;
    int operator()(unsigned v) const { return maxval <= 255 ? static_cast<int>(v) : static_cast<int>(v * 255u / maxval); }
};

// Bar height in chart rows; 0 when there is no height to scale to.
int bar(std::int64_t count, std::int64_t height) {
    if (height <= 0) return 0;
    const double scale = static_cast<double>(chart_rows) / static_cast<double>(height);
    return std::clamp(static_cast<int>(scale * static_cast<double>(count)), 0, chart_rows);
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    bool no_white = false, no_black = false, verbose = false;
    std::int64_t height = -1;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-white", 2)) {
            no_white = true;
        } else if (pm_keymatch(argv[a], "-black", 2)) {
            no_black = true;
        } else if (pm_keymatch(argv[a], "-max", 2)) {
            if (++a >= argc) pm_usage(usage);
            const int v = leading_int(argv[a]);
            if (v <= 0) pm_error("Max. value (%d) must be positive", v);
            height = v;
        } else if (pm_keymatch(argv[a], "-verbose", 2)) {
            verbose = true;
        } else {
            pm_usage(usage);
        }
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    const int type = maplib::format_type(format);
    if (type == PBM_TYPE) pm_error("no histograms for PBM files");
    const bool color = type == PPM_TYPE;
    const Column column{maxval};

    // 64-bit counts: a stream may hold more samples than an int counts.
    Counts red{}, green{}, blue{};
    if (color) {
        maplib::Array<pixel> chart(chart_cols, chart_rows);
        for (int y = 0; y < chart_rows; ++y) std::fill(chart[y].begin(), chart[y].end(), pixel{0, 0, 0});
        if (verbose) pm_message("making histogram...");
        {
            maplib::Row<pixel> row(cols);
            for (int y = 0; y < rows; ++y) {
                ppm_readppmrow(in, row, cols, maxval, format);
                for (const pixel& p : row) {
                    ++red[column(p.r)];
                    ++green[column(p.g)];
                    ++blue[column(p.b)];
                }
            }
        }
        std::fclose(in);
        if (verbose) pm_message("finding max. slot height...");
        const int lo = no_black ? 1 : 0;
        const int hi = no_white ? 255 : 256;
        if (height < 0) {
            height = 0;
            for (int i = lo; i < hi; ++i) height = std::max({height, red[i], green[i], blue[i]});
        }
        for (Counts* c : {&red, &green, &blue})
            for (std::int64_t& n : *c) n = std::min(n, height);
        if (verbose) pm_message("Done: height = %lld", static_cast<long long>(height));
        for (int i = 0; i < chart_cols; ++i) {
            const int hr = bar(red[i], height), hg = bar(green[i], height), hb = bar(blue[i], height);
            for (int y = chart_rows - hr; y < chart_rows; ++y) chart[y][i].r = maxval;
            for (int y = chart_rows - hg; y < chart_rows; ++y) chart[y][i].g = maxval;
            for (int y = chart_rows - hb; y < chart_rows; ++y) chart[y][i].b = maxval;
        }
        ppm_writeppm(stdout, chart.rows(), chart_cols, chart_rows, maxval, 0);
    } else {
        maplib::Array<bit> chart(chart_cols, chart_rows);
        if (verbose) pm_message("making histogram...");
        {
            maplib::Row<gray> row(cols);
            for (int y = 0; y < rows; ++y) {
                pgm_readpgmrow(in, row, cols, maxval, format);
                for (const gray v : row) ++blue[column(v)];
            }
        }
        std::fclose(in);
        if (verbose) pm_message("finding max. slot height...");
        const int lo = no_black ? 1 : 0;
        const int hi = no_white ? 255 : 256;
        if (height < 0) {
            height = 0;
            for (int i = lo; i < hi; ++i) height = std::max(height, blue[i]);
        }
        for (std::int64_t& n : blue) n = std::min(n, height);
        if (verbose) pm_message("Done: height = %lld", static_cast<long long>(height));
        for (int i = 0; i < chart_cols; ++i) {
            const int h = bar(blue[i], height);
            for (int y = 0; y < chart_rows; ++y) chart[y][i] = y < chart_rows - h ? PBM_BLACK : PBM_WHITE;
        }
        pbm_writepbm(stdout, chart.rows(), chart_cols, chart_rows, 0);
    }
    return 0;
}
