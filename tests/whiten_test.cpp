/*
 * Runs the whiten tool as a child process with given arguments and standard input, and compares
 * exit status, standard output and standard error exactly. A table of cases covers the arithmetic,
 * gray-to-color output, argument parsing and error messages. A sweep checks every 8-bit sample
 * against the formula, every truncated prefix of an image must fail cleanly, and a shared helper
 * checks that memory stays flat as the height grows.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: whiten flashfactor [ppmfile]\n        flashfactor: 0.0 = original picture, 1.0 = total whiteout\n";
// The space before the newline belongs to the expected text, because stderr is compared byte for
// byte.
const std::string range = "whiten: flash factor must be in the range from 0.0 to 1.0 \n";

// One run of the tool: arguments, standard input, expected stdout and stderr, and exit status;
// what labels any failure.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Whiten, Cases) {
    const std::string sample = ppm(1, 1, 255, {0, 100, 255});
    const Case cases[] = {
        {"half: 0 to 127, 100 to 177, maxval stays", {"0.5"}, sample, ppm(1, 1, 255, {127, 177, 255}), "", 0},
        {"0.0 keeps every sample", {"0.0"}, ppm(2, 1, 65535, {0, 1, 65535, 32768, 7, 65534}),
         ppm(2, 1, 65535, {0, 1, 65535, 32768, 7, 65534}), "", 0},
        {"1.0 is all maxval", {"1"}, ppm(2, 1, 1000, {0, 999, 5, 1000, 0, 0}),
         ppm(2, 1, 1000, {1000, 1000, 1000, 1000, 1000, 1000}), "", 0},
        // 0 + floor(65535 * 32768 / 65536) = 32767: the product needs all 32 bits.
        {"16-bit half truncates", {"0.5"}, ppm(1, 1, 65535, {0, 65535, 1}), ppm(1, 1, 65535, {32767, 65535, 32768}),
         "", 0},
        // 0.3 gives 19660: 50 + floor(205 * 19660 / 65536) = 50 + 61.
        {"0.3 uses the truncated multiplier", {"0.3"}, ppm(1, 1, 255, {50, 0, 255}), ppm(1, 1, 255, {111, 76, 255}),
         "", 0},
        {"trailing letters ignored", {"0.5x"}, sample, ppm(1, 1, 255, {127, 177, 255}), "", 0},
        {"gray input becomes color", {"0.5"}, pgm(2, 1, 255, {0, 255}), ppm(2, 1, 255, {127, 127, 127, 255, 255, 255}),
         "", 0},
        {"plain input, raw output", {"0.5"}, ppm(1, 1, 255, {0, 100, 255}, true), ppm(1, 1, 255, {127, 177, 255}), "",
         0},
        {"empty image", {"0.5"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"above 1", {"1.0001"}, sample, "", range, 1},
        {"below 0", {"-0.1"}, sample, "", range, 1},
        {"not a number is out of range", {"nan"}, sample, "", range, 1},
        {"not a number", {"abc"}, sample, "", usage, 1},
        {"no argument", {}, sample, "", usage, 1},
        {"lone dash is standard input", {"0.5", "-"}, sample, ppm(1, 1, 255, {127, 177, 255}), "", 0},
        {"surplus argument after an open file", {"0.5", "-", "extra"}, sample, "", usage, 1},
        {"missing file reported before surplus", {"0.5", "/nonexistent/x.ppm", "extra"}, "", "",
         "whiten: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("whiten", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Every 8-bit sample against s + floor((maxval - s) * m / 65536), for a few factors.
TEST(Whiten, AllSamplesAgainstFormula) {
    std::vector<int> samples;
    // Each pixel is (s, s, 255 - s), so all 256 values appear in every channel, 0 and 255
    // included.
    for (int s = 0; s < 256; ++s) samples.insert(samples.end(), {s, s, 255 - s});
    const std::string in = ppm(256, 1, 255, samples);
    // m is the factor times 65536, truncated: 0.1 gives 6553.6, kept as 6553; 0.999 gives
    // 65470.464, kept as 65470.
    for (const auto& [text, m] : {std::pair{"0.1", 6553}, {"0.25", 16384}, {"0.75", 49152}, {"0.999", 65470}}) {
        std::vector<int> want;
        // The product is done in 64 bits; for s = 0 and m = 16384 it is 255 * 16384 / 65536 =
        // 63.75, floored to 63.
        for (int s : samples) want.push_back(s + static_cast<int>((std::uint64_t(255 - s) * m) / 65536));
        const Result r = run_tool("whiten", {text}, in);
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_EQ(r.out, ppm(256, 1, 255, want)) << text;
    }
}

TEST(Whiten, NamedFileAndBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.ppm", ppm(2, 1, 255, {0, 100, 255, 10, 20, 30}));
    Result r = run_tool("whiten", {"0.5", path});
    EXPECT_EQ(r.status, 0);
    // Second pixel at m = 32768: 10 + floor(245 / 2) = 132, 20 + floor(235 / 2) = 137, 30 +
    // floor(225 / 2) = 142.
    EXPECT_EQ(r.out, ppm(2, 1, 255, {127, 177, 255, 132, 137, 142}));

    const std::string whole = ppm(2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // n runs from the empty input up to the file missing only its last byte, so every prefix
    // tested is incomplete.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        r = run_tool("whiten", {"0.5"}, whole.substr(0, n));
        EXPECT_TRUE(coloreffects::clean_failure(r, "whiten")) << n;
    }
}

// Two rows in memory, whatever the height.
TEST(Whiten, TallMapFromAPipe) { coloreffects::expect_streams("whiten", {"0.5"}); }

}  // namespace
