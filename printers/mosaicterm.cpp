// mosaicterm: shows a bit map on an AT&T 4425 terminal in mosaic graphics.
// A character cell holds 2 x 3 pixels; a lit (white) pixel sets its dot's
// bit in the character, 32 plus the bits. The screen is 132 x 23 cells, so
// only the top-left 264 x 69 pixels show.
#include <cstdio>
#include <cstring>
#include <vector>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "[pbmfile]";
constexpr int screen_cols = 132;
constexpr int screen_lines = 23;
// Bit of a pixel by its column (0, 1) and row (0, 1, 2) within the cell.
constexpr unsigned char dot[2][3] = {{1, 4, 16}, {2, 8, 64}};

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    if (argc > 1 && argv[1][0] == '-' && argv[1][1]) pm_usage(usage);
    if (argc > 2) pm_usage(usage);
    FILE* in = argc == 2 && std::strcmp(argv[1], "-") != 0 ? pm_openr(argv[1]) : stdin;

    std::vector<unsigned char> screen(screen_cols * screen_lines, ' ');
    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    // Only the visible rows are kept; the rest are still read, so that a
    // damaged file is reported as such.
    maplib::Row<bit> row(cols);
    const int shown_cols = cols < 2 * screen_cols ? cols : 2 * screen_cols;
    for (int y = 0; y < rows; ++y) {
        pbm_readpbmrow(in, row, cols, format);
        if (y >= 3 * screen_lines) continue;
        unsigned char* line = &screen[static_cast<std::size_t>(y / 3 * screen_cols)];
        for (int x = 0; x < shown_cols; ++x)
            if (row[x] == PBM_WHITE) line[x / 2] = static_cast<unsigned char>(line[x / 2] | dot[x % 2][y % 3]);
    }
    pm_close(in);

    std::fputs("\033[H\033[J\033[?3h\033)}\016", stdout);
    for (int l = 0; l < screen_lines; ++l) {
        const unsigned char* line = &screen[static_cast<std::size_t>(l * screen_cols)];
        int end = screen_cols;
        while (end > 0 && line[end - 1] == ' ') --end;
        std::fwrite(line, 1, static_cast<std::size_t>(end), stdout);
        std::fputc('\n', stdout);
    }
    std::fputs("\033(B\017", stdout);
    pm_close(stdout);
    return 0;
}
