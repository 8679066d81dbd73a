/*
 * Runs mosaicterm on bit maps and compares its output with a whole expected screen: a fixed escape
 * prefix, exactly 23 text lines, and a fixed suffix. Each character stands for a cell 2 pixels
 * wide and 3 high, and an all-black line comes out empty. Errors checks the usage message, and
 * checks that a truncated bit map fails with no output.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Written before the first line of every screen, whatever the image.
const std::string start = "\033[H\033[J\033[?3h\033)}\016";
const std::string finish = "\033(B\017";

// Pads to 23 lines when lines is shorter, each ending in a newline, so an empty vector gives 23
// empty lines.
std::string screen(const std::vector<std::string>& lines) {
    std::string s = start;
    for (int l = 0; l < 23; ++l) s += (l < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(l)] : "") + "\n";
    return s + finish;
}

TEST(Mosaicterm, Screens) {
    std::vector<int> big(300 * 100, 0);  // white, one black pixel inside, one outside the screen
    // Black pixel at x 4, y 5 lands in cell (2, 1), since 4 / 2 = 2 and 5 / 3 = 1, inside the 132
    // x 23 cells shown.
    big[5 * 300 + 4] = 1;
    big[70 * 300 + 0] = 0;
    // 132 cells of 127, the all-white character, on every screen line.
    std::string full_line(132, static_cast<char>(127));
    std::vector<std::string> big_lines(23, full_line);
    big_lines[1][2] = static_cast<char>(127 - 16);  // pixel (4, 5): column 0, row 2 of cell (2, 1)
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out;
    };
    // The expected characters are 32 plus a weight for each white pixel of a cell: 1 for (0, 0),
    // 16 for (0, 2), 64 for (1, 2), and 127 in all when all six are white. A leading black cell
    // still prints as a space, as in " !".
    const Case cases[] = {
        {"all black", {}, pbm(10, 9, std::vector<int>(90, 1)), screen({})},
        {"all white 2 x 3", {}, pbm(2, 3, {0, 0, 0, 0, 0, 0}), screen({std::string(1, static_cast<char>(127))})},
        {"white pixel at (1, 2)", {}, pbm(2, 3, {1, 1, 1, 1, 1, 0}), screen({"`"})},
        {"white at (0, 0) of the second cell", {}, pbm(4, 3, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}), screen({" !"})},
        {"300 x 100 cut to 264 x 69", {}, pbm(300, 100, big), screen(big_lines)},
        {"lone dash", {"-"}, pbm(2, 3, {1, 1, 1, 1, 1, 0}), screen({"`"})},
    };
    // Every case must succeed; standard error is printed with the name to help find the cause.
    for (const Case& c : cases) {
        const Result r = run_tool("mosaicterm", c.args, c.in);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST(Mosaicterm, Errors) {
    // Both an unknown option and two file names give the usage line.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-x"}, {"a", "b"}}) {
        const Result r = run_tool("mosaicterm", args, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "usage: mosaicterm [pbmfile]\n");
    }
    // An 8 x 100 bit map with only 2 data bytes: the run must fail and print no partial screen.
    const Result r = run_tool("mosaicterm", {}, "P4\n8 100\n\x01\x02");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

}  // namespace
