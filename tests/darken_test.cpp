/*
 * Checks darken, which scales every sample of a map by a factor from 0 to 1 and writes a raw color
 * map at the same maxval. A table checks exact output, including gray and bit-map input turned
 * into color. Another test reads a named file and truncated raster data.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: darken dimfactor [ppmfile]\n        dimfactor: 0.0 = total blackness, 1.0 = original picture\n";
// The space before the newline is part of the expected message.
const std::string range = "darken: dim factor must be in the range from 0.0 to 1.0 \n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Darken, Cases) {
    // A single color pixel, 255 1 200, at maxval 255.
    const std::string gray255 = ppm(1, 1, 255, {255, 1, 200});
    // The expected samples agree with a multiplier of factor * 65536, truncated, then sample *
    // multiplier / 65536, truncated. At 0.3 the multiplier is 19660: 255 gives 76 and 200 gives
    // 59. At 0.5 the multiplier is 32768: 255 gives 127 and 1 gives 0.
    const Case cases[] = {
        {"half: 255 to 127, 1 to 0", {"0.5"}, gray255, ppm(1, 1, 255, {127, 0, 100}), "", 0},
        {"0.3 gives multiplier 19660", {"0.3"}, gray255, ppm(1, 1, 255, {76, 0, 59}), "", 0},
        {"1.0 keeps every sample", {"1.0"}, ppm(2, 1, 65535, {65535, 0, 1, 32768, 65534, 7}),
         ppm(2, 1, 65535, {65535, 0, 1, 32768, 65534, 7}), "", 0},
        {"0.0 is black at the same maxval", {"0"}, ppm(1, 1, 1000, {1000, 999, 5}), ppm(1, 1, 1000, {0, 0, 0}), "", 0},
        {"minus zero is accepted", {"-0.0"}, gray255, ppm(1, 1, 255, {0, 0, 0}), "", 0},
        {"trailing letters ignored", {"0.5x"}, gray255, ppm(1, 1, 255, {127, 0, 100}), "", 0},
        {"leading blanks skipped", {"  0.5"}, gray255, ppm(1, 1, 255, {127, 0, 100}), "", 0},
        {"plain input, raw output", {"0.5"}, ppm(1, 1, 255, {255, 1, 200}, true), ppm(1, 1, 255, {127, 0, 100}), "", 0},
        {"gray input becomes color", {"0.5"}, pgm(2, 1, 255, {255, 10}), ppm(2, 1, 255, {127, 127, 127, 5, 5, 5}), "", 0},
        {"bit map input at maxval 1", {"1"}, pbm(2, 1, {1, 0}), ppm(2, 1, 1, {0, 0, 0, 1, 1, 1}), "", 0},
        {"empty image", {"0.5"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"above 1", {"1.0001"}, gray255, "", range, 1},
        {"below 0", {"-0.1"}, gray255, "", range, 1},
        {"not a number is out of range", {"nan"}, gray255, "", range, 1},
        {"infinity is out of range", {"inf"}, gray255, "", range, 1},
        {"not a number", {"abc"}, gray255, "", usage, 1},
        {"no argument", {}, gray255, "", usage, 1},
        {"lone dash is standard input", {"0.5", "-"}, gray255, ppm(1, 1, 255, {127, 0, 100}), "", 0},
        {"surplus argument after an open file", {"0.5", "-", "extra"}, gray255, "", usage, 1},
        {"missing file reported before surplus", {"0.5", "/nonexistent/x.ppm", "extra"}, "", "",
         "darken: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    // Each case feeds `in` on standard input and compares all three results exactly.
    for (const Case& c : cases) {
        const Result r = run_tool("darken", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Darken, ReadsNamedFileAndBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.ppm", ppm(2, 1, 255, {10, 20, 30, 40, 50, 60}));
    Result r = run_tool("darken", {"0.5", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(2, 1, 255, {5, 10, 15, 20, 25, 30}));

    // Raster data of a 2 x 2 color map is 12 bytes; "abc" gives only 3. Only the words "premature
    // EOF" are required in the message.
    r = run_tool("darken", {"0.5"}, "P6\n2 2\n255\nabc");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

}  // namespace
