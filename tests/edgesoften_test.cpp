/*
 * Runs the edgesoften tool through the harness and checks its exit status, standard output and
 * standard error. A table of inputs and options comes first, followed by tests for border pixels,
 * file operands, truncated input and peak memory. Bit map input always comes back as a raw gray
 * map with maxval 65535, with the promoting message on standard error. In every expected picture a
 * changed pixel becomes w times itself plus (1 - w) / 8 times each of its eight neighbours,
 * rounded to nearest, with w = 1/3 unless -weight sets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Every argument error ends with this text on standard error and status 1; an out-of-range weight
// puts weight_msg before it.
const std::string usage =
    "usage: edgesoften [-bgcolor <color>] [-fgcolor <color>] [-bonly] [-fonly] [-balias] [-falias] "
    "[-weight <w>] [pnmfile]\n";
const std::string weight_msg = "edgesoften: weight factor w must be 0.0 < w < 1.0\n";
// Expected for each bit map input, plain, raw or one row high; successful gray and color runs
// write nothing to standard error.
const std::string promoting = "edgesoften: promoting from PBM to PGM\n";

// One table row: a label that failure messages print, the arguments, standard input, the expected
// standard output and error, and the exit status.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Promotion turns bit 0 (white) into 65535 and bit 1 (black) into 0, so the expected dot maps
// invert the input bits.
constexpr int W = 65535;  // white of a promoted bit map
constexpr int B = 0;

// Bit maps: 1 is black.
const std::string white_dot = pbm(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
const std::string black_dot = pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
// The dots promoted but otherwise unchanged, the result whenever no pixel qualifies.
const std::string white_dot_out = pgm(3, 3, W, {B, B, B, B, W, B, B, B, B});
const std::string black_dot_out = pgm(3, 3, W, {W, W, W, W, B, W, W, W, W});
// A black pixel amid white, softened: 8 white neighbours at (1 - w) / 8.
std::string black_dot_soft(int v) { return pgm(3, 3, W, {W, W, W, W, v, W, W, W, W}); }
// A white pixel amid black keeps only its own share: 65535 / 3 = 21845 at the default weight, and
// 65535 / 2 = 32767.5, rounded to 32768, at -weight 0.5.
std::string white_dot_soft(int v) { return pgm(3, 3, W, {B, B, B, B, v, B, B, B, B}); }

TEST(Edgesoften, Cases) {
    // A black 2x2 square in white: each of its pixels touches white on two
    // adjacent sides and black on the other two, and sees 5 white of 8
    // neighbours: 5 * 65535 * (2/3) / 8 = 27306.25.
    const std::string square = pbm(4, 4, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0});
    const std::string square_out = pgm(4, 4, W, {W, W, W, W, W, 27306, 27306, W, W, 27306, 27306, W, W, W, W, W});
    // Gray: background 100, a 200 dot; 200 / 3 + 100 * 2 / 3 = 133.3.
    const std::string gray_dot = pgm(3, 3, 255, {100, 100, 100, 100, 200, 100, 100, 100, 100});
    // Only the 200 centre changes, to 133.3 rounded down; the 100 background stays.
    const std::string gray_dot_soft = pgm(3, 3, 255, {100, 100, 100, 100, 133, 100, 100, 100, 100});
    // Color: background (10, 20, 30), dot (200, 100, 50): 73.3, 46.7, 36.7.
    std::vector<int> cdot;
    for (int i = 0; i < 9; ++i) cdot.insert(cdot.end(), {10, 20, 30});
    std::vector<int> cdot_soft = cdot;
    // Samples 12 to 14 belong to pixel 4, the centre of the 3 x 3 map.
    cdot[12] = 200, cdot[13] = 100, cdot[14] = 50;
    // Rounded to nearest: 73.3 gives 73, 46.7 gives 47 and 36.7 gives 37.
    cdot_soft[12] = 73, cdot_soft[13] = 47, cdot_soft[14] = 37;
    const std::string color_dot = ppm(3, 3, 255, cdot);
    // With fewer than three rows no pixel lies inside the border, so these maps pass through as
    // they are.
    const std::string two_rows = pgm(3, 2, 9, {0, 9, 0, 9, 0, 9});
    const std::string one_row = pgm(3, 1, 9, {0, 9, 0});

    // Options match by unambiguous prefix: -bal, -fal and -we are accepted, but -b alone is not,
    // since several options begin with it. -bfalias and -fbalias undo an earlier -balias.
    const Case cases[] = {
        {"staircase corners softened", {}, square, square_out, promoting, 0},
        {"plain bit map too", {}, pbm(4, 4, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}, true), square_out,
         promoting, 0},
        {"white dot kept without -balias", {}, white_dot, white_dot_out, promoting, 0},
        {"white dot softened with -balias", {"-balias"}, white_dot, white_dot_soft(21845), promoting, 0},
        {"shortest prefixes", {"-bal", "-we", "0.5"}, white_dot, white_dot_soft(32768), promoting, 0},
        {"-bfalias switches -balias off", {"-balias", "-bfalias"}, white_dot, white_dot_out, promoting, 0},
        {"-fbalias the same", {"-bal", "-fba"}, white_dot, white_dot_out, promoting, 0},
        {"black dot softened with -falias", {"-falias"}, black_dot, black_dot_soft(43690), promoting, 0},
        {"-fonly keeps background pixels", {"-falias", "-fonly"}, black_dot, black_dot_out, promoting, 0},
        {"-bonly leaves background pixels free", {"-fal", "-bon"}, black_dot, black_dot_soft(43690), promoting, 0},
        {"-bonly keeps foreground pixels", {"-balias", "-bonly"}, white_dot, white_dot_out, promoting, 0},
        {"black foreground is no foreground", {"-fgcolor", "black", "-falias"}, black_dot,
         black_dot_soft(43690), promoting, 0},
        {"white background chosen", {"-bgc", "white", "-balias"}, black_dot, black_dot_soft(43690), promoting, 0},
        {"gray: default colors do not match", {"-balias", "-falias"}, gray_dot, gray_dot, "", 0},
        {"gray: a color acts by its red sample", {"-bgcolor", "rgb:64/00/00", "-balias"}, gray_dot,
         gray_dot_soft, "", 0},
        {"gray: red is the gray maxval", {"-fgcolor", "red", "-falias"}, black_dot, black_dot_soft(43690),
         promoting, 0},
        {"color background", {"-bgcolor", "rgb:0a/14/1e", "-balias"}, color_dot, ppm(3, 3, 255, cdot_soft), "", 0},
        {"color: red channel alone does not match", {"-bgcolor", "rgb:0a/00/00", "-balias"}, color_dot,
         color_dot, "", 0},
        {"two rows unchanged", {"-balias", "-falias"}, two_rows, two_rows, "", 0},
        {"one row unchanged", {"-balias", "-falias"}, one_row, one_row, "", 0},
        {"one-row bit map promoted", {}, pbm(2, 1, {1, 0}), pgm(2, 1, W, {B, W}), promoting, 0},
        {"no rows", {}, pgm(3, 0, 9, {}), pgm(3, 0, 9, {}), "", 0},
        {"plain gray written raw", {}, pgm(2, 2, 9, {1, 2, 3, 4}, true), pgm(2, 2, 9, {1, 2, 3, 4}), "", 0},
        {"weight 1 refused", {"-weight", "1"}, white_dot, "", weight_msg + usage, 1},
        {"weight 0 refused", {"-weight", "0"}, white_dot, "", weight_msg + usage, 1},
        {"weight not a number", {"-weight", "x"}, white_dot, "", usage, 1},
        {"weight missing", {"-weight"}, white_dot, "", usage, 1},
        {"color missing", {"-fgcolor"}, white_dot, "", usage, 1},
        {"unknown option", {"-x"}, white_dot, "", usage, 1},
        {"prefix too short", {"-b"}, white_dot, "", usage, 1},
        {"lone dash is no option", {"-"}, white_dot, "", usage, 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("edgesoften", c.args, c.in);
        // A crash must show as a signal failure, not just as some wrong status.
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// First and last rows and columns stay as they are, even where they would
// qualify; inside, only the checked pixels change.
TEST(Edgesoften, BorderPixelsNeverChange) {
    // Checkerboard: every pixel has its four direct neighbours in the other color.
    std::vector<int> bits;
    // Bit (x + y) % 2 makes (0, 0) white, so pixels with an even coordinate sum are white and odd
    // ones black.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) bits.push_back((x + y) % 2);
    const Result r = run_tool("edgesoften", {"-balias", "-falias"}, pbm(6, 5, bits));
    ASSERT_EQ(r.status, 0);
    const Map m = parse_map(r.out);
    // One sample per pixel is required before indexing: 6 x 5 gives 30.
    ASSERT_EQ(m.samples.size(), 30u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int got = m.samples[static_cast<std::size_t>(y * 6 + x)];
            const int in = bits[static_cast<std::size_t>(y * 6 + x)] ? B : W;
            if (x == 0 || y == 0 || x == 5 || y == 4) {
                EXPECT_EQ(got, in) << x << "," << y;
            } else {
                // Four neighbours of the other color, four of its own, at (1 - w) / 8.
                const int want = in == W ? 43690 : 21845;
                EXPECT_EQ(got, want) << x << "," << y;
            }
        }
    }
}

TEST(Edgesoften, FilesAndBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.pbm", white_dot);
    // The input file comes after the options; the result matches the same map read from standard
    // input.
    Result r = run_tool("edgesoften", {"-balias", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, white_dot_soft(21845));

    // A second operand is a usage error.
    r = run_tool("edgesoften", {path, "extra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);

    // An unknown color name must end the run with status 1 and a message naming it, not a crash.
    r = run_tool("edgesoften", {"-fgcolor", "nosuchcolor"}, white_dot);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("nosuchcolor"), std::string::npos) << r.err;

    r = run_tool("edgesoften", {dir.file("missing.pbm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.pbm"), std::string::npos) << r.err;

    // Rows 0 and 1 are read before the header goes out: short data there
    // writes nothing.
    r = run_tool("edgesoften", {}, "P5\n2 3\n255\nab");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;

    // Header promises 3 rows, data holds 2.
    r = run_tool("edgesoften", {}, "P5\n2 3\n255\nabcd");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

// A bit map of 2000 columns: diagonal stripes, so that many pixels soften.
std::string wide_bits(int rows) {
    // Raw PBM header, then 250 bytes per row, 8 pixels each, for 2000 columns.
    std::string s = "P4\n2000 " + std::to_string(rows) + "\n";
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < 250; ++i) s += static_cast<char>(0xf0 >> (y % 4) | 0x0f << (4 - y % 4));
    return s;
}

// Three input rows and one output row, whatever the height.
TEST(Edgesoften, TallMapFromAPipeKeepsFewRows) {
    TempDir dir;
    // 40000 rows of 250 bytes, 10 MB packed; holding every row as two-byte samples would far
    // exceed the limits below.
    const std::string tall = dir.write("tall.pbm", wide_bits(40000));
    const std::string low = dir.write("short.pbm", wide_bits(10));
    // Both runs read through a pipe, so the difference between their peaks shows any growth with
    // the row count.
    const long tall_kb = peak_kb_through_pipe("edgesoften", {"-balias", "-falias"}, tall);
    const long short_kb = peak_kb_through_pipe("edgesoften", {"-balias", "-falias"}, low);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    // Sanitizer builds add memory of their own, so there only the difference between the two runs
    // is checked.
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 32 * 1024);
    }
}

}  // namespace
