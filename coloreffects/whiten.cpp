// whiten: fades a color map towards white by a factor from 0 to 1.
// The factor becomes a 16-bit fixed-point multiplier once; each sample moves
// that fraction of its distance to maxval, truncated, so it never passes maxval.
#include <cstdint>
#include <cstdio>

#include "maplib/ppm.h"

constexpr char usage[] = "flashfactor [ppmfile]\n        flashfactor: 0.0 = original picture, 1.0 = total whiteout\n";

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);

    double factor;
    if (std::sscanf(argv[1], "%lf", &factor) != 1) pm_usage(usage);
    // Written so that "nan" fails too: it would make the multiplier undefined.
    if (!(factor >= 0.0 && factor <= 1.0)) pm_error("flash factor must be in the range from 0.0 to 1.0 ");

    FILE* in = argc > 2 ? pm_openr(argv[2]) : stdin;
    if (argc > 3) pm_usage(usage);

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    maplib::Row<pixel> inrow(cols);
    maplib::Row<pixel> outrow(cols);

    // 0 .. 65536; 65536 stands for 1.0, and 65535 * 65536 still fits.
    const auto multiplier = static_cast<std::uint32_t>(static_cast<std::int32_t>(factor * 65536.0));
    const std::uint32_t top = maxval;
    auto fade = [multiplier, top](pixval s) {
        return static_cast<pixval>(s + (((top - s) * multiplier) >> 16));
    };

    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in, inrow, cols, maxval, format);
        for (int x = 0; x < cols; ++x) {
            outrow[x].r = fade(inrow[x].r);
            outrow[x].g = fade(inrow[x].g);
            outrow[x].b = fade(inrow[x].b);
        }
        ppm_writeppmrow(stdout, outrow, cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
