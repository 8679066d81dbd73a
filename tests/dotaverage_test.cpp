/*
 * Runs the dotaverage tool through the harness and checks its PGM output, exit status and error
 * text. Each output pixel is the number of white pixels in a w by h window around it, scaled to
 * maxval w*h over the part of the window inside the map. A table of fixed cases covers sizes,
 * arguments and errors. Random maps are compared with average, a slow local reference. Further
 * tests cover the largest maxval with a named file, every truncated prefix of an input, and peak
 * memory on very tall maps.
 */
#include <random>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Expected stderr texts, compared whole unless a case gives a prefix ending in "*".
const std::string usage = "usage: dotaverage <w> <h> [pbmfile]\n";
const std::string bad_size = "dotaverage: width and height must be > 0\n";
const std::string too_big = "dotaverage: sample size greater than bitmap size\n";

// A message ending in "*" is the library's own: only the prefix is fixed.
void expect_err(const std::string& got, const std::string& want, const char* what) {
    // An empty want is compared exactly; if got is shorter than the prefix, substr returns all of
    // got and the check fails instead of throwing.
    if (!want.empty() && want.back() == '*')
        EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << what;
    else
        EXPECT_EQ(got, want) << what;
}

// One table row: a label for failure output, the arguments given to run_tool, standard input,
// expected stdout, expected stderr (or a "*" prefix) and exit status.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Reference: every window counted bit by bit over the part inside the map.
std::vector<int> average(int cols, int rows, const std::vector<int>& bits, int w, int h) {
    // The window spans columns x-left to x+right-1 and rows y-up to y+down-1, so an even side
    // reaches one further left or up: w = 4 gives columns x-2 to x+1.
    const int left = w / 2, right = w - left, up = h / 2, down = h - up;
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            long count = 0, area = 0;
            for (int yy = y - up; yy < y + down; ++yy)
                for (int xx = x - left; xx < x + right; ++xx) {
                    // Pixels off the map count toward neither count nor area, so a cut window is
                    // averaged over the part that exists.
                    if (yy < 0 || yy >= rows || xx < 0 || xx >= cols) continue;
                    ++area;
                    // In PBM a 0 bit is white, so count is the number of white pixels.
                    count += bits[static_cast<std::size_t>(yy * cols + xx)] == 0;
                }
            // area is at least 1 because right and down are at least 1, so the window always holds
            // (x,y); w*h is formed in long before the multiply, and the division truncates. From
            // the 2 by 2 case, pixel (1,0) sees bits 0 and 1: 4*1/2 = 2.
            out.push_back(static_cast<int>(static_cast<long>(w) * h * count / area));
        }
    return out;
}

TEST(Dotaverage, Cases) {
    // 3 by 2 map, rows 0 1 0 and 1 1 0 (1 is black), shared by most cases.
    const std::string map = pbm(3, 2, {0, 1, 0, 1, 1, 0});
    // In the 3 by 1 case left is 1 and right is 2, so x = 3 sees columns 2 and 3, one white of
    // two, and 3*1/2 truncates to 1.
    const Case cases[] = {
        {"1 by 1: white 1, black 0", {"1", "1"}, map, pgm(3, 2, 1, {1, 0, 1, 0, 0, 1}), "", 0},
        {"3 by 3 over white: 9 everywhere", {"3", "3"}, pbm(4, 4, std::vector<int>(16, 0)),
         pgm(4, 4, 9, std::vector<int>(16, 9)), "", 0},
        // Windows reach one column left and one row up; cut at the border.
        {"2 by 2 cut windows", {"2", "2"}, map, pgm(3, 2, 4, {4, 2, 2, 2, 1, 2}), "", 0},
        {"3 by 1 window", {"3", "1"}, pbm(4, 1, {0, 0, 1, 0}), pgm(4, 1, 3, {3, 2, 2, 1}), "", 0},
        {"window as large as the map, still cut", {"3", "2"}, map, pgm(3, 2, 6, {3, 4, 3, 1, 3, 3}), "", 0},
        {"trailing letters ignored", {"1x", "1y"}, map, pgm(3, 2, 1, {1, 0, 1, 0, 0, 1}), "", 0},
        {"lone - is standard input", {"1", "1", "-"}, pbm(1, 1, {1}), pgm(1, 1, 1, {0}), "", 0},
        {"plain input", {"1", "1"}, pbm(1, 1, {0}, true), pgm(1, 1, 1, {1}), "", 0},
        {"width 0", {"0", "1"}, map, "", bad_size, 1},
        {"width not a number", {"w", "1"}, map, "", bad_size, 1},
        {"negative height", {"1", "-1"}, map, "", bad_size, 1},
        {"window wider than the map", {"4", "1"}, map, "", too_big, 1},
        {"window taller than the map", {"1", "3"}, map, "", too_big, 1},
        {"window area above 65535", {"256", "256"}, map, "",
         "dotaverage: window of 256 x 256 pixels is larger than 65535 pixels\n", 1},
        {"huge window area does not overflow", {"2000000000", "2000000000"}, map, "",
         "dotaverage: window of 2000000000 x 2000000000 pixels is larger than 65535 pixels\n", 1},
        {"one argument", {"1"}, map, "", usage, 1},
        {"four arguments", {"1", "1", "-", "x"}, map, "", usage, 1},
        {"missing file", {"1", "1", "/nonexistent/a"}, "", "", "dotaverage: /nonexistent/a: No such file or directory\n", 1},
        {"gray map refused", {"1", "1"}, pgm(1, 1, 1, {0}), "", "dotaverage: *", 1},
    };
    for (const Case& c : cases) {
        // EXPECT does not stop the loop, so a failing case still lets every later case run and
        // report.
        const Result r = run_tool("dotaverage", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

TEST(Dotaverage, RandomMapsMatchWindowCounts) {
    // A fixed seed makes the map, and any failure, reproducible.
    std::mt19937 gen(5);
    const int cols = 21, rows = 16;
    std::vector<int> bits(static_cast<std::size_t>(cols * rows));
    // About one pixel in three is black.
    for (int& b : bits) b = static_cast<int>(gen() % 3 == 0);
    const std::string map = pbm(cols, rows, bits);
    // The sizes mix odd and even sides, and include the full 21 by 16 map and a 20 by 1 strip, so
    // windows are cut on every border.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 4}, {5, 2}, {7, 9}, {21, 16}, {20, 1}}) {
        const Result r = run_tool("dotaverage", {std::to_string(w), std::to_string(h)}, map);
        // A failed run stops here and prints its stderr instead of a long output mismatch.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, pgm(cols, rows, w * h, average(cols, rows, bits, w, h))) << w << " x " << h;
    }
}

TEST(Dotaverage, LargestMaxvalAndNamedFile) {
    TempDir dir;
    // 65535 x 1: one row, every window all white except near the black pixel.
    std::vector<int> bits(65535, 0);
    // Column 0 holds the only black pixel.
    bits[0] = 1;
    const std::string path = dir.write("wide.pbm", pbm(65535, 1, bits));
    // A 65535 by 1 window gives maxval 65535, the largest that passes the area check, and the map
    // is read from a named path, not from standard input.
    const Result r = run_tool("dotaverage", {"65535", "1", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const Map m = parse_map(r.out);
    ASSERT_EQ(m.maxval, 65535);
    ASSERT_EQ(m.cols, 65535);
    // Column x sees columns 0 .. x + 32767: x + 32767 whites of x + 32768.
    for (int x : {0, 1, 1000, 32767, 65534}) {
        // left = 32767 and right = 32768, clipped to the map: x = 0 sees 32768 columns, and x =
        // 65534 sees columns 32767 to 65534, also 32768.
        const long seen = std::min(x + 32768L, 65535L) - std::max(x - 32767L, 0L);
        const long whites = seen - (x <= 32767 ? 1 : 0);
        // For x = 0, 65535*32767/32768 truncates to 65533; x = 65534 sees no black pixel and gets
        // 65535.
        EXPECT_EQ(m.samples[static_cast<std::size_t>(x)], 65535L * whites / seen) << x;
    }
}

TEST(Dotaverage, PrefixesEndCleanly) {
    const std::string whole = pbm(10, 3, std::vector<int>(30, 1));
    // Every prefix from empty up to one byte short must end with status 1 and not through a
    // signal; the whole file is never run.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Result r = run_tool("dotaverage", {"1", "1"}, whole.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

TEST(Dotaverage, KeepsTheWindowRowsOnly) {
    TempDir dir;
    // 50 million rows promised, two bytes given.
    const std::string promised = dir.write("promised.pbm", "P4\n1 50000000\n\x80\x00");
    const PeakRun p = peak_through_pipe("dotaverage", {"1", "3"}, promised);
    EXPECT_EQ(p.status, 1);
    // A positive peak is required before the upper bound is taken as meaningful.
    ASSERT_GT(p.kb, 0);
    EXPECT_LT(p.kb, 100 * 1024);

    // 2000 x 20000 holds 40 MB as one byte a pixel; a window of 8 rows is small.
    std::string tall = "P4\n2000 20000\n";
    // 250 bytes make one 2000-pixel raw row; every third row is all white and the others repeat
    // one byte.
    for (int y = 0; y < 20000; ++y) tall += std::string(250, y % 3 ? '\x5a' : '\x00');
    const std::string tall_path = dir.write("tall.pbm", tall);
    // Same width with only 10 rows, so the gap between the two peaks is what the extra height
    // costs.
    const std::string short_path = dir.write("short.pbm", "P4\n2000 10\n" + std::string(2500, '\x5a'));
    const PeakRun tall_peak = peak_through_pipe("dotaverage", {"5", "7"}, tall_path);
    const PeakRun short_peak = peak_through_pipe("dotaverage", {"5", "7"}, short_path);
    ASSERT_EQ(tall_peak.status, 0);
    ASSERT_EQ(short_peak.status, 0);
    EXPECT_LT(tall_peak.kb - short_peak.kb, 4 * 1024) << "grows with the height";
    // Sanitizers add shadow memory, so the absolute bound is checked only in plain builds, while
    // the difference above is checked in both.
    if (!sanitized_build) {
        EXPECT_LT(tall_peak.kb, 16 * 1024);
    }
}

}  // namespace
