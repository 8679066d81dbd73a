// lumboost: changes the saturation and value of a color map in the HSV model
// by percentages, optionally stretching the values first so that the darkest
// pixel becomes black and the brightest full value.
// All color arithmetic is integer: samples, saturation and value in
// thousandths (0 .. 1000), hue in thousandths of a degree (0 .. 359999).
// Stretching reads the input twice, the first pass only measuring the values,
// so it needs an input that can be rewound.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "maplib/ppm.h"

constexpr char usage[] = "[-saturation <+-s>] [-value <+-v>] [-normalize] [<ppmfile>]";

namespace {

struct Hsv {
    int h, s, v;
};

// The leading signed decimal integer of text, 0 when there is none. Cut to
// +-1000000: any percentage beyond that already saturates at 1000, and the
// cut keeps factor * 1000 inside int.
int leading_int(const char* text) {
    errno = 0;
    char* end;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    return static_cast<int>(std::clamp(v, -1000000L, 1000000L));
}

// A sample in thousandths, rounded up.
int scale(int x, int maxval) { return (1000 * x + maxval - 1) / maxval; }

// Scales up to thousandths, then converts.
Hsv to_hsv(const pixel& p, int maxval) {
    const int r = scale(p.r, maxval);
    const int g = scale(p.g, maxval);
    const int b = scale(p.b, maxval);
    const int v = std::max({r, g, b});
    const int m = std::min({r, g, b});
    const int s = v == 0 ? 0 : (v - m) * 1000 / v;
    int h = 0;
    if (s != 0) {
        const int d = v - m;
        const int rc = (v - r) * 1000 / d;
        const int gc = (v - g) * 1000 / d;
        const int bc = (v - b) * 1000 / d;
        // Later tests win where two samples share the largest value.
        if (r == v) h = bc - gc;
        if (g == v) h = 2000 + rc - bc;
        if (b == v) h = 4000 + gc - rc;
        h *= 60;
        if (h < 0) h += 360000;
    }
    return {h, s, v};
}

// Converts back and scales down (truncating) to maxval.
pixel to_pixel(Hsv c, int maxval) {
    int r, g, b;
    if (c.s == 0) {
        r = g = b = c.v;
    } else {
        int h = c.h == 360000 ? 0 : c.h;
        h /= 60;
        const int f = h % 1000;
        const int sector = h - f;
        const int p = (1000 - c.s) * c.v / 1000;
        const int q = (1000 - c.s * f / 1000) * c.v / 1000;
        const int t = (1000 - (1000 - f) * c.s / 1000) * c.v / 1000;
        switch (sector) {
            case 0: r = c.v, g = t, b = p; break;
            case 1000: r = q, g = c.v, b = p; break;
            case 2000: r = p, g = c.v, b = t; break;
            case 3000: r = p, g = q, b = c.v; break;
            case 4000: r = t, g = p, b = c.v; break;
            default: r = c.v, g = p, b = q; break;
        }
    }
    return {static_cast<pixval>(maxval * r / 1000), static_cast<pixval>(maxval * g / 1000),
            static_cast<pixval>(maxval * b / 1000)};
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    int saturation = 100;
    int value = 100;
    bool normalize = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-saturation", 2)) {
            if (++a == argc) pm_usage(usage);
            saturation = 100 + leading_int(argv[a]);
        } else if (pm_keymatch(argv[a], "-value", 2)) {
            if (++a == argc) pm_usage(usage);
            value = 100 + leading_int(argv[a]);
        } else if (pm_keymatch(argv[a], "-normalize", 2)) {
            normalize = true;
        } else {
            pm_usage(usage);
        }
    }
    saturation = std::max(saturation, 0);
    value = std::max(value, 0);
    // Arguments after the input are ignored.
    FILE* in = a < argc ? pm_openr(argv[a]) : stdin;

    int cols, rows, format;
    pixval maxval;
    int smallest = 1000, largest = 0;
    if (normalize) {
        // Refuse a pipe before anything is read or written: the second pass
        // could not happen.
        const long start = std::ftell(in);
        if (start < 0) pm_error("-normalize needs an input file that can be rewound, not a pipe");

        ppm_readppminit(in, &cols, &rows, &maxval, &format);
        {
            maplib::Row<pixel> row(cols);
            for (int y = 0; y < rows; ++y) {
                ppm_readppmrow(in, row, cols, maxval, format);
                for (const pixel& p : row) {
                    // Scaling keeps order, so the value is the largest sample scaled.
                    const int v = scale(std::max({p.r, p.g, p.b}), maxval);
                    smallest = std::min(smallest, v);
                    largest = std::max(largest, v);
                }
            }
        }
        pm_message("Min is %4d\tMax = %4d", smallest, largest);

        if (std::fseek(in, start, SEEK_SET) != 0) pm_error("-normalize cannot rewind the input");
        int cols2, rows2, format2;
        pixval maxval2;
        ppm_readppminit(in, &cols2, &rows2, &maxval2, &format2);
        if (cols2 != cols || rows2 != rows || maxval2 != maxval || format2 != format)
            pm_error("the input changed between the two passes of -normalize");
    } else {
        ppm_readppminit(in, &cols, &rows, &maxval, &format);
    }
    // All values equal: nothing to stretch, they stay as they are.
    const bool stretch = normalize && largest > smallest;

    auto adjust = [=](Hsv c) {
        // Clamped in case the file changed under us between the passes.
        if (stretch) c.v = std::clamp((c.v - smallest) * 1000 / (largest - smallest), 0, 1000);
        c.s = std::min(saturation * c.s / 100, 1000);
        c.v = std::min(value * c.v / 100, 1000);
        return c;
    };

    maplib::Row<pixel> row(cols);
    ppm_writeppminit(stdout, cols, rows, maxval, 0);
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in, row, cols, maxval, format);
        for (pixel& p : row) p = to_pixel(adjust(to_hsv(p, maxval)), maxval);
        ppm_writeppmrow(stdout, row, cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
