// convweights: writes a convolution kernel as a plain gray map, maxval 255.
// An element at distance d from the centre weighs 1 / (1 + weight * d); the
// weights are written halved against the largest and offset by half, so that
// 0 would be gray 127.5 and the largest weight 255, the form in which kernel
// images carry signed weights. Two passes over the kernel (largest weight,
// then the values) keep nothing in memory whatever its size.
#include <climits>
#include <cmath>
#include <cstdio>

#include "maplib/pgm.h"

namespace {

constexpr char usage[] = "[-weight f] width [height]";

struct Kernel {
    double weight, cx, cy;
    double at(int i, int j) const {
        const double d = std::sqrt((j - cx) * (j - cx) + (i - cy) * (i - cy));
        return 1.0 / (1.0 + weight * d);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    double weight = 6.0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-weight", 2)) {
            if (++a >= argc || std::sscanf(argv[a], "%lf", &weight) != 1) pm_usage(usage);
        } else {
            pm_usage(usage);
        }
    }
    if (a >= argc) pm_usage(usage);
    double xsize, ysize;
    if (std::sscanf(argv[a], "%lf", &xsize) != 1) pm_error("error reading input kernel x size, (%s)\n", argv[a]);
    ++a;
    if (argc - a == 1) {
        if (std::sscanf(argv[a], "%lf", &ysize) != 1)
            pm_error("error reading input kernel y size, (%s)\n", argv[a]);
    } else if (argc - a > 1) {
        pm_usage(usage);
    } else {
        ysize = xsize;
    }
    if (!(xsize > 1.0) || !(ysize > 1.0)) pm_usage(usage);  // NaN too
    // A negative weight can make 1 + weight * d zero or negative.
    if (!(weight >= 0.0) || !std::isfinite(weight)) pm_error("weight must be a number of 0 or more, not %g", weight);
    if (!(xsize + 0.999 < INT_MAX) || !(ysize + 0.999 < INT_MAX)) pm_error("kernel size too large");

    const int width = static_cast<int>(xsize + 0.999);
    const int height = static_cast<int>(ysize + 0.999);
    const Kernel kernel{weight, (xsize - 1) / 2, (ysize - 1) / 2};

    double maximum = 0;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            if (const double k = kernel.at(i, j); k > maximum) maximum = k;

    std::printf("P2\n%d %d\n%d\n", width, height, 255);
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j)
            std::printf(" %3d", static_cast<int>((kernel.at(i, j) / (2 * maximum) + 0.5) * 255));
        std::putchar('\n');
    }
    pm_close(stdout);
    return 0;
}
