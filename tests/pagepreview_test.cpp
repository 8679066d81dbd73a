/*
 * Runs pagepreview on bit maps and checks the text it writes: an EPSF first line and a BoundingBox
 * of the black pixels. Unless -bbonly is given, these are followed by a BeginPreview line, one hex
 * line per box row and two closing lines. The Cases table sets the box and hex layout and the
 * option rules. NamedFileAndPrefixes reads a file by path and refuses every truncation of it. The
 * last test checks that a header promising far more rows than the file holds does not cost memory
 * in proportion.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Printed with status 1 for unknown options and surplus arguments.
const std::string usage = "usage: pagepreview [-bbonly] [pbmfile]\n";
const std::string magic = "%!PS-Adobe-2.0 EPSF-1.2\n";
// Closes every full preview, even one with no hex lines.
const std::string tail = "%%EndImage\n%%EndPreview\n";

// A message ending in "*" is the library's own: only the prefix is fixed.
void expect_err(const std::string& got, const std::string& want, const char* what) {
    // E.g. want "pagepreview: *" accepts any message that begins with "pagepreview: ", but not a
    // shorter one.
    if (!want.empty() && want.back() == '*')
        EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << what;
    else
        EXPECT_EQ(got, want) << what;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

std::vector<int> one_black(int cols, int rows, int x, int y) {
    // Pixel (x, y) is at index y * cols + x, row by row; 1 marks black, every other pixel is
    // white.
    std::vector<int> v(static_cast<std::size_t>(cols * rows), 0);
    v[static_cast<std::size_t>(y * cols + x)] = 1;
    return v;
}

TEST(Pagepreview, Cases) {
    // Black at column 5, row 2 of 10 rows; rows count from the bottom, so the box y is 10 - 2 = 8.
    const std::string dot = pbm(10, 10, one_black(10, 10, 5, 2));
    const std::string white = pbm(3, 2, {0, 0, 0, 0, 0, 0});
    // Box columns 1-2, rows 1-3 of a 4 x 5 map: rows are counted from the bottom.
    const std::string tall = pbm(4, 5, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    // Black at (1, 1) and (2, 3) of 5 rows: x runs from 1 to 2, y from 5 - 3 = 2 to 5 - 1 = 4.
    const std::string tall_box = "%%BoundingBox: 1 2 2 4\n";
    // Each box row, top row first, becomes "% " and the hex of its pixels: black is 1, the first
    // pixel is the top bit, and the row is padded with zeros to whole bytes, e.g. 10011 gives 98.
    // BeginPreview gives width, height, 1 and the line count; with no black pixel all counts are 0
    // and no hex lines follow. Option names may be shortened down to -b, and after one option a
    // further -bbonly is taken as a file name.
    const Case cases[] = {
        {"single pixel at row 2, column 5", {}, dot,
         magic + "%%BoundingBox: 5 8 5 8\n%%BeginPreview: 1 1 1 1\n% 80\n" + tail, "", 0},
        {"-bbonly: two lines", {"-bbonly"}, dot, magic + "%%BoundingBox: 5 8 5 8\n", "", 0},
        {"-b is enough", {"-b"}, dot, magic + "%%BoundingBox: 5 8 5 8\n", "", 0},
        {"rows of the box without black give zero digits", {}, tall,
         magic + tall_box + "%%BeginPreview: 2 3 1 3\n% 80\n% 00\n% 40\n" + tail, "", 0},
        {"8 wide: two digits, no filler, lower case", {}, pbm(10, 1, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0}),
         magic + "%%BoundingBox: 1 1 8 1\n%%BeginPreview: 8 1 1 1\n% ab\n" + tail, "", 0},
        {"5 wide: two digits", {}, pbm(5, 1, {1, 0, 0, 1, 1}),
         magic + "%%BoundingBox: 0 1 4 1\n%%BeginPreview: 5 1 1 1\n% 98\n" + tail, "", 0},
        {"9 wide: three digits and the filler", {}, pbm(9, 1, {1, 1, 1, 1, 0, 1, 1, 1, 1}),
         magic + "%%BoundingBox: 0 1 8 1\n%%BeginPreview: 9 1 1 1\n% f780\n" + tail, "", 0},
        {"box at the last column: pixels past it are white", {}, pbm(6, 1, {0, 0, 0, 0, 1, 1}),
         magic + "%%BoundingBox: 4 1 5 1\n%%BeginPreview: 2 1 1 1\n% c0\n" + tail, "", 0},
        {"pixels right of the box inside the row are white", {}, pbm(7, 2, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         magic + "%%BoundingBox: 0 2 2 2\n%%BeginPreview: 3 1 1 1\n% a0\n" + tail, "", 0},
        {"no black pixel: empty box and preview", {}, white,
         magic + "%%BoundingBox: 0 0 0 0\n%%BeginPreview: 0 0 1 0\n" + tail, "", 0},
        {"no black pixel, -bbonly", {"-bbonly"}, white, magic + "%%BoundingBox: 0 0 0 0\n", "", 0},
        {"empty map", {}, pbm(0, 0, {}), magic + "%%BoundingBox: 0 0 0 0\n%%BeginPreview: 0 0 1 0\n" + tail, "", 0},
        {"rows without columns", {}, pbm(0, 6, {}), magic + "%%BoundingBox: 0 0 0 0\n%%BeginPreview: 0 0 1 0\n" + tail,
         "", 0},
        {"plain input", {"-bb"}, pbm(10, 10, one_black(10, 10, 5, 2), true), magic + "%%BoundingBox: 5 8 5 8\n",
         "", 0},
        {"lone - is standard input", {"-"}, dot, magic + "%%BoundingBox: 5 8 5 8\n%%BeginPreview: 1 1 1 1\n% 80\n" + tail,
         "", 0},
        {"-bbonly twice: the second is a file", {"-bbonly", "-bbonly"}, dot, "",
         "pagepreview: -bbonly: No such file or directory\n", 1},
        {"unknown option", {"-x"}, dot, "", usage, 1},
        {"too long for -bbonly", {"-bbonlyx"}, dot, "", usage, 1},
        {"surplus argument", {"-", "more"}, dot, "", usage, 1},
        {"surplus after -bbonly", {"-bbonly", "-", "more"}, dot, "", usage, 1},
        {"gray map refused", {}, pgm(1, 1, 1, {0}), "", "pagepreview: *", 1},
    };
    // expect_err compares whole messages, except those whose expected text ends in "*".
    for (const Case& c : cases) {
        const Result r = run_tool("pagepreview", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

TEST(Pagepreview, NamedFileAndPrefixes) {
    TempDir dir;
    const std::string whole = pbm(13, 3, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string path = dir.write("in.pbm", whole);
    Result r = run_tool("pagepreview", {path});
    EXPECT_EQ(r.status, 0);
    // Black at (2, 0), (12, 1), (3, 2); columns 2-12 make three digits and a filler.
    EXPECT_EQ(r.out, magic + "%%BoundingBox: 2 1 12 3\n%%BeginPreview: 11 3 1 3\n% 8000\n% 0020\n% 4000\n" + tail);
    // Every proper prefix, the empty one included, must fail with status 1 and no output.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        r = run_tool("pagepreview", {}, whole.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
        EXPECT_EQ(r.out, "") << n;
    }
}

TEST(Pagepreview, RowsPromisedButMissingCostNothing) {
    // 50 million rows of one pixel promised, two bytes given: a reader that
    // sizes its storage by the header would take hundreds of MB first.
    TempDir dir;
    // A 1 x 50000000 header followed by only two bytes.
    const std::string path = dir.write("short.pbm", "P4\n1 50000000\n\x80\x00");
    const PeakRun p = peak_through_pipe("pagepreview", {}, path);
    EXPECT_EQ(p.status, 1);
    // peak_through_pipe reports peak memory in p.kb; a zero would mean nothing was measured, and
    // the limit is 100 * 1024.
    ASSERT_GT(p.kb, 0);
    EXPECT_LT(p.kb, 100 * 1024);
    const Result r = run_tool("pagepreview", {path});
    EXPECT_EQ(r.out, "");
    // rfind at position 0 checks that the message starts with "pagepreview: ".
    EXPECT_EQ(r.err.rfind("pagepreview: ", 0), 0u) << r.err;
}

}  // namespace
