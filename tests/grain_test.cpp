/*
 * Tests the grain tool, which takes a width and height and writes a 16-bit binary map of noise.
 * Bad arguments must give either the usage text or the positivity message, with status 1 and
 * nothing on standard output. A good run must reproduce the C library generator's sequence for one
 * of the seconds the run spans.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: grain width height\n        width and height are picture dimensions in pixels\n";
const std::string not_positive = "grain: picture dimensions should be positive numbers\n";

// One run's arguments, with the standard output, error text and exit status it must give.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

TEST(Grain, ArgumentCases) {
    const Case cases[] = {
        {"no argument", {}, "", usage, 1},
        {"one argument", {"3"}, "", usage, 1},
        {"width not a number", {"x", "3"}, "", usage, 1},
        {"height not a number", {"3", "y"}, "", usage, 1},
        {"width too large for an int", {"99999999999", "1"}, "", usage, 1},
        {"width 0", {"0", "3"}, "", not_positive, 1},
        {"height -1", {"3", "-1"}, "", not_positive, 1},
        {"sizes checked before the surplus", {"0", "3", "extra"}, "", not_positive, 1},
        {"three arguments", {"3", "3", "extra"}, "", usage, 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("grain", c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// The map must be the generator's sequence, seeded with some second of the
// run and taken modulo 65535, so no sample is 65535.
void expect_seeded_noise(int width, int height) {
    // The clock is read before and after the run so that every second the tool could have seeded
    // from is tried; a run crossing one second boundary tries two seeds.
    const std::time_t before = std::time(nullptr);
    const Result r = run_tool("grain", {std::to_string(width), std::to_string(height)});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const Map m = parse_map(r.out);
    ASSERT_EQ(m.kind, '5');
    ASSERT_EQ(m.cols, width);
    ASSERT_EQ(m.rows, height);
    ASSERT_EQ(m.maxval, 65535);
    bool matched = false;
    for (std::time_t t = before; t <= after && !matched; ++t) {
        // Reseeding restarts the sequence for each candidate second, and taking it modulo 65535
        // keeps every sample in 0 to 65534.
        std::srand(static_cast<unsigned>(t));
        std::vector<int> want;
        for (int i = 0; i < width * height; ++i) want.push_back(std::rand() % 65535);
        matched = want == m.samples;
    }
    EXPECT_TRUE(matched) << "not the generator's sequence for any second of the run";
    for (int s : m.samples) ASSERT_LT(s, 65535);
}

TEST(Grain, SamplesAreTheSeededSequence) {
    // Sizes from a single sample up to 300 x 200 = 60000 samples.
    expect_seeded_noise(1, 1);
    expect_seeded_noise(7, 5);
    expect_seeded_noise(300, 200);
}

}  // namespace
