#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: jitterrows shift [ppmfile]\n        shift: maximum number of pixels to shift a line by\n";

// Row y, pixel x: red x + 1, green y + 1, blue 7.
std::string unique_image(int cols, int rows) {
    std::vector<int> s;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) s.insert(s.end(), {x + 1, y + 1, 7});
    return ppm(cols, rows, 255, s);
}

// The red samples of one row shifted by s (negative: left), the uncovered
// positions repeating the outermost pixel.
std::vector<int> shifted(int cols, int s) {
    std::vector<int> reds;
    for (int x = 0; x < cols; ++x) reds.push_back(std::clamp(x - s, 0, cols - 1) + 1);
    return reds;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Jitterrows, Cases) {
    const std::string image = unique_image(5, 3);
    const std::string column = ppm(1, 3, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Case cases[] = {
        {"shift 0 reproduces the input", {"0"}, image, image, "", 0},
        {"a one-pixel-wide image is unchanged", {"1"}, column, column, "", 0},
        {"one pixel wide, shift cut to the width", {"9"}, column, column,
         "jitterrows: shift amount is larger than picture width - reset to 1\n", 0},
        {"zero width, any shift", {"3"}, ppm(0, 2, 255, {}), ppm(0, 2, 255, {}),
         "jitterrows: shift amount is larger than picture width - reset to 0\n", 0},
        {"shift 0 on an empty image says nothing", {"0"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"negative shift", {"-1"}, image, "", "jitterrows: shift factor must be 0 or more\n", 1},
        {"not a number", {"many"}, image, "", usage, 1},
        {"no argument", {}, image, "", usage, 1},
        {"surplus argument after an open file", {"1", "-", "extra"}, image, "", usage, 1},
        {"missing file reported before surplus", {"1", "/nonexistent/x.ppm", "extra"}, "", "",
         "jitterrows: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("jitterrows", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Whatever the random sequence: each row is its input row moved as a whole
// by some s in -((shift + 1) / 2) ... shift - (shift + 1) / 2, with edge
// repetition, and the other samples untouched.
TEST(Jitterrows, RowsMoveWithinTheRange) {
    const int cols = 9, rows = 60;
    const std::string in = unique_image(cols, rows);
    for (int shift : {1, 2, 3, 4, 9, 100}) {
        const int cut = std::min(shift, cols);
        const int low = -((cut + 1) / 2), high = cut - (cut + 1) / 2;
        const Result r = run_tool("jitterrows", {std::to_string(shift)}, in);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, shift > cols ? "jitterrows: shift amount is larger than picture width - reset to 9\n" : "");
        const Map m = parse_map(r.out);
        ASSERT_EQ(m.kind, '6');
        ASSERT_EQ(m.cols, cols);
        ASSERT_EQ(m.rows, rows);
        for (int y = 0; y < rows; ++y) {
            std::vector<int> reds;
            for (int x = 0; x < cols; ++x) {
                const int* p = &m.samples[3 * (y * cols + x)];
                EXPECT_EQ(p[1], y + 1);
                EXPECT_EQ(p[2], 7);
                reds.push_back(p[0]);
            }
            bool found = false;
            for (int s = low; s <= high && !found; ++s) found = reds == shifted(cols, s);
            EXPECT_TRUE(found) << "shift " << shift << ", row " << y;
        }
    }
}

// Shifted right by 2, A B C D E becomes A A A B C; left by 2, C D E E E.
TEST(Jitterrows, EdgeRepetition) {
    EXPECT_EQ(shifted(5, 2), (std::vector<int>{1, 1, 1, 2, 3}));
    EXPECT_EQ(shifted(5, -2), (std::vector<int>{3, 4, 5, 5, 5}));
    // With shift 3 (range -2 ... 1) over many rows, every row of a five-wide
    // image is one of the four shapes.
    const Result r = run_tool("jitterrows", {"3"}, unique_image(5, 200));
    ASSERT_EQ(r.status, 0);
    const Map m = parse_map(r.out);
    for (int y = 0; y < 200; ++y) {
        std::vector<int> reds;
        for (int x = 0; x < 5; ++x) reds.push_back(m.samples[3 * (y * 5 + x)]);
        const bool ok = reds == shifted(5, -2) || reds == shifted(5, -1) || reds == shifted(5, 0) ||
                        reds == shifted(5, 1);
        EXPECT_TRUE(ok) << "row " << y;
    }
}

// The tool seeds the runtime's generator with the time in seconds, so a run
// is reproduced here from the seconds around it: one draw per row, before
// the row is read, and a shift cut to the width draws over the cut range.
TEST(Jitterrows, FollowsTheRuntimeGenerator) {
    const int cols = 6, rows = 40;
    for (int shift : {1, 2, 5, 6, 50}) {
        const int cut = std::min(shift, cols);
        const auto t0 = static_cast<unsigned>(std::time(nullptr));
        const Result r = run_tool("jitterrows", {std::to_string(shift)}, unique_image(cols, rows));
        const auto t1 = static_cast<unsigned>(std::time(nullptr));
        ASSERT_EQ(r.status, 0) << r.err;
        const Map m = parse_map(r.out);
        bool found = false;
        for (unsigned seed = t0; seed <= t1 && !found; ++seed) {
            std::srand(seed);
            std::vector<int> want;
            for (int y = 0; y < rows; ++y) {
                const int s = std::rand() % (cut + 1) - (cut + 1) / 2;
                for (int red : shifted(cols, s)) want.insert(want.end(), {red, y + 1, 7});
            }
            found = m.samples == want;
        }
        EXPECT_TRUE(found) << "shift " << shift;
    }
}

TEST(Jitterrows, FileAndBadInput) {
    TempDir dir;
    const std::string in = unique_image(3, 2);
    Result r = run_tool("jitterrows", {"0", dir.write("in.ppm", in)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, in);

    for (std::size_t n = 0; n < in.size(); ++n) {
        r = run_tool("jitterrows", {"2"}, in.substr(0, n));
        EXPECT_TRUE(coloreffects::clean_failure(r, "jitterrows")) << n;
    }
}

// Two rows in memory, whatever the height.
TEST(Jitterrows, TallMapFromAPipe) { coloreffects::expect_streams("jitterrows", {"20"}); }

}  // namespace
