// border: pads an any-map with black or white borders on any of its sides.
// The output keeps the input's maxval and format. One padded work row is
// reused for every input row, its side borders filled once; a second row of
// pad elements serves the top and bottom borders.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "maplib/pnm.h"

constexpr char usage[] = "[-white|-black] [-l#] [-r#] [-t#] [-b#] [pnmfile]";

namespace {

// Leading signed decimal integer of text; 0 when it does not begin with one.
// Values beyond an int are held at its limits.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A side plus the image must still fit the int widths and heights of a map.
int padded(int size, int before, int after, const char* what) {
    const long long total = static_cast<long long>(size) + before + after;
    if (total > INT_MAX) pm_error("border too large: the %s would be %lld", what, total);
    return static_cast<int>(total);
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    bool white = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const char* arg = argv[a];
        if (std::strcmp(arg, "-black") == 0) {
            white = false;
            continue;
        }
        if (std::strcmp(arg, "-white") == 0) {
            white = true;
            continue;
        }
        const int value = arg[1] ? leading_int(arg + 2) : 0;
        switch (arg[1]) {
            case 'l':
                left = value;
                if (left < 0) pm_error("left border too small");
                break;
            case 'r':
                right = value;
                if (right < 0) pm_error("right border too small");
                break;
            case 't':
                top = value;
                if (top < 0) pm_error("top border too small");
                break;
            case 'b':
                bottom = value;
                if (bottom < 0) pm_error("bottom border too small");
                break;
            default: pm_usage(usage);
        }
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    const xel pad = white ? pnm_whitexel(maxval, format) : pnm_blackxel(maxval, format);
    if (cols == 0 || rows == 0) {
        pm_message("empty bitmap");
        left = right = top = bottom = 0;
    }
    const int out_cols = padded(cols, left, right, "width");
    const int out_rows = padded(rows, top, bottom, "height");

    // The width comes from the header: nothing of that size is filled before
    // the first row has arrived, so a header promising more than the stream
    // holds ends with a message, not with memory spent on pad elements.
    // Between the side pads the work row only ever holds input.
    maplib::Row<xel> border_row(out_cols);
    maplib::Row<xel> work(out_cols);
    std::fill_n(work.data(), left, pad);
    std::fill_n(work.data() + left + cols, right, pad);
    if (rows > 0) pnm_readpnmrow(in, work.data() + left, cols, maxval, format);
    if (top > 0 || bottom > 0) std::fill_n(border_row.data(), out_cols, pad);

    pnm_writepnminit(stdout, out_cols, out_rows, maxval, format, 0);
    for (int y = 0; y < top; ++y) pnm_writepnmrow(stdout, border_row, out_cols, maxval, format, 0);
    for (int y = 0; y < rows; ++y) {
        if (y > 0) pnm_readpnmrow(in, work.data() + left, cols, maxval, format);
        pnm_writepnmrow(stdout, work, out_cols, maxval, format, 0);
    }
    for (int y = 0; y < bottom; ++y) pnm_writepnmrow(stdout, border_row, out_cols, maxval, format, 0);
    pm_close(in);
    return 0;
}
