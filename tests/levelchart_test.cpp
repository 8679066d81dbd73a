/*
 * Runs the levelchart tool and compares its standard output, standard error and exit status with
 * charts built here, case by case. Each expected chart is 256 columns by 200 rows. Gray input
 * gives a PBM, and color input gives a PPM with one bar per channel. Each column stands for one
 * sample level, scaled to 256 columns only when maxval is larger. Each bar's height is scaled
 * against the tallest counted column. A table covers scaling, the -white, -black, -max and
 * -verbose options, abbreviations and refusals. A second test covers a named file, a surplus
 * argument and a truncated body.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: levelchart [-white] [-black] [-max maxvalue] [-verbose] [pnmfile]\n";

using Heights = std::array<int, 256>;

// A gray chart: white bars of the given heights on black, growing upward.
std::string gray_chart(const Heights& h) {
    // PBM stores 1 as black. So rows above 200 - h[x] are black and the bottom h[x] rows of column
    // x form the white bar: height 0 leaves the column black, and 200 fills it.
    std::vector<int> bits;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x) bits.push_back(y < 200 - h[static_cast<std::size_t>(x)] ? 1 : 0);
    return pbm(256, 200, bits);
}

// Each channel draws its own bar in the same column. A sample is maxval where its channel's bar
// reaches that row and 0 elsewhere, so the red, green and blue bars overlap into mixed colors.
std::string color_chart(const Heights& r, const Heights& g, const Heights& b, int maxval) {
    std::vector<int> s;
    for (int y = 0; y < 200; ++y) {
        for (std::size_t x = 0; x < 256; ++x) {
            s.push_back(y >= 200 - r[x] ? maxval : 0);
            s.push_back(y >= 200 - g[x] ? maxval : 0);
            s.push_back(y >= 200 - b[x] ? maxval : 0);
        }
    }
    return ppm(256, 200, maxval, s);
}

// Columns not named stay at height 0, and a repeated column keeps the last height given.
Heights bars(std::initializer_list<std::pair<int, int>> columns) {
    Heights h{};
    for (auto [x, height] : columns) h[static_cast<std::size_t>(x)] = height;
    return h;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Levelchart, Cases) {
    // Three black pixels and one white: height 3, so the white bar is
    // 200 / 3 * 1 = 66.7 rows.
    const std::string mostly_black = pgm(2, 2, 255, {0, 0, 255, 0});
    const std::string red = ppm(3, 1, 255, {255, 0, 0, 255, 0, 0, 255, 0, 0});
    // All zeros: the chart expected when nothing is counted, black everywhere.
    const Heights none{};
    // With -max 8 the scale height is 8 instead of 3, so black gets 200 * 3 / 8 = 75 rows and
    // white gets 25. With -max 2, white gets 100 and black's 150 percent is cut to 200. In the
    // color case the tallest counts are 2 (red 9, blue 1), so green's single counts at 1 and 2 get
    // 100 each.
    const Case cases[] = {
        {"one value fills its column", {}, pgm(5, 2, 255, std::vector<int>(10, 7)), gray_chart(bars({{7, 200}})), "", 0},
        {"black sets the height", {}, mostly_black, gray_chart(bars({{0, 200}, {255, 66}})), "", 0},
        {"-black leaves it out and is cut", {"-black"}, mostly_black, gray_chart(bars({{0, 200}, {255, 200}})), "", 0},
        {"-white leaves white out", {"-wh"}, mostly_black, gray_chart(bars({{0, 200}, {255, 66}})), "", 0},
        {"nothing left to scale: no bars", {"-white", "-black"}, mostly_black, gray_chart(none), "", 0},
        {"empty image: no bars", {}, pgm(0, 0, 255, {}), gray_chart(none), "", 0},
        {"-max cuts taller bars", {"-max", "2"}, mostly_black, gray_chart(bars({{0, 200}, {255, 100}})), "", 0},
        {"-max above the counts", {"-m", "8"}, mostly_black, gray_chart(bars({{0, 75}, {255, 25}})), "", 0},
        {"plain input", {}, pgm(2, 2, 255, {0, 0, 255, 0}, true), gray_chart(bars({{0, 200}, {255, 66}})), "", 0},
        {"low maxval: columns are the values", {}, pgm(2, 1, 3, {3, 1}), gray_chart(bars({{3, 200}, {1, 200}})), "", 0},
        {"16-bit values scaled to 256 columns", {}, pgm(3, 1, 65535, {0, 32768, 65535}),
         gray_chart(bars({{0, 200}, {127, 200}, {255, 200}})), "", 0},
        {"16-bit color: columns scaled, bars at the maxval", {}, ppm(1, 1, 65535, {65535, 256, 0}),
         color_chart(bars({{255, 200}}), bars({{0, 200}}), bars({{0, 200}}), 65535), "", 0},
        {"pure red", {}, red,
         color_chart(bars({{255, 200}}), bars({{0, 200}}), bars({{0, 200}}), 255), "", 0},
        {"colors share one height", {}, ppm(2, 1, 9, {9, 1, 1, 9, 2, 1}),
         color_chart(bars({{9, 200}}), bars({{1, 100}, {2, 100}}), bars({{1, 200}}), 9), "", 0},
        {"verbose", {"-verbose"}, mostly_black, gray_chart(bars({{0, 200}, {255, 66}})),
         "levelchart: making histogram...\nlevelchart: finding max. slot height...\nlevelchart: Done: height = 3\n", 0},
        {"lone dash is standard input", {"-"}, mostly_black, gray_chart(bars({{0, 200}, {255, 66}})), "", 0},
        {"bit map refused", {}, pbm(2, 1, {0, 1}), "", "levelchart: no histograms for PBM files\n", 1},
        {"max 0", {"-max", "0"}, mostly_black, "", "levelchart: Max. value (0) must be positive\n", 1},
        {"max negative", {"-max", "-5"}, mostly_black, "", "levelchart: Max. value (-5) must be positive\n", 1},
        {"max not a number", {"-max", "x"}, mostly_black, "", "levelchart: Max. value (0) must be positive\n", 1},
        {"max missing", {"-max"}, mostly_black, "", usage, 1},
        {"two characters suffice", {"-b", "-v"}, mostly_black, gray_chart(bars({{0, 200}, {255, 200}})),
         "levelchart: making histogram...\nlevelchart: finding max. slot height...\nlevelchart: Done: height = 1\n", 0},
        {"unknown option", {"-bogus"}, mostly_black, "", usage, 1},
    };
    // A crash must show up as r.signaled, not only as a wrong status or output.
    for (const Case& c : cases) {
        const Result r = run_tool("levelchart", c.args, c.in);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Levelchart, FilesAndBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.pgm", pgm(1, 1, 255, {42}));
    Result r = run_tool("levelchart", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, gray_chart(bars({{42, 200}})));

    // Any argument after the file name is a usage error.
    r = run_tool("levelchart", {path, "extra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);

    // The header promises twelve bytes of samples but only three follow. The tool must exit with
    // status 1 and a premature EOF message, not die on a signal.
    r = run_tool("levelchart", {}, "P6\n2 2\n255\nabc");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

}  // namespace
