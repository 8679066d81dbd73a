/*
 * Runs palettemake, which writes each distinct color of a color or gray image once, and checks the
 * palette image and the count it reports on standard error. Colors keep the order of their first
 * appearance unless -sort orders them by red, then green, then blue. Without -square they form one
 * row; with it they form a near-square padded with black. ColorLimit sets the largest count
 * accepted, and CommandLine covers options, file names and truncated input.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: palettemake [-sort] [-square] [ppmfile]\n";

// n distinct colors (i, 2i, 3i), one pixel each.
std::vector<int> distinct(int n) {
    std::vector<int> s;
    // In these tests n is at most 16, so 3 * i stays within maxval 255.
    for (int i = 0; i < n; ++i) s.insert(s.end(), {i, 2 * i, 3 * i});
    return s;
}

// Always on standard error, even for an empty image where n is 0.
std::string found(int n) { return "palettemake: " + std::to_string(n) + " colors found\n"; }

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Each case runs as its own process and is compared on status, standard output and standard error.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result r = run_tool("palettemake", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Palettemake, Layouts) {
    std::vector<int> ten = distinct(10);
    std::vector<int> ten_square = ten;
    // 10 colors fill 3 x 4 = 12 places, so two zero triples follow them.
    ten_square.resize(12 * 3, 0);  // two black fillers
    // Repeats keep the order in which colors first appear.
    const std::string repeats = ppm(3, 2, 255, {9, 9, 9, 1, 2, 3, 9, 9, 9, 0, 0, 0, 1, 2, 3, 9, 9, 9});
    // In every -square case the width is the whole part of the square root of the count and the
    // height is the count divided by it, rounded up: 10 gives 3 x 4, 5 gives 2 x 3, 2 gives 1 x 2.
    // Gray input comes out as color with equal channels, the input maxval is kept, and an empty
    // image gives 0 x 1 as a row but 0 x 0 as a square.
    run_cases({
        {"one color", {}, ppm(2, 2, 255, {5, 6, 7, 5, 6, 7, 5, 6, 7, 5, 6, 7}), ppm(1, 1, 255, {5, 6, 7}), found(1), 0},
        {"one color, square", {"-square"}, ppm(2, 1, 255, {5, 6, 7, 5, 6, 7}), ppm(1, 1, 255, {5, 6, 7}), found(1), 0},
        {"first appearance order", {}, repeats, ppm(3, 1, 255, {9, 9, 9, 1, 2, 3, 0, 0, 0}), found(3), 0},
        {"10 colors: 3 wide, 4 high, black filler", {"-sq"}, ppm(10, 1, 255, ten), ppm(3, 4, 255, ten_square),
         found(10), 0},
        {"12 colors: 3 by 4 without filler", {"-sq"}, ppm(4, 3, 255, distinct(12)), ppm(3, 4, 255, distinct(12)),
         found(12), 0},
        {"16 colors: 4 by 4", {"-sq"}, ppm(16, 1, 255, distinct(16)), ppm(4, 4, 255, distinct(16)), found(16), 0},
        {"2 colors square: 1 wide", {"-sq"}, ppm(2, 1, 255, distinct(2)), ppm(1, 2, 255, distinct(2)), found(2), 0},
        {"10 colors in a row", {}, ppm(5, 2, 255, ten), ppm(10, 1, 255, ten), found(10), 0},
        {"sorted by red, green, blue", {"-sort"},
         ppm(4, 1, 255, {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 5}), ppm(3, 1, 255, {0, 0, 5, 0, 1, 0, 1, 0, 0}),
         found(3) + "palettemake: sorting colormap\n", 0},
        {"sort and square", {"-so", "-sq"}, ppm(5, 1, 255, {4, 0, 0, 3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0}),
         ppm(2, 3, 255, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0}),
         found(5) + "palettemake: sorting colormap\n", 0},
        {"maxval kept", {}, ppm(2, 1, 1000, {1000, 0, 999, 1000, 0, 999}), ppm(1, 1, 1000, {1000, 0, 999}),
         found(1), 0},
        {"gray input", {}, pgm(2, 1, 255, {7, 8}), ppm(2, 1, 255, {7, 7, 7, 8, 8, 8}), found(2), 0},
        {"empty image", {}, ppm(0, 0, 255, {}), ppm(0, 1, 255, {}), found(0), 0},
        {"empty image, square", {"-sq"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), found(0), 0},
    });
}

TEST(Palettemake, ColorLimit) {
    // 65536 colors fit (a 256 x 256 square); one more does not.
    std::vector<int> s;
    // Color i is (i >> 8, i & 255, 0), so all 65536 colors differ and, as a square, come out in
    // input order.
    for (int i = 0; i < 65536; ++i) s.insert(s.end(), {i >> 8, i & 255, 0});
    Result r = run_tool("palettemake", {"-square"}, ppm(256, 256, 255, s));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, found(65536));
    EXPECT_EQ(r.out, ppm(256, 256, 255, s));

    // A 65537th color, (0, 0, 1), unlike all before it since their blue was always 0.
    s.insert(s.end(), {0, 0, 1});
    r = run_tool("palettemake", {}, ppm(65537, 1, 255, s));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "palettemake: too many colors - try doing a 'palettize 65536'\n");
}

TEST(Palettemake, CommandLine) {
    const std::string img = ppm(1, 1, 255, {1, 2, 3});
    TempDir dir;
    const std::string path = dir.write("in.ppm", img);
    // -s could start either -sort or -square, and -sorted is longer than both names, so both give
    // the usage line.
    run_cases({
        {"file argument", {path}, "", img, found(1), 0},
        {"lone dash is standard input", {"-"}, img, img, found(1), 0},
        {"-s is ambiguous and too short", {"-s"}, img, "", usage, 1},
        {"unknown option", {"-sorted"}, img, "", usage, 1},
        {"surplus argument", {path, path}, "", "", usage, 1},
        {"missing file", {"/nonexistent/p.ppm"}, "", "", "palettemake: /nonexistent/p.ppm: No such file or directory\n", 1},
    });
    const std::string valid = ppm(2, 1, 255, {1, 2, 3, 4, 5, 6});
    // Every proper prefix of a valid 2 x 1 image must fail with status 1, never by a signal.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        const Result r = run_tool("palettemake", {}, valid.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

}  // namespace
