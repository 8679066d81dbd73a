// blend: mixes two color maps of one size; each output sample lies the fade
// factor of the way from the first image's sample to the second's.
// The factor is a 16-bit fixed-point multiplier; the signed difference times
// the multiplier is shifted arithmetically, so fading down rounds down too and
// the result stays between the two samples.
#include <cstdint>
#include <cstdio>

#include "maplib/ppm.h"

constexpr char usage[] = "fadefactor ppmfile1 ppmfile2\n        fadefactor: 0.0 = only ppmfile1, 1.0 = only ppmfile2\n";

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);

    double factor;
    if (std::sscanf(argv[1], "%lf", &factor) != 1) pm_usage(usage);
    // Written so that "nan" fails too: it would make the multiplier undefined.
    if (!(factor >= 0.0 && factor <= 1.0)) pm_error("fade factor must be in the range from 0.0 to 1.0 ");
    if (argc != 4) pm_usage(usage);

    FILE* in1 = pm_openr(argv[2]);
    FILE* in2 = pm_openr(argv[3]);

    int cols1, rows1, format1, cols2, rows2, format2;
    pixval maxval1, maxval2;
    ppm_readppminit(in1, &cols1, &rows1, &maxval1, &format1);
    ppm_readppminit(in2, &cols2, &rows2, &maxval2, &format2);
    if (cols1 != cols2 || rows1 != rows2) pm_error("image sizes are different!");
    if (maxval1 != maxval2) pm_error("images have different maxvalues");
    if (format1 != format2) pm_error("images have different PxM types");
    const int cols = cols1, rows = rows1;
    const pixval maxval = maxval1;

    maplib::Row<pixel> row1(cols);
    maplib::Row<pixel> row2(cols);
    maplib::Row<pixel> outrow(cols);

    // 0 .. 65536. The difference times the multiplier needs more than 32 bits
    // (65535 * 65536), and its sign must survive the shift.
    const auto multiplier = static_cast<std::int64_t>(static_cast<std::int32_t>(factor * 65536.0));
    auto mix = [multiplier](pixval a, pixval b) {
        const std::int64_t diff = std::int64_t{b} - std::int64_t{a};
        return static_cast<pixval>(a + ((diff * multiplier) >> 16));
    };

    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in1, row1, cols, maxval, format1);
        ppm_readppmrow(in2, row2, cols, maxval, format2);
        for (int x = 0; x < cols; ++x) {
            outrow[x].r = mix(row1[x].r, row2[x].r);
            outrow[x].g = mix(row1[x].g, row2[x].g);
            outrow[x].b = mix(row1[x].b, row2[x].b);
        }
        ppm_writeppmrow(stdout, outrow, cols, maxval, 0);
    }
    pm_close(in1);
    pm_close(in2);
    return 0;
}
