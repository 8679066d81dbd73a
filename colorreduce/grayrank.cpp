// grayrank: turns a color map of few colors into a gray map of color ranks.
// The colors are sorted by intensity (default) or by how often they occur and
// numbered from 0; each pixel becomes its color's number, and the output
// maxval is the number of colors less one, so the ranks are the gray levels.
#include <algorithm>
#include <memory>
#include <vector>

#include "maplib/pgm.h"
#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[-frequency|-intensity] [ppmfile]";
constexpr int max_colors = 255;

struct ColorRecord {
    pixel color;
    gray level;  // the intensity, then the rank
    int count;
    long exact;  // 1000 times the intensity, to order colors whose level ties
};

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    bool by_frequency = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-frequency", 2))
            by_frequency = true;
        else if (pm_keymatch(argv[a], "-intensity", 2))
            by_frequency = false;
        else
            pm_usage(usage);
    }
    // Arguments after the file are ignored.
    FILE* in = a < argc ? pm_openr(argv[a]) : stdin;

    int cols, rows;
    pixval maxval;
    maplib::Array<pixel> image(ppm_readppm(in, &cols, &rows, &maxval), cols, rows);
    pm_close(in);

    int ncolors;
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> hist(
        ppm_computecolorhist(image.rows(), cols, rows, max_colors, &ncolors));
    if (!hist) pm_error("Too many colors - Try reducing with palettize");

    std::vector<ColorRecord> records;
    records.reserve(static_cast<std::size_t>(ncolors));
    for (int i = 0; i < ncolors; ++i) {
        const colorhist_item& h = hist.get()[i];
        const double intensity = 0.299 * h.color.r + 0.587 * h.color.g + 0.114 * h.color.b;
        const long exact = 299L * h.color.r + 587L * h.color.g + 114L * h.color.b;
        records.push_back({h.color, static_cast<gray>(intensity), h.value, exact});
    }
    hist.reset();

    // The truncated intensity can tie a brighter gray (254 * 0.299 + ... comes
    // out just below 254) with a darker one; the exact sum breaks such ties.
    // Other ties keep the order in which the colors first appear.
    if (by_frequency) {
        std::stable_sort(records.begin(), records.end(),
                         [](const ColorRecord& x, const ColorRecord& y) { return x.count < y.count; });
    } else {
        std::stable_sort(records.begin(), records.end(), [](const ColorRecord& x, const ColorRecord& y) {
            return x.level != y.level ? x.level < y.level : x.exact < y.exact;
        });
    }
    for (std::size_t i = 0; i < records.size(); ++i) records[i].level = static_cast<gray>(i);

    // A gray map needs maxval 1 or more: one color (or none) is written as 0s
    // under maxval 1.
    const gray outmax = static_cast<gray>(ncolors > 1 ? ncolors - 1 : 1);
    maplib::Row<gray> out(cols);
    pgm_writepgminit(stdout, cols, rows, outmax, 0);
    std::size_t last = 0;  // runs of one color skip the search
    for (int y = 0; y < rows; ++y) {
        std::span<const pixel> row = image[y];
        for (int x = 0; x < cols; ++x) {
            const pixel& p = row[static_cast<std::size_t>(x)];
            if (!(records[last].color == p)) {
                last = 0;
                while (last < records.size() && !(records[last].color == p)) ++last;
                if (last == records.size()) pm_error("This should never happen - contact the maintainer");
            }
            out[static_cast<std::size_t>(x)] = records[last].level;
        }
        pgm_writepgmrow(stdout, out, cols, outmax, 0);
    }
    pm_close(stdout);
    return 0;
}
