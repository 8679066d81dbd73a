// palettemake: writes each distinct color of a color map once, as a palette.
// By default one row with a pixel per color, in the order the colors first
// appear; -sort orders them by red, then green, then blue; -square lays them
// out in a near-square block whose last row is filled up with black.
#include <algorithm>
#include <memory>
#include <vector>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[-sort] [-square] [ppmfile]";
constexpr int max_colors = 65536;

// Largest w with w * w <= n.
int floor_sqrt(int n) {
    int w = 0;
    while (static_cast<long long>(w + 1) * (w + 1) <= n) ++w;
    return w;
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    bool sort = false, square = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-sort", 3))
            sort = true;
        else if (pm_keymatch(argv[a], "-square", 3))
            square = true;
        else
            pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows;
    pixval maxval;
    maplib::Array<pixel> image(ppm_readppm(in, &cols, &rows, &maxval), cols, rows);
    pm_close(in);

    int ncolors;
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> hist(
        ppm_computecolorhist(image.rows(), cols, rows, max_colors, &ncolors));
    if (!hist) pm_error("too many colors - try doing a 'palettize %d'", max_colors);
    pm_message("%d colors found", ncolors);
    std::vector<pixel> colors(static_cast<std::size_t>(ncolors));
    for (int i = 0; i < ncolors; ++i) colors[static_cast<std::size_t>(i)] = hist.get()[i].color;
    hist.reset();

    if (sort) {
        pm_message("sorting colormap");
        std::sort(colors.begin(), colors.end(), [](const pixel& x, const pixel& y) {
            if (x.r != y.r) return x.r < y.r;
            if (x.g != y.g) return x.g < y.g;
            return x.b < y.b;
        });
    }

    if (!square) {
        ppm_writeppminit(stdout, ncolors, 1, maxval, 0);
        ppm_writeppmrow(stdout, colors.data(), ncolors, maxval, 0);
    } else {
        // No colors (an empty image) make an empty block.
        const int width = floor_sqrt(ncolors);
        const int full_rows = width ? ncolors / width : 0;
        const int left = width ? ncolors % width : 0;
        ppm_writeppminit(stdout, width, full_rows + (left ? 1 : 0), maxval, 0);
        for (int r = 0; r < full_rows; ++r)
            ppm_writeppmrow(stdout, colors.data() + static_cast<std::size_t>(r) * width, width, maxval, 0);
        if (left) {
            std::vector<pixel> last(static_cast<std::size_t>(width), pixel{0, 0, 0});
            std::copy(colors.end() - left, colors.end(), last.begin());
            ppm_writeppmrow(stdout, last.data(), width, maxval, 0);
        }
    }
    pm_close(stdout);
    return 0;
}
