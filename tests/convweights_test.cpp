/*
 * Checks the gray-map kernel that convweights prints. Its output is compared with fixed text and
 * with kernel(), which redoes the weight formula on its own. A second test reads back the samples
 * of the 2.5 kernel.
 */
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// The text expected for sizes the tool refuses and for malformed options.
const std::string usage = "usage: convweights [-weight f] width [height]\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

// The kernel text from the weight formula, worked out here on its own.
std::string kernel(double xsize, double ysize, double weight) {
    // Sizes round up to whole elements: 2.5 gives 3, and 3 stays 3 because 3.999 truncates.
    const int width = static_cast<int>(xsize + 0.999), height = static_cast<int>(ysize + 0.999);
    // The centre sits at (size - 1) / 2, so for 2.5 it is 0.75 and falls between elements.
    const double cx = (xsize - 1) / 2, cy = (ysize - 1) / 2;
    std::vector<double> k;
    double most = 0;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            // The weight is 1 at the centre and falls as 1 / (1 + weight * distance).
            k.push_back(1 / (1 + weight * std::hypot(j - cx, i - cy)));
            most = std::max(most, k.back());
        }
    std::string s = "P2\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            char cell[16];
            std::snprintf(cell, sizeof cell, " %3d",
                          static_cast<int>((k[static_cast<std::size_t>(i * width + j)] / (2 * most) + 0.5) * 255));
            s += cell;
        }
        s += "\n";
    }
    return s;
}

TEST(Convweights, Cases) {
    // The expected 3 x 3 output at the default weight, worked through in kernel().
    const std::string three = "P2\n3 3\n255\n 140 145 140\n 145 255 145\n 140 145 140\n";
    // Each size must be above 1; 1.0, 0.5 and nan get the usage text, while text that is not a
    // number gets its own message. A weight must be finite and not negative. A size of 1e10 does
    // not fit an int and is refused.
    const Case cases[] = {
        {"3 by 3, default weight 6", {"3", "3"}, three, "", 0},
        {"height defaults to width", {"3"}, three, "", 0},
        {"weight 0: 255 everywhere", {"-weight", "0", "4", "2"}, "P2\n4 2\n255\n 255 255 255 255\n 255 255 255 255\n", "", 0},
        {"-w is enough", {"-w", "0", "2"}, "P2\n2 2\n255\n 255 255\n 255 255\n", "", 0},
        // 2.5 makes 3 elements around 0.75: none on the centre, the nearest is 255.
        {"size 2.5", {"2.5"}, kernel(2.5, 2.5, 6), "", 0},
        {"weight 1, 5 by 2", {"-weight", "1", "5", "2"}, kernel(5, 2, 1), "", 0},
        {"large weight", {"-weight", "1e300", "3"}, kernel(3, 3, 1e300), "", 0},
        {"x size 1.0", {"1.0"}, "", usage, 1},
        {"x size 0.5", {"0.5"}, "", usage, 1},
        {"y size 1", {"3", "1"}, "", usage, 1},
        {"x size nan", {"nan"}, "", usage, 1},
        {"x size not a number", {"abc"}, "", "convweights: error reading input kernel x size, (abc)\n", 1},
        {"y size not a number", {"3", "z"}, "", "convweights: error reading input kernel y size, (z)\n", 1},
        {"three sizes", {"3", "3", "3"}, "", usage, 1},
        {"no size", {}, "", usage, 1},
        {"-weight without value", {"-weight"}, "", usage, 1},
        {"-weight not a number", {"-weight", "x", "3"}, "", usage, 1},
        {"unknown option", {"-x", "3"}, "", usage, 1},
        {"negative weight", {"-weight", "-0.5", "3"}, "", "convweights: weight must be a number of 0 or more, not -0.5\n", 1},
        {"weight nan", {"-weight", "nan", "3"}, "", "convweights: weight must be a number of 0 or more, not nan\n", 1},
        {"weight inf", {"-weight", "inf", "3"}, "", "convweights: weight must be a number of 0 or more, not inf\n", 1},
        {"size beyond an int", {"1e10"}, "", "convweights: kernel size too large\n", 1},
    };
    // The tool reads no input, so each case is run with arguments only.
    for (const Case& c : cases) {
        const Result r = run_tool("convweights", c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Convweights, NearestElementIs255) {
    const Result r = run_tool("convweights", {"2.5"});
    ASSERT_EQ(r.status, 0);
    const Map m = parse_map(r.out);
    ASSERT_EQ(m.cols, 3);
    ASSERT_EQ(m.rows, 3);
    EXPECT_EQ(m.samples[4], 255);  // (1, 1) is 0.35 from (0.75, 0.75)
    // (0, 0): d = 1.0607, k = 0.1358 against 0.3204: trunc(0.7119 * 255).
    EXPECT_EQ(m.samples[0], 181);
    // Follows from the scale in kernel(): no element can fall below (0 + 0.5) * 255, truncated to
    // 127.
    for (int s : m.samples) EXPECT_GE(s, 127);
}

}  // namespace
