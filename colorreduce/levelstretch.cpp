// levelstretch: stretches the contrast of a color map between a black and a
// white level.
// Samples at or below black become 0, at or above white maxval, and those
// between spread linearly. A level not given as a value is found from the
// luminosity histogram: by default the darkest 2 and the brightest 1 percent
// of the pixels are pushed out. With both levels given the image streams.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[-bpercent N | -bvalue N] [-wpercent N | -wvalue N] [ppmfile]";

// Luminosity weights add up to 256; the sum shifted right by 8 never exceeds
// maxval, so the histogram needs maxval + 1 entries.
constexpr int red_weight = 77;
constexpr int green_weight = 150;
constexpr int blue_weight = 29;

// table[i] for i = 0 .. maxval; white wins where both rules apply.
std::vector<pixval> level_table(pixval maxval, std::int64_t black, std::int64_t white) {
    std::vector<pixval> table(static_cast<std::size_t>(maxval) + 1);
    for (std::int64_t i = 0; i <= maxval; ++i) {
        std::int64_t v;
        if (i >= white)
            v = maxval;
        else if (i <= black)
            v = 0;
        else
            v = (i - black) * maxval / (white - black);
        table[static_cast<std::size_t>(i)] = static_cast<pixval>(v);
    }
    return table;
}

void map_row(pixel* row, int cols, const std::vector<pixval>& table) {
    for (int x = 0; x < cols; ++x) {
        row[x] = {table[row[x].r], table[row[x].g], table[row[x].b]};
    }
}

// The percentage is single precision and so is its product with the pixel
// count; the threshold is that over 100, truncated.
std::int64_t percent_threshold(float percent, std::int64_t pixels) {
    const float part = percent * static_cast<float>(pixels);
    return static_cast<std::int64_t>(part / 100.0);
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    int black = 0, white = 0;
    float bpercent = 2.0f, wpercent = 1.0f;
    bool bpercent_given = false, bvalue_given = false;
    bool wpercent_given = false, wvalue_given = false;

    // An option needs its value after it, so the last argument is never one.
    int a = 1;
    for (; argc - a >= 2 && argv[a][0] == '-'; a += 2) {
        const char* opt = argv[a];
        const char* value = argv[a + 1];
        if (pm_keymatch(opt, "-bpercent", 3)) {
            if (bvalue_given) pm_error("only one of -bpercent and -bvalue may be specified");
            if (std::sscanf(value, "%f", &bpercent) != 1) pm_usage(usage);
            if (!(bpercent >= 0.0f && bpercent <= 100.0f))  // NaN too
                pm_error("black percentage must between 0 and 100");
            bpercent_given = true;
        } else if (pm_keymatch(opt, "-bvalue", 3)) {
            if (bpercent_given) pm_error("only one of -bpercent and -bvalue may be specified");
            if (std::sscanf(value, "%d", &black) != 1) pm_usage(usage);
            if (black < 0) pm_error("black value must be >= 0");
            bvalue_given = true;
        } else if (pm_keymatch(opt, "-wpercent", 3)) {
            if (wvalue_given) pm_error("only one of -wpercent and -wvalue may be specified");
            if (std::sscanf(value, "%f", &wpercent) != 1) pm_usage(usage);
            if (!(wpercent >= 0.0f && wpercent <= 100.0f))  // NaN too
                pm_error("white percentage must between 0 and 100");
            wpercent_given = true;
        } else if (pm_keymatch(opt, "-wvalue", 3)) {
            if (wpercent_given) pm_error("only one of -wpercent and -wvalue may be specified");
            if (std::sscanf(value, "%d", &white) != 1) pm_usage(usage);
            if (white < 0) pm_error("white value must be >= 0");
            wvalue_given = true;
        } else {
            pm_usage(usage);
        }
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows;
    pixval maxval;
    if (bvalue_given && wvalue_given) {
        int format;
        ppm_readppminit(in, &cols, &rows, &maxval, &format);
        maplib::Row<pixel> row(cols);
        ppm_writeppminit(stdout, cols, rows, maxval, 0);
        const std::vector<pixval> table = level_table(maxval, black, white);
        for (int y = 0; y < rows; ++y) {
            ppm_readppmrow(in, row, cols, maxval, format);
            map_row(row, cols, table);
            ppm_writeppmrow(stdout, row, cols, maxval, 0);
        }
        pm_close(in);
        return 0;
    }

    pixel** pixels = ppm_readppm(in, &cols, &rows, &maxval);
    maplib::Array<pixel> image(pixels, cols, rows);
    pm_close(in);

    const std::size_t levels = static_cast<std::size_t>(maxval) + 1;
    std::vector<int> red_lum(levels), green_lum(levels), blue_lum(levels);
    for (std::size_t i = 0; i < levels; ++i) {
        red_lum[i] = static_cast<int>(i) * red_weight;
        green_lum[i] = static_cast<int>(i) * green_weight;
        blue_lum[i] = static_cast<int>(i) * blue_weight;
    }
    std::vector<std::int64_t> hist(levels, 0);
    for (int y = 0; y < rows; ++y) {
        for (const pixel& p : image[y]) ++hist[(red_lum[p.r] + green_lum[p.g] + blue_lum[p.b]) >> 8];
    }
    const std::int64_t npixels = static_cast<std::int64_t>(rows) * cols;

    if (!bvalue_given) {
        const std::int64_t threshold = percent_threshold(bpercent, npixels);
        std::int64_t sum = 0;
        black = static_cast<int>(maxval) + 1;
        for (int i = 0; i <= maxval; ++i) {
            sum += hist[static_cast<std::size_t>(i)];
            if (sum > threshold) {
                black = i;
                break;
            }
        }
    }
    if (!wvalue_given) {
        const std::int64_t threshold = percent_threshold(wpercent, npixels);
        std::int64_t sum = 0;
        white = -1;
        for (int i = maxval; i >= 0; --i) {
            sum += hist[static_cast<std::size_t>(i)];
            if (sum > threshold) {
                white = i;
                break;
            }
        }
    }

    pm_message("remapping %d..%d to %d..%d", black, white, 0, static_cast<int>(maxval));
    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    const std::vector<pixval> table = level_table(maxval, black, white);
    for (int y = 0; y < rows; ++y) {
        map_row(image[y].data(), cols, table);
        ppm_writeppmrow(stdout, image[y].data(), cols, maxval, 0);
    }
    return 0;
}
