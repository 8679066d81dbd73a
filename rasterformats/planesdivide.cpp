// planesdivide: divides a color map into three YUV plane files (base.Y, .U, .V).
// Studio range (Y 16-235, chroma 128 +- 112), chroma averaged over each 2x2
// block; an odd last column or row is dropped. Y, U and V come from 16.16
// fixed-point weights of R, G and B at maxval 255 (other maxvals are rescaled
// first). The plane layout is the one planesjoin reads.
#include <cstdint>
#include <cstdio>
#include <string>

#include "maplib/ppm.h"

constexpr char usage[] = "basename [ppmfile]";

namespace {

// Division rounding toward minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

unsigned char luma_byte(const pixel& p) {
    const std::int64_t y = std::int64_t{19595} * p.r + std::int64_t{38469} * p.g + std::int64_t{7471} * p.b;
    return static_cast<unsigned char>((y * 219 / 255 + 16 * 65536) / 65536);
}

// Sum of the block's four values to the stored chroma byte.
unsigned char chroma_byte(std::int64_t sum) {
    const std::int64_t mean = floor_div(sum, 4);
    return static_cast<unsigned char>((floor_div(mean * 224 / 255, 65536) + 128) & 0xff);
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc != 2 && argc != 3) pm_usage(usage);
    FILE* in = argc == 3 ? pm_openr(argv[2]) : stdin;

    const std::string base = argv[1];
    const std::string names[3] = {base + ".U", base + ".V", base + ".Y"};
    FILE* files[3];
    for (int i = 0; i < 3; ++i) {
        files[i] = std::fopen(names[i].c_str(), "wb");
        if (!files[i]) {
            std::perror("error opening output files");
            return 1;
        }
    }
    FILE* ufile = files[0];
    FILE* vfile = files[1];
    FILE* yfile = files[2];

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    if (cols % 2) std::fprintf(stderr, "%s: Warning: odd columns count, exceed ignored\n", argv[0]);
    if (rows % 2) std::fprintf(stderr, "%s: Warning: odd rows count, exceed ignored\n", argv[0]);

    const int even_cols = cols & ~1;
    const auto ucols = static_cast<std::size_t>(even_cols);
    maplib::Row<pixel> upper(cols), lower(cols);
    maplib::Row<unsigned char> yupper(cols), ylower(cols), urow(cols / 2 + 1), vrow(cols / 2 + 1);

    // The weights assume maxval 255; other maxvals are rounded to it first.
    auto rescale = [maxval](pixel* row, std::size_t n) {
        if (maxval == 255) return;
        for (std::size_t x = 0; x < n; ++x) {
            pixval* s[3] = {&row[x].r, &row[x].g, &row[x].b};
            for (pixval* v : s) *v = static_cast<pixval>((std::uint32_t{*v} * 255 + maxval / 2) / maxval);
        }
    };

    for (int pair = 0; pair < rows / 2; ++pair) {
        ppm_readppmrow(in, upper, cols, maxval, format);
        ppm_readppmrow(in, lower, cols, maxval, format);
        rescale(upper, ucols);
        rescale(lower, ucols);
        for (std::size_t j = 0; j < ucols / 2; ++j) {
            std::int64_t usum = 0, vsum = 0;
            for (std::size_t k = 2 * j; k < 2 * j + 2; ++k) {
                for (const pixel* p : {&upper[k], &lower[k]}) {
                    const std::int64_t r = p->r, g = p->g, b = p->b;
                    usum += -11056 * r - 21712 * g + 32768 * b;
                    vsum += 32768 * r - 27440 * g - 5328 * b;
                }
                yupper[k] = luma_byte(upper[k]);
                ylower[k] = luma_byte(lower[k]);
            }
            urow[j] = chroma_byte(usum);
            vrow[j] = chroma_byte(vsum);
        }
        if (ucols) {
            std::fwrite(yupper, 1, ucols, yfile);
            std::fwrite(ylower, 1, ucols, yfile);
            std::fwrite(urow, 1, ucols / 2, ufile);
            std::fwrite(vrow, 1, ucols / 2, vfile);
        }
    }
    if (in != stdin) pm_close(in);
    for (int i = 0; i < 3; ++i) {
        const bool bad = std::ferror(files[i]) != 0;
        if (std::fclose(files[i]) != 0 || bad) pm_error("error writing %s", names[i].c_str());
    }
    return 0;
}
