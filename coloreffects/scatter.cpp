// scatter: gives a color map a frosted-glass look by exchanging every pixel
// with one at a random offset of at most amount in each direction.
// The whole picture is held: exchanges read from the unchanged input and
// write into a second image, so the output holds only input colors; later
// exchanges may overwrite earlier ones, and every position is written at
// least once, on its own visit.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "maplib/ppm.h"

constexpr char usage[] = "amount [ppmfile]\n        amount: # of pixels to displace a pixel by at most\n";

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

    int amount;
    if (!scan_int(argv[1], &amount)) pm_usage(usage);
    if (amount < 0) pm_error("amount should be a positive number");

    FILE* in = argc > 2 ? pm_openr(argv[2]) : stdin;
    if (argc > 3) pm_usage(usage);

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    if (cols == 0 || rows == 0) {
        // No pixels, nothing to exchange; a row table for a long empty
        // picture would be large for nothing.
        ppm_writeppminit(stdout, cols, rows, maxval, 0);
        pm_close(in);
        return 0;
    }
    // Input rows are allocated as they arrive, so memory follows what the
    // input holds rather than what its header promises; the output image is
    // made once the whole input is in.
    std::vector<maplib::Row<pixel>> image;
    for (int y = 0; y < rows; ++y) {
        image.emplace_back(cols);
        ppm_readppmrow(in, image.back(), cols, maxval, format);
    }
    maplib::Array<pixel> out(cols, rows);
    for (int y = 0; y < rows; ++y) std::fill(out[y].begin(), out[y].end(), pixel{});

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 64-bit: amount + 1 and the targets must not overflow for amount near INT_MAX.
    const std::int64_t span = std::int64_t{amount} + 1;
    const std::int64_t low = span / 2;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const std::int64_t dx = std::rand() % span - low;
            const std::int64_t dy = std::rand() % span - low;
            const std::int64_t tx = x + dx;
            const std::int64_t ty = y + dy;
            if (tx >= 0 && tx < cols && ty >= 0 && ty < rows) {
                const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
                out[iy][static_cast<std::size_t>(ix)] = image[y][static_cast<std::size_t>(x)];
                out[y][static_cast<std::size_t>(x)] = image[iy][static_cast<std::size_t>(ix)];
            } else {
                out[y][static_cast<std::size_t>(x)] = image[y][static_cast<std::size_t>(x)];
            }
        }
    }

    ppm_writeppm(stdout, out.rows(), cols, rows, maxval, 0);
    pm_close(in);
    return 0;
}
