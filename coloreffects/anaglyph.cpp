// anaglyph: combines a left and a right view into one color map for
// red/cyan glasses. Both views become gray; the right view is the red
// channel, the left view green and blue. Output column j shows
// left[j + half] and right[j + half - offset] (half = offset >> 1), each 0
// where it falls outside its row, so the left view moves left by half the
// offset and the right view right by the rest. The same rule serves negative
// offsets and offsets wider than the image.
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "maplib/ppm.h"

namespace {

// The leading signed decimal integer of text, 0 when there is none; values
// beyond int are cut to its range.
int leading_int(const char* text) {
    errno = 0;
    char* end;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

struct Weights {
    std::array<int, 256> r, g, b;
    Weights() {
        for (int i = 0; i < 256; ++i) {
            r[i] = i * 77;
            g[i] = i * 150;
            b[i] = i * 29;
        }
    }
};

// Up to maxval 255 the integer weights (they sum to 256), truncated; above
// it the same weights in floating point, rounded to nearest.
void to_gray(const maplib::Row<pixel>& in, maplib::Row<gray>& out, int cols, pixval maxval,
             const Weights& w) {
    if (maxval <= 255) {
        for (int x = 0; x < cols; ++x)
            out[x] = static_cast<gray>((w.r[in[x].r] + w.g[in[x].g] + w.b[in[x].b]) >> 8);
        return;
    }
    for (int x = 0; x < cols; ++x) {
        const double v = 0.299 * in[x].r + 0.587 * in[x].g + 0.114 * in[x].b + 0.5;
        out[x] = v >= maxval ? maxval : static_cast<gray>(v);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc > 4) pm_usage("leftppmfile rightppmfile [horizontal offset]");
    if (argc < 3) pm_usage("leftppmfile rightppmfile horizontal offset");

    FILE* left_in = pm_openr(argv[1]);
    FILE* right_in = pm_openr(argv[2]);
    const int offset = argc > 3 ? leading_int(argv[3]) : 30;
    const int half = offset >> 1;  // floor, also for negative offsets

    int cols, rows, format, rcols, rrows, rformat;
    pixval maxval, rmaxval;
    ppm_readppminit(left_in, &cols, &rows, &maxval, &format);
    ppm_readppminit(right_in, &rcols, &rrows, &rmaxval, &rformat);
    if (cols != rcols || rows != rrows || maxval != rmaxval || format != rformat)
        pm_error("Pictures are not of same size or format");

    maplib::Row<pixel> left(cols), right(cols), out(cols);
    maplib::Row<gray> left_gray(cols), right_gray(cols);
    const Weights weights;

    // Source columns as 64-bit values: offsets near the int limits must not overflow.
    const std::int64_t left_shift = half;
    const std::int64_t right_shift = std::int64_t{half} - offset;

    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(left_in, left, cols, maxval, format);
        ppm_readppmrow(right_in, right, cols, maxval, format);
        to_gray(left, left_gray, cols, maxval, weights);
        to_gray(right, right_gray, cols, maxval, weights);
        for (int j = 0; j < cols; ++j) {
            const std::int64_t lx = j + left_shift;
            const std::int64_t rx = j + right_shift;
            const gray l = lx >= 0 && lx < cols ? left_gray[static_cast<std::size_t>(lx)] : 0;
            const gray r = rx >= 0 && rx < cols ? right_gray[static_cast<std::size_t>(rx)] : 0;
            out[j] = {r, l, l};
        }
        ppm_writeppmrow(stdout, out, cols, maxval, 0);
    }
    pm_close(left_in);
    pm_close(right_in);
    pm_close(stdout);
    return 0;
}
