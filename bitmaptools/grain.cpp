// grain: writes a gray map of white noise, maxval 65535.
// Every sample is one draw of the runtime's generator, seeded from the time in
// seconds, taken modulo 65535: two runs in the same second give the same map,
// and 65535 itself never occurs.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "maplib/pgm.h"

namespace {

constexpr char usage[] = "width height\n        width and height are picture dimensions in pixels\n";

// A "%d" conversion that refuses values an int cannot hold.
bool scan_int(const char* text, int* value) {
    long v;
    if (std::sscanf(text, "%ld", &v) != 1 || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);
    int width, height;
    if (!scan_int(argv[1], &width)) pm_usage(usage);
    if (argc < 3) pm_usage(usage);
    if (!scan_int(argv[2], &height)) pm_usage(usage);
    if (width < 1 || height < 1) pm_error("picture dimensions should be positive numbers");
    if (argc > 3) pm_usage(usage);

    maplib::Row<gray> row(width);
    pgm_writepgminit(stdout, width, height, 65535, 0);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = static_cast<gray>(std::rand() % 65535);
        pgm_writepgmrow(stdout, row.data(), width, 65535, 0);
    }
    return 0;
}
