// despeckle: flips every bit-map pixel that has fewer than a given number of
// neighbours of its own color among its eight neighbours.
// Rows above the first and below the last do not count at all, not even
// their outside corners; otherwise columns outside the image count as white.
// Decisions look only at the input, through a window of three rows.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "[-connect] [pbmfile]";

// Leading signed decimal, 0 when the text does not start with one.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    if (argc > 3) pm_usage(usage);
    int a = 1;
    int connect = 1;
    if (a < argc && argv[a][0] == '-') connect = leading_int(argv[a++] + 1);
    // Two names and no count: neither is taken, the map comes from standard input.
    FILE* in = argc - a == 1 ? pm_openr(argv[a]) : stdin;

    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    pbm_writepbminit(stdout, cols, rows, 0);
    // Rows without columns hold no data: the header says it all, and a header
    // that claims millions of them must not spin through them.
    if (cols == 0) {
        pm_close(in);
        return 0;
    }

    // Window rows carry a white column at each end: an outside column is white.
    const int padded = static_cast<int>(maplib::add_size(static_cast<std::size_t>(cols), 2));
    maplib::Row<bit> buffers[3] = {maplib::Row<bit>(padded), maplib::Row<bit>(padded), maplib::Row<bit>(padded)};
    maplib::Row<bit> outrow(cols);
    bit* above = nullptr;
    bit* current = nullptr;
    bit* below = nullptr;
    int next_buffer = 0;
    auto advance = [&](int r) {
        bit* old_above = above;
        above = current;
        current = below;
        below = old_above;
        if (r < rows) {
            if (!below) below = buffers[next_buffer++].data();
            below[0] = below[cols + 1] = PBM_WHITE;
            pbm_readpbmrow(in, below + 1, cols, format);
        } else {
            below = nullptr;
        }
    };

    advance(0);
    for (int r = 0; r < rows; ++r) {
        advance(r + 1);
        for (int c = 0; c < cols; ++c) {
            // Padded index c + 1 is column c.
            const bit v = current[c + 1];
            int count = (current[c] == v) + (current[c + 2] == v);
            for (const bit* line : {above, below}) {
                if (line) count += (line[c] == v) + (line[c + 1] == v) + (line[c + 2] == v);
            }
            outrow[c] = count < connect ? static_cast<bit>(v ^ 1) : v;
        }
        pbm_writepbmrow(stdout, outrow.data(), cols, 0);
    }
    pm_close(in);
    return 0;
}
