/*
 * Runs the linedarken tool. It scales every sample of rows 0, 2, 4 and so on by a dim factor from
 * 0 to 1, copies the other rows unchanged, and writes a color PPM even for gray input. A table
 * checks the truncated products, 16-bit samples, gray input, range and usage errors, and which
 * error wins between a missing file and a surplus argument. Other tests cover a named file, every
 * truncated prefix, and memory use on a tall piped picture.
 */
#include <gtest/gtest.h>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: linedarken dimfactor [ppmfile]\n        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";
// Note the space before the newline. The tool prints this for numbers that parse but fall outside
// 0..1, nan included.
const std::string range = "linedarken: dim factor must be in the range from 0.0 to 1.0 \n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Linedarken, Cases) {
    // Four rows of one pixel: rows 0 and 2 are dimmed, 1 and 3 copied.
    const std::string four = ppm(1, 4, 255, {255, 1, 200, 255, 1, 200, 255, 1, 200, 255, 1, 200});
    // The results match a multiplier of factor * 65536, truncated and applied as sample *
    // multiplier >> 16. For 0.3 that gives 19660, so 255 -> 76 and 200 -> 59. For 0.5 it gives
    // 32768, so 1 -> 0, 101 -> 50 and 65535 -> 32767.
    const Case cases[] = {
        {"half dims even rows only: 255 to 127, 1 to 0", {"0.5"}, four,
         ppm(1, 4, 255, {127, 0, 100, 255, 1, 200, 127, 0, 100, 255, 1, 200}), "", 0},
        {"0.0 blackens even rows, keeps odd rows", {"0"}, four,
         ppm(1, 4, 255, {0, 0, 0, 255, 1, 200, 0, 0, 0, 255, 1, 200}), "", 0},
        {"0.3 gives multiplier 19660: 255 to 76", {"0.3"}, four,
         ppm(1, 4, 255, {76, 0, 59, 255, 1, 200, 76, 0, 59, 255, 1, 200}), "", 0},
        {"1.0 keeps every sample at maxval 65535", {"1.0"}, ppm(2, 2, 65535, {65535, 0, 1, 32768, 65534, 7, 9, 8, 7, 65535, 65535, 65535}),
         ppm(2, 2, 65535, {65535, 0, 1, 32768, 65534, 7, 9, 8, 7, 65535, 65535, 65535}), "", 0},
        {"a one-row image is dimmed entirely", {"0.5"}, ppm(3, 1, 255, {255, 255, 255, 2, 2, 2, 100, 101, 102}),
         ppm(3, 1, 255, {127, 127, 127, 1, 1, 1, 50, 50, 51}), "", 0},
        {"16-bit even row", {"0.5"}, ppm(1, 2, 65535, {65535, 1, 3, 65535, 1, 3}),
         ppm(1, 2, 65535, {32767, 0, 1, 65535, 1, 3}), "", 0},
        {"gray input becomes color", {"0.5"}, pgm(1, 2, 255, {255, 255}),
         ppm(1, 2, 255, {127, 127, 127, 255, 255, 255}), "", 0},
        {"empty image", {"0.5"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"above 1", {"1.0001"}, four, "", range, 1},
        {"below 0", {"-0.1"}, four, "", range, 1},
        {"not a number is out of range", {"nan"}, four, "", range, 1},
        {"not a number", {"abc"}, four, "", usage, 1},
        {"no argument", {}, four, "", usage, 1},
        {"surplus argument after an open file", {"0.5", "-", "extra"}, four, "", usage, 1},
        {"missing file reported before surplus", {"0.5", "/nonexistent/x.ppm", "extra"}, "", "",
         "linedarken: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("linedarken", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Linedarken, NamedFileAndBadInput) {
    TempDir dir;
    // Three rows: the first and third are halved, and the middle one is copied.
    const std::string path = dir.write("in.ppm", ppm(1, 3, 255, {10, 20, 30, 10, 20, 30, 10, 20, 30}));
    Result r = run_tool("linedarken", {"0.5", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(1, 3, 255, {5, 10, 15, 10, 20, 30, 5, 10, 15}));

    const std::string whole = ppm(2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // n stops one byte short of the whole file, so every run lacks part of the header or at least
    // one sample.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        r = run_tool("linedarken", {"0.5"}, whole.substr(0, n));
        EXPECT_TRUE(coloreffects::clean_failure(r, "linedarken")) << n;
    }
}

// Two rows in memory, whatever the height.
TEST(Linedarken, TallMapFromAPipe) { coloreffects::expect_streams("linedarken", {"0.5"}); }

}  // namespace
