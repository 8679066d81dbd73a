#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: scatter amount [ppmfile]\n        amount: # of pixels to displace a pixel by at most\n";

// Every pixel a color of its own, none black (an unwritten output pixel
// would show as black): red x + 1, green y + 1, blue 7.
std::string unique_image(int cols, int rows) {
    std::vector<int> s;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) s.insert(s.end(), {x + 1, y + 1, 7});
    return ppm(cols, rows, 255, s);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Scatter, Cases) {
    const std::string image = unique_image(5, 4);
    const std::string flat = ppm(3, 3, 65535, std::vector<int>(27, 4242));
    const Case cases[] = {
        {"amount 0 reproduces the input", {"0"}, image, image, "", 0},
        {"amount 0, plain input", {"0"}, ppm(2, 1, 9, {1, 2, 3, 4, 5, 6}, true), ppm(2, 1, 9, {1, 2, 3, 4, 5, 6}), "",
         0},
        {"one color stays one color", {"3"}, flat, flat, "", 0},
        {"one color, huge amount", {"2147483647"}, flat, flat, "", 0},
        {"one pixel", {"5"}, ppm(1, 1, 255, {1, 2, 3}), ppm(1, 1, 255, {1, 2, 3}), "", 0},
        {"empty image", {"4"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"negative amount", {"-1"}, image, "", "scatter: amount should be a positive number\n", 1},
        {"not a number", {"x1"}, image, "", usage, 1},
        {"no argument", {}, image, "", usage, 1},
        {"surplus argument after an open file", {"1", "-", "extra"}, image, "", usage, 1},
        {"missing file reported before surplus", {"1", "/nonexistent/x.ppm", "extra"}, "", "",
         "scatter: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("scatter", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Whatever the random sequence: each output pixel is an input pixel, and it
// comes from no farther than the displacement range allows. A draw lies in
// -((amount + 1) / 2) ... amount - (amount + 1) / 2; an output pixel is
// either fetched by its own visit or written by the visit of a pixel that
// moved onto it, so its source lies within the larger of the two bounds.
TEST(Scatter, OnlyNearbyInputColors) {
    const int cols = 23, rows = 17;
    const std::string in = unique_image(cols, rows);
    for (int amount : {1, 2, 3, 4, 7}) {
        const int low = (amount + 1) / 2, high = amount - low;
        const int reach = std::max(low, high);
        for (int run = 0; run < 3; ++run) {
            const Result r = run_tool("scatter", {std::to_string(amount)}, in);
            ASSERT_EQ(r.status, 0) << r.err;
            const Map m = parse_map(r.out);
            ASSERT_EQ(m.kind, '6');
            ASSERT_EQ(m.cols, cols);
            ASSERT_EQ(m.rows, rows);
            ASSERT_EQ(m.maxval, 255);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    const int* p = &m.samples[3 * (y * cols + x)];
                    ASSERT_EQ(p[2], 7) << "not an input color at " << x << "," << y;
                    const int sx = p[0] - 1, sy = p[1] - 1;
                    ASSERT_TRUE(sx >= 0 && sx < cols && sy >= 0 && sy < rows);
                    EXPECT_LE(std::abs(sx - x), reach) << "amount " << amount;
                    EXPECT_LE(std::abs(sy - y), reach) << "amount " << amount;
                }
        }
    }
}

// With amount 1 every draw is -1 or 0, so the bottom-right pixel is written
// only by its own visit, from itself or a neighbour above or to the left.
TEST(Scatter, AmountOneLooksUpAndLeft) {
    const int cols = 4, rows = 3;
    for (int run = 0; run < 5; ++run) {
        const Result r = run_tool("scatter", {"1"}, unique_image(cols, rows));
        ASSERT_EQ(r.status, 0);
        const Map m = parse_map(r.out);
        const int* p = &m.samples[3 * (rows * cols - 1)];
        EXPECT_TRUE(p[0] == cols || p[0] == cols - 1) << p[0];
        EXPECT_TRUE(p[1] == rows || p[1] == rows - 1) << p[1];
    }
}

// The tool seeds the runtime's generator with the time in seconds, so a run
// is reproduced here from the seconds around it: dx is drawn before dy for
// every pixel, and each exchange reads from the unchanged input.
std::vector<int> scatter_model(unsigned seed, int cols, int rows, int amount) {
    std::vector<int> in, out(static_cast<std::size_t>(cols * rows) * 3, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) in.insert(in.end(), {x + 1, y + 1, 7});
    auto at = [cols](int x, int y) { return static_cast<std::size_t>(3 * (y * cols + x)); };
    auto copy = [&](int tx, int ty, int sx, int sy) {
        for (int i = 0; i < 3; ++i) out[at(tx, ty) + i] = in[at(sx, sy) + i];
    };
    std::srand(seed);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int dx = std::rand() % (amount + 1) - (amount + 1) / 2;
            const int dy = std::rand() % (amount + 1) - (amount + 1) / 2;
            const int tx = x + dx, ty = y + dy;
            if (tx >= 0 && tx < cols && ty >= 0 && ty < rows) {
                copy(tx, ty, x, y);
                copy(x, y, tx, ty);
            } else {
                copy(x, y, x, y);
            }
        }
    return out;
}

TEST(Scatter, FollowsTheRuntimeGenerator) {
    const int cols = 11, rows = 7;
    for (int amount : {1, 2, 3, 6}) {
        const auto t0 = static_cast<unsigned>(std::time(nullptr));
        const Result r = run_tool("scatter", {std::to_string(amount)}, unique_image(cols, rows));
        const auto t1 = static_cast<unsigned>(std::time(nullptr));
        ASSERT_EQ(r.status, 0) << r.err;
        const Map m = parse_map(r.out);
        bool found = false;
        for (unsigned seed = t0; seed <= t1 && !found; ++seed)
            found = m.samples == scatter_model(seed, cols, rows, amount);
        EXPECT_TRUE(found) << "amount " << amount;
    }
}

// The picture is held whole, but memory follows what the input holds: a
// header promising a huge picture over a few bytes ends at the missing data,
// and a long picture without columns needs no row table.
TEST(Scatter, MemoryFollowsTheInput) {
    ASSERT_TRUE(have_program("/usr/bin/time")) << "this check needs GNU time";
    struct Claim {
        const char* what;
        std::string in, out;
        int status;
    };
    const Claim claims[] = {
        {"100000 x 100000 over one pixel", "P6\n100000 100000\n255\n\x01\x02\x03", "", 1},
        {"1048576 rows without columns", "P6\n0 1048576\n255\n", "P6\n0 1048576\n255\n", 0},
        {"1000000 rows of one column over one pixel", "P6\n1 1000000\n255\n\x01\x02\x03", "", 1},
    };
    for (const Claim& c : claims) {
        TempDir dir;
        const Result r =
            run_program("/usr/bin/time", {"-f", "%M", "-o", dir.file("peak"), tool_path("scatter"), "2"}, c.in);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(r.err.rfind("scatter: ", 0), 0u) << c.what << ": " << r.err;
            EXPECT_EQ(r.err.find("memory"), std::string::npos) << c.what << ": " << r.err;
        }
        const long kb = time_report_kb(dir.file("peak"));
        ASSERT_GT(kb, 0) << c.what;
        EXPECT_LT(kb, 64 * 1024) << c.what;
    }
}

TEST(Scatter, FileAndBadInput) {
    TempDir dir;
    const std::string in = unique_image(3, 2);
    Result r = run_tool("scatter", {"0", dir.write("in.ppm", in)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, in);

    for (std::size_t n = 0; n < in.size(); ++n) {
        r = run_tool("scatter", {"2"}, in.substr(0, n));
        EXPECT_TRUE(coloreffects::clean_failure(r, "scatter")) << n;
        EXPECT_EQ(r.out, "") << n;
    }
}

}  // namespace
