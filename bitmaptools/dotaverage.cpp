// dotaverage: turns a bit map into a gray map; each sample is the share of
// white bits in a w x h window around the pixel, with maxval w * h.
// At the border the window is cut to the part inside the image and the share
// is taken over that part. Column counts of the window's rows slide down the
// image and their prefix sums give each window's count in constant time.
// Only the h + 1 rows the window needs are held; each output row goes out as
// soon as the window's last row is read.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "maplib/pgm.h"

namespace {

constexpr char usage[] = "<w> <h> [pbmfile]";

// Leading signed decimal, 0 when the text does not start with one.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    if (argc < 3 || argc > 4) pm_usage(usage);
    const int w = leading_int(argv[1]);
    const int h = leading_int(argv[2]);
    if (w < 1 || h < 1) pm_error("width and height must be > 0");
    // The area is the maxval, which a gray map keeps in 16 bits.
    if (static_cast<long long>(w) * h > PNM_OVERALLMAXVAL)
        pm_error("window of %d x %d pixels is larger than 65535 pixels", w, h);
    const auto maxval = static_cast<gray>(w * h);

    FILE* in = argc == 4 ? pm_openr(argv[3]) : stdin;
    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    if (cols < w || rows < h) pm_error("sample size greater than bitmap size");

    const int left = w / 2, right = w - left;
    const int up = h / 2, down = h - up;
    maplib::Row<gray> outrow(cols);
    pgm_writepgminit(stdout, cols, rows, maxval, 0);

    // Row n lives in slot n % (h + 1) until the window has passed it; slots
    // are allocated as rows arrive, so a short input never costs h rows.
    const int slots = h + 1;
    std::vector<maplib::Row<bit>> window;
    auto slot = [&](int n) { return window[static_cast<std::size_t>(n % slots)].data(); };
    // whites[x]: white bits of column x in the window's rows, at most h.
    std::vector<std::uint32_t> whites(static_cast<std::size_t>(cols), 0);
    std::vector<std::uint32_t> prefix(maplib::add_size(static_cast<std::size_t>(cols), 1), 0);
    auto read_row = [&](int n) {
        if (static_cast<int>(window.size()) < slots && n == static_cast<int>(window.size()))
            window.emplace_back(cols);
        bit* row = slot(n);
        pbm_readpbmrow(in, row, cols, format);
        for (int x = 0; x < cols; ++x) whites[static_cast<std::size_t>(x)] += row[x] == PBM_WHITE;
    };
    auto drop_row = [&](int n) {
        const bit* row = slot(n);
        for (int x = 0; x < cols; ++x) whites[static_cast<std::size_t>(x)] -= row[x] == PBM_WHITE;
    };
    for (int y = 0; y < down - 1 && y < rows; ++y) read_row(y);

    for (int y = 0; y < rows; ++y) {
        // The window covers rows y - up to y + down - 1.
        if (y + down - 1 < rows) read_row(y + down - 1);
        if (y - up - 1 >= 0) drop_row(y - up - 1);
        const int top = y - up < 0 ? 0 : y - up;
        const int bottom = y + down > rows ? rows : y + down;
        const int eh = bottom - top;
        for (int x = 0; x < cols; ++x) prefix[x + 1] = prefix[x] + whites[x];
        for (int x = 0; x < cols; ++x) {
            const int first = x - left < 0 ? 0 : x - left;
            const int last = x + right > cols ? cols : x + right;
            const int ew = last - first;
            const std::uint64_t count = prefix[last] - prefix[first];
            outrow[x] = static_cast<gray>(maxval * count / static_cast<std::uint64_t>(eh * ew));
        }
        pgm_writepgmrow(stdout, outrow.data(), cols, maxval, 0);
    }
    pm_close(in);
    return 0;
}
