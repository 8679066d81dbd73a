/*
 * Runs the anaglyph tool on pairs of PPM views written to a temporary directory and compares its
 * output byte for byte with a model. In the model, each output column takes red from the right
 * view and green and blue from the left, both shifted by the offset argument and 0 outside the
 * row. The offset defaults to 30. Views are built so their gray equals the written sample, which
 * turns shifts into visible column numbers. Further tests pin down gray weights and rounding,
 * per-row handling, mismatched inputs, usage texts, truncated input and piped views.
 */
#include <gtest/gtest.h>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

// The long text is expected for too many arguments, the short one for too few.
const std::string usage_long = "usage: anaglyph leftppmfile rightppmfile [horizontal offset]\n";
const std::string usage_short = "usage: anaglyph leftppmfile rightppmfile horizontal offset\n";

// A one-row view whose gray at x is base + x: r = g = b keeps the gray exact
// (77 + 150 + 29 = 256).
std::string view(int cols, int base) {
    // Samples are base + x, so 100 columns with base 120 run from 120 to 219, all within maxval
    // 255.
    std::vector<int> s;
    for (int x = 0; x < cols; ++x) s.insert(s.end(), {base + x, base + x, base + x});
    return ppm(cols, 1, 255, s);
}

// Output column j: red from right[j + half - offset], green and blue from
// left[j + half], 0 outside the row.
std::string expected(int cols, int lbase, int rbase, long offset) {
    // half is the floor of offset / 2 for both signs, e.g. 5 gives 2 and -5 gives -3. The right
    // view is shifted by the rest, offset - half.
    const long half = offset >= 0 ? offset / 2 : -((-offset + 1) / 2);  // floor(offset / 2)
    std::vector<int> s;
    for (long j = 0; j < cols; ++j) {
        // With offset 30, column 0 reads left[15] and right[-15], so its red is 0.
        const long lx = j + half, rx = j + half - offset;
        const int l = lx >= 0 && lx < cols ? lbase + static_cast<int>(lx) : 0;
        const int r = rx >= 0 && rx < cols ? rbase + static_cast<int>(rx) : 0;
        s.insert(s.end(), {r, l, l});
    }
    return ppm(cols, 1, 255, s);
}

// Each view goes to a file in a fresh TempDir; extra arguments such as the offset follow the two
// names.
Result run(const std::string& left, const std::string& right, const std::vector<std::string>& more = {}) {
    TempDir dir;
    std::vector<std::string> args = {dir.write("l.ppm", left), dir.write("r.ppm", right)};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool("anaglyph", args);
}

// No offset argument is passed, so the model is built with offset 30.
TEST(Anaglyph, DefaultOffsetOn100Columns) {
    const Result r = run(view(100, 1), view(100, 120));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Map m = parse_map(r.out);
    ASSERT_EQ(m.kind, '6');
    ASSERT_EQ(m.cols, 100);
    ASSERT_EQ(m.maxval, 255);
    // Red is 0 for j < 15, where j + 15 - 30 falls before the right row; rbase 120 keeps every
    // other red nonzero.
    for (int j = 0; j <= 14; ++j) EXPECT_EQ(m.samples[3 * j], 0) << j;
    for (int j = 15; j <= 99; ++j) EXPECT_NE(m.samples[3 * j], 0) << j;
    // Green and blue are 0 from j = 85 on, where j + 15 reaches column 100 of the left view.
    for (int j = 85; j <= 99; ++j) {
        EXPECT_EQ(m.samples[3 * j + 1], 0) << j;
        EXPECT_EQ(m.samples[3 * j + 2], 0) << j;
    }
    // Column 50 shows left[65] and right[35].
    EXPECT_EQ(m.samples[150], 120 + 35);
    EXPECT_EQ(m.samples[151], 1 + 65);
    EXPECT_EQ(m.samples[152], 1 + 65);
    EXPECT_EQ(r.out, expected(100, 1, 120, 30));
}

TEST(Anaglyph, Offsets) {
    struct Offset {
        const char* text;
        long value;
    };
    // Each text is paired with the value the tool is expected to take from it, and the output is
    // checked against the model at that value.
    const Offset offsets[] = {
        {"0", 0},  // plain overlay: (right, left, left)
        {"5", 5},  // half 2: left moves left by 2, right moves right by 3
        {"1", 1},   {"2", 2},   {"29", 29}, {"30", 30},
        {"31", 31},  // wider than the image: the views meet nowhere
        {"60", 60},   {"-1", -1}, {"-4", -4}, {"-5", -5}, {"-31", -31},
        {"abc", 0},  // no leading number
        {"7px", 7},   {"+3", 3},
        {"99999999999", 2147483647},  // cut to int
        {"-99999999999", -2147483648L},
    };
    for (const Offset& o : offsets) {
        const Result r = run(view(30, 1), view(30, 100), {o.text});
        EXPECT_EQ(r.status, 0) << o.text << r.err;
        EXPECT_EQ(r.out, expected(30, 1, 100, o.value)) << o.text;
    }
    // Offset 0: each pixel is (right gray, left gray, left gray).
    const Result r = run(view(3, 10), view(3, 50), {"0"});
    EXPECT_EQ(r.out, ppm(3, 1, 255, {50, 10, 10, 51, 11, 11, 52, 12, 12}));
}

TEST(Anaglyph, GrayConversion) {
    struct Gray {
        const char* what;
        int maxval;
        std::vector<int> pixel;
        int gray;
    };
    // At maxval 255 the weights 77, 150 and 29 over 256 truncate, e.g. (10, 20, 30) gives 4640 >>
    // 8 = 18. The maxval 1023 and 65535 rows instead expect a rounded fractional sum, with red
    // weighted 0.299 and blue 0.114.
    const Gray grays[] = {
        {"white at 255", 255, {255, 255, 255}, 255},
        {"weights 77, 150, 29, truncated", 255, {10, 20, 30}, (770 + 3000 + 870) >> 8},
        {"3 of red truncates to 0 at 255", 255, {3, 0, 0}, 0},
        {"3 of red rounds to 1 at 1023", 1023, {3, 0, 0}, 1},  // 0.897 + 0.5
        {"1000 of red at 1023", 1023, {1000, 0, 0}, 299},        // 299.0 + 0.5
        {"white at 65535", 65535, {65535, 65535, 65535}, 65535},
        {"blue at 65535", 65535, {0, 0, 65535}, 7471},  // 7470.99 + 0.5
    };
    for (const Gray& g : grays) {
        const std::string one = ppm(1, 1, g.maxval, g.pixel);
        // One picture serves as both views at offset 0, so all three output samples are its gray.
        const Result r = run(one, one, {"0"});
        EXPECT_EQ(r.status, 0) << g.what;
        EXPECT_EQ(r.out, ppm(1, 1, g.maxval, {g.gray, g.gray, g.gray})) << g.what;
    }
}

TEST(Anaglyph, RowsAndClasses) {
    // Two rows, offset 2 (half 1): each row composed on its own.
    const std::string left = ppm(3, 2, 255, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6});
    const std::string right = ppm(3, 2, 255, {7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12});
    Result r = run(left, right, {"2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(3, 2, 255, {0, 2, 2, 7, 3, 3, 8, 0, 0, 0, 5, 5, 10, 6, 6, 11, 0, 0}));
    // Gray maps are read as color and give a color map.
    r = run(pgm(2, 1, 255, {10, 20}), pgm(2, 1, 255, {30, 40}), {"0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(2, 1, 255, {30, 10, 10, 40, 20, 20}));
}

TEST(Anaglyph, Errors) {
    const std::string mismatch = "anaglyph: Pictures are not of same size or format\n";
    struct Pair {
        const char* what;
        std::string left, right;
    };
    // Each pair differs in exactly one property. Every pair must give the same mismatch message,
    // status 1 and no output.
    const Pair pairs[] = {
        {"width", view(3, 1), view(2, 1)},
        {"height", ppm(1, 1, 255, {1, 1, 1}), ppm(1, 2, 255, {1, 1, 1, 1, 1, 1})},
        {"maxval", ppm(1, 1, 255, {1, 1, 1}), ppm(1, 1, 256, {1, 1, 1})},
        {"plain and raw", ppm(1, 1, 255, {1, 1, 1}, true), ppm(1, 1, 255, {1, 1, 1})},
        {"gray and color", pgm(1, 1, 255, {1}), ppm(1, 1, 255, {1, 1, 1})},
    };
    for (const Pair& p : pairs) {
        const Result r = run(p.left, p.right);
        EXPECT_EQ(r.status, 1) << p.what;
        EXPECT_EQ(r.out, "") << p.what;
        EXPECT_EQ(r.err, mismatch) << p.what;
    }
    struct Line {
        std::vector<std::string> args;
        std::string err;
    };
    // Fewer than two files give the short usage and more than three arguments the long one; a
    // missing left file is named in the error.
    const Line lines[] = {
        {{}, usage_short},
        {{"a.ppm"}, usage_short},
        {{"a.ppm", "b.ppm", "3", "extra"}, usage_long},
        {{"/nonexistent/l.ppm", "/nonexistent/r.ppm"}, "anaglyph: /nonexistent/l.ppm: No such file or directory\n"},
    };
    for (const Line& l : lines) {
        const Result r = run_tool("anaglyph", l.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, l.err);
    }
    // A right view that ends early, at every cut.
    TempDir dir;
    const std::string whole = view(3, 1);
    const std::string full = dir.write("full.ppm", whole);
    // Every prefix of a valid right view, from 0 bytes up to one byte short, is tried against a
    // full left view.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string cut = dir.write("cut.ppm", whole.substr(0, n));
        const Result r = run_tool("anaglyph", {full, cut});
        EXPECT_TRUE(coloreffects::clean_failure(r, "anaglyph")) << n;
    }
}

// Both views from pipes, a few rows in memory, whatever the height.
TEST(Anaglyph, TallMapsFromPipes) {
    // Standard input and descriptor 3 carry the two views, with offset 12.
    coloreffects::expect_streams("anaglyph", {"-", "/dev/fd/3", "12"}, true);
}

}  // namespace
