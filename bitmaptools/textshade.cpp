// textshade: renders text as a gray map, maxval 127, one pixel per character
// cell, darker by the "ink" of the characters printed in it.
// A line beginning with "+" prints over the line before, as on a line
// printer, and its characters add their ink. Characters past the width are
// dropped and cells with more ink than white holds are black.
// A row is written as soon as its last overstrike is read, so one row of
// samples is held whatever the height.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "maplib/pgm.h"

namespace {

constexpr char usage[] = "[-d <val>] height width [asciifile]";

constexpr std::int8_t ink[128] = {
    0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,  33, 27,  127, 112, 37,  32,  10,  17,  17,  42,  43,  11,  19,  4,   16,
    48, 40, 50,  104, 57,  53,  57,  22,  56,  57,  20,  21,  17,  28,  17,  63,
    64, 73, 82,  24,  68,  60,  56,  56,  85,  40,  42,  112, 22,  127, 112, 20,
    96, 32, 98,  83,  26,  85,  54,  87,  80,  76,  90,  36,  16,  36,  94,  19,
    96, 97, 98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 42,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};

constexpr gray white = 127;

// A "%d" conversion that refuses values an int cannot hold.
bool scan_int(const char* text, int* value) {
    long v;
    if (std::sscanf(text, "%ld", &v) != 1 || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    if (argc < 3 || argc > 6) pm_usage(usage);
    int a = 1;
    int divisor = 1;
    if (argv[a][0] == '-') {
        if (std::strcmp(argv[a], "-d") != 0 || a + 1 >= argc || !scan_int(argv[a + 1], &divisor))
            pm_usage(usage);
        a += 2;
    }
    int height, width;
    if (a + 1 >= argc || !scan_int(argv[a], &height) || !scan_int(argv[a + 1], &width)) pm_usage(usage);
    a += 2;
    if (height < 1) pm_error("height is less than 1");
    if (width < 1) pm_error("width is less than 1");
    if (divisor < 1) pm_error("divisor must be 1 or more, not %d", divisor);
    if (argc - a > 1) pm_usage(usage);
    FILE* in = a < argc ? pm_openr(argv[a]) : stdin;

    // 64 bits: overstruck lines add up without bound.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(width), 0);
    maplib::Row<gray> row(width);
    pgm_writepgminit(stdout, width, height, white, 0);
    bool warned = false;
    bool ended = false;
    int lookahead = -1;  // a character read past a line end, not yet handled
    int r = 0, k = 0;
    auto finish_row = [&] {
        for (int x = 0; x < width; ++x) {
            const std::int64_t sample = white - sums[x] / divisor;
            row[x] = static_cast<gray>(sample < 0 ? 0 : sample);
            sums[x] = 0;
        }
        pgm_writepgmrow(stdout, row.data(), width, white, 0);
        k = 0;
        ++r;
    };
    while (r < height) {
        if (ended) {
            finish_row();
            continue;
        }
        int ch = lookahead >= 0 ? lookahead : std::getc(in);
        lookahead = -1;
        if (ch == EOF) {
            ended = true;
            finish_row();
        } else if (ch == '\n') {
            const int next = std::getc(in);
            if (next == '+') {
                k = 0;  // print over this row
            } else {
                finish_row();
                if (next == EOF)
                    ended = true;
                else
                    lookahead = next;
            }
        } else {
            if (ch > 127) {
                if (!warned) std::fputs("(Warning: non-ASCII char(s) in input)\n", stderr);
                warned = true;
                ch &= 0x7f;
            }
            if (k < width) sums[static_cast<std::size_t>(k)] += ink[ch];
            ++k;
        }
    }
    if (std::ferror(in)) pm_perror("error reading text");
    pm_close(in);
    return 0;
}
