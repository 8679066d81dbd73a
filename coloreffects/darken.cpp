// darken: dims a color map by a factor from 0 to 1.
// The factor becomes a 16-bit fixed-point multiplier once; each sample is
// multiplied and shifted, so the result truncates and never exceeds the input.
#include <cstdio>

#include "maplib/ppm.h"

constexpr char usage[] = "dimfactor [ppmfile]\n        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);

    double factor;
    if (std::sscanf(argv[1], "%lf", &factor) != 1) pm_usage(usage);
    if (!(factor >= 0.0 && factor <= 1.0)) pm_error("dim factor must be in the range from 0.0 to 1.0 ");

    FILE* in = argc > 2 ? pm_openr(argv[2]) : stdin;
    if (argc > 3) pm_usage(usage);

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    maplib::Row<pixel> inrow(cols);
    maplib::Row<pixel> outrow(cols);

    // 0 .. 65536; 65536 stands for 1.0, and 65535 * 65536 still fits.
    const auto multiplier = static_cast<std::uint32_t>(static_cast<std::int32_t>(factor * 65536.0));

    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in, inrow, cols, maxval, format);
        for (int x = 0; x < cols; ++x) {
            outrow[x].r = static_cast<pixval>((inrow[x].r * multiplier) >> 16);
            outrow[x].g = static_cast<pixval>((inrow[x].g * multiplier) >> 16);
            outrow[x].b = static_cast<pixval>((inrow[x].b * multiplier) >> 16);
        }
        ppm_writeppmrow(stdout, outrow, cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
