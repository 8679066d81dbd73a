// recolor: replaces given colors of a color map by others. The command line
// holds (old, new) color pairs; a pixel equal to an old color takes the new
// color of the first such pair, and is not compared again, so replacements
// never chain.
#include <array>
#include <cstdio>

#include "maplib/ppm.h"

constexpr char usage[] = "<oldcolor> <newcolor> [...] [ppmfile]";
constexpr int max_pairs = 256;

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);

    // The texts are kept until the input's maxval is known.
    std::array<const char*, max_pairs> old_text{}, new_text{};
    int pairs = 0;
    int a = 1;
    for (; argc - a >= 2 && pairs < max_pairs; a += 2, ++pairs) {
        old_text[pairs] = argv[a];
        new_text[pairs] = argv[a + 1];
    }
    // One argument left names the input; more can only follow the last pair
    // that fits, and are ignored.
    FILE* in = argc - a == 1 ? pm_openr(argv[a]) : stdin;

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);

    std::array<pixel, max_pairs> old_color{}, new_color{};
    for (int i = 0; i < pairs; ++i) {
        old_color[i] = ppm_parsecolor(old_text[i], maxval);
        new_color[i] = ppm_parsecolor(new_text[i], maxval);
    }

    maplib::Row<pixel> row(cols);
    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in, row, cols, maxval, format);
        for (pixel& p : row) {
            for (int i = 0; i < pairs; ++i) {
                if (p == old_color[i]) {
                    p = new_color[i];
                    break;
                }
            }
        }
        ppm_writeppmrow(stdout, row, cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
