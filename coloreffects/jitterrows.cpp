// jitterrows: shifts every row of a color map left or right by its own random
// amount, up to a maximum. Rows stream through one at a time; the positions a
// shift uncovers repeat the row's outermost pixel on that side.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "maplib/ppm.h"

constexpr char usage[] = "shift [ppmfile]\n        shift: maximum number of pixels to shift a line by\n";

namespace {

// sscanf "%d", but an out-of-range number is cut to int instead of being
// undefined. False when text does not begin with a number.
bool scan_int(const char* text, int* value) {
    errno = 0;
    char* end;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);

    int shift;
    if (!scan_int(argv[1], &shift)) pm_usage(usage);
    if (shift < 0) pm_error("shift factor must be 0 or more");

    FILE* in = argc > 2 ? pm_openr(argv[2]) : stdin;
    if (argc > 3) pm_usage(usage);

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    if (shift > cols) {
        shift = cols;
        pm_message("shift amount is larger than picture width - reset to %d", cols);
    }
    maplib::Row<pixel> src(cols);
    maplib::Row<pixel> dst(cols);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    // 64-bit: shift + 1 must not overflow for a width near INT_MAX.
    const std::int64_t span = std::int64_t{shift} + 1;
    for (int y = 0; y < rows; ++y) {
        // |s| is at most (shift + 1) / 2, which is below cols whenever cols > 0.
        const int s = shift == 0 ? 0 : static_cast<int>(std::rand() % span - span / 2);
        ppm_readppmrow(in, src, cols, maxval, format);
        if (s < 0) {
            const int n = -s;
            int x = 0;
            for (; x + n < cols; ++x) dst[x] = src[x + n];
            for (; x < cols; ++x) dst[x] = src[cols - 1];
        } else {
            int x = 0;
            for (; x < s && x < cols; ++x) dst[x] = src[0];
            for (; x < cols; ++x) dst[x] = src[x - s];
        }
        ppm_writeppmrow(stdout, dst, cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
