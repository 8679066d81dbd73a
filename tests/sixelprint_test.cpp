/*
 * Runs sixelprint on PBM maps and compares its whole stdout with a fixed printer prologue, the
 * encoded rows and a closing sequence. Pixel rows are grouped six at a time. Each character is 63
 * plus the six bits of one column, with the top row in bit 0. '!n' repeats the next character n
 * times, and '-' ends a group. The last test decodes the output with sixel2png and ImageMagick and
 * checks the result against the bits.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string esc = "\033";
// The margins case replaces these numbers: -l and -r set the pair before s, -top and -bottom the
// pair before r, and -f the single value before t.
const std::string setup = esc + "[!p" + esc + "[11h" + esc + "[7 I" + esc + "[?52l" + esc + "[0;2400s" + esc +
                          "[0;3400r" + esc + "[3400t" + esc + "P0;0;1q\"1;1";
const std::string end = esc + "\\\n";

std::vector<int> bits(int cols, int rows, std::initializer_list<int> black) {
    std::vector<int> b(static_cast<std::size_t>(cols * rows), 0);
    for (int i : black) b[static_cast<std::size_t>(i)] = 1;
    return b;
}

TEST(Sixelprint, Records) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out;
    };
    std::vector<int> runs = bits(7, 6, {});
    // Columns 0 to 3 of the top row are black. The four equal columns become a run, while the
    // three white columns after them stay literal.
    for (int x : {0, 1, 2, 3}) runs[static_cast<std::size_t>(x)] = 1;  // 3 blacks in a row would be "@@@"
    // Some literals are split so that two question marks and a following dash cannot form a
    // trigraph. In the ~@_ case, column 0 is fully black. Column 1 has only its top pixel (bit 0,
    // 64, '@'), and column 2 only row 5 (bit 5, 95, '_').
    const Case cases[] = {
        {"all white 10 x 6", {}, pbm(10, 6, bits(10, 6, {})), setup + "!10?-\n" + end},
        {"plain input", {}, pbm(10, 6, bits(10, 6, {}), true), setup + "!10?-\n" + end},
        {"run of 4 and of 3", {}, pbm(7, 6, runs), setup + "!4@???" "-\n" + end},
        {"run of exactly 3", {}, pbm(3, 6, bits(3, 6, {})), setup + "??" "?-\n" + end},
        {"full column ~, top 64, bottom 95", {},
         pbm(3, 6, bits(3, 6, {0, 3, 6, 9, 12, 15, 1, 17})), setup + "~@_-\n" + end},
        {"7 rows: second record holds row 7 in bit 0", {}, pbm(2, 7, bits(2, 7, {12})), setup + "??" "-\n@?-\n" + end},
        {"no rows", {}, pbm(5, 0, {}), setup + end},
        {"margins", {"-l", "100", "-r", "2000", "-top", "5", "-bottom", "6", "-f", "7"}, pbm(1, 0, {}),
         esc + "[!p" + esc + "[11h" + esc + "[7 I" + esc + "[?52l" + esc + "[100;2000s" + esc + "[5;6r" + esc +
             "[7t" + esc + "P0;0;1q\"1;1" + end},
        {"lone dash is standard input", {"-"}, pbm(1, 0, {}), setup + end},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("sixelprint", c.args, c.in);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST(Sixelprint, LongRunsSplitAt32766) {
    // 40000 white columns are written as 32766 + 7234, because a single repeat is capped at 32766.
    const Result r = run_tool("sixelprint", {}, pbm(40000, 1, std::vector<int>(40000, 0)));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, setup + "!32766?!7234?-\n" + end);
}

TEST(Sixelprint, Errors) {
    const std::string usage =
        "usage: sixelprint [-left <nn>] [-right <nn>] [-top <nn>] [-bottom <nn>] [-formlength <nn>] [pbmfile]\n";
    struct Case {
        std::vector<std::string> args;
        std::string in, err;
    };
    const Case cases[] = {
        {{"-x"}, "", usage},
        {{"-l"}, "", usage},
        {{"-", "extra"}, pbm(1, 1, {0}), usage},
        {{}, pgm(1, 1, 255, {0}), "sixelprint: input not in PBM format\n"},
    };
    // Every error leaves stdout empty, so no prologue is written before the arguments and the
    // input kind are checked.
    for (const Case& c : cases) {
        const Result r = run_tool("sixelprint", c.args, c.in);
        EXPECT_EQ(r.status, 1) << c.args.size();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// An independent sixel decoder reads the stream back into the bit map.
TEST(Sixelprint, DecodesBackWithLibsixel) {
    if (!have_program("sixel2png") || !have_program("convert")) GTEST_SKIP() << "libsixel-bin or imagemagick missing";
    const int cols = 23, rows = 14;
    std::vector<int> b(static_cast<std::size_t>(cols * rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) b[static_cast<std::size_t>(y * cols + x)] = (x * x + 3 * y) % 5 < 2 || x < 6;
    TempDir dir;
    const Result r = run_tool("sixelprint", {}, pbm(cols, rows, b));
    ASSERT_EQ(r.status, 0);
    // The printer setup before the sixel data is the printer's, not sixel's.
    const std::size_t dcs = r.out.find("\033P");
    ASSERT_NE(dcs, std::string::npos);
    dir.write("img.six", r.out.substr(dcs));
    const Result d = run_program("sixel2png", {"-i", dir.file("img.six"), "-o", dir.file("img.png")});
    ASSERT_EQ(d.status, 0) << d.err;
    const Result c = run_program("convert", {dir.file("img.png"), "-colorspace", "gray", "-depth", "8", "pgm:-"});
    ASSERT_EQ(c.status, 0) << c.err;
    const Map m = parse_map(c.out);
    ASSERT_EQ(m.cols, cols);
    ASSERT_GE(m.rows, rows);  // sixels come in bands of six
    // Set sixel bits are drawn in one color and unset ones not: every black
    // pixel must look like pixel (0, 0), which is black, and no white one.
    ASSERT_EQ(b[0], 1);
    const int ink = m.samples[0];
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // The decoded map is indexed by its own width. Only the real rows are compared, not
            // the padding of the last band.
            const int v = m.samples[static_cast<std::size_t>(y * m.cols + x)];
            EXPECT_EQ(v == ink, b[static_cast<std::size_t>(y * cols + x)] == 1) << x << "," << y;
        }
}

}  // namespace
