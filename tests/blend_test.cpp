/*
 * Tests the blend tool, which mixes two maps by a fade factor. A case table checks the exact
 * output, exit status and messages. A grid of 8-bit pairs is checked against a floor formula
 * computed here. Other tests cover command-line errors, a second input cut at every length, and
 * both inputs read from pipes through the coloreffects helpers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: blend fadefactor ppmfile1 ppmfile2\n        fadefactor: 0.0 = only ppmfile1, 1.0 = only ppmfile2\n";
// Matched exactly, including the blank before the newline.
const std::string range = "blend: fade factor must be in the range from 0.0 to 1.0 \n";

struct Case {
    const char* what;
    std::string factor;
    std::string first, second;  // file contents
    std::string out, err;
    int status;
};

TEST(Blend, Cases) {
    // a and b are chosen so samples move both up and down between the two images, and one sample,
    // 7, stays the same.
    const std::string a = ppm(3, 1, 255, {0, 255, 11, 100, 100, 0, 255, 0, 7});
    const std::string b = ppm(3, 1, 255, {255, 0, 0, 101, 99, 255, 0, 255, 7});
    // Both 16-bit images hold 0, 65535 and 40000, in opposite order for the first two samples.
    const std::string wide16 = ppm(1, 1, 65535, {0, 65535, 40000});
    const std::string other16 = ppm(1, 1, 65535, {65535, 0, 40000});
    const Case cases[] = {
        // 0 to 255 and 255 to 0 both give 127; 11 to 0 gives 5 (11 + floor(-5.5)).
        {"half rounds toward minus infinity", "0.5", a, b, ppm(3, 1, 255, {127, 127, 5, 100, 99, 127, 127, 127, 7}),
         "", 0},
        {"0.0 is the first image", "0", a, b, a, "", 0},
        {"1.0 is the second image", "1.0", a, b, b, "", 0},
        {"1.0 at maxval 65535 needs more than 32 bits", "1", wide16, other16, other16, "", 0},
        {"0.0 at maxval 65535", "0", wide16, other16, wide16, "", 0},
        // 0.3 gives 19660: 0 + floor(65535 * 19660 / 65536) = 19659; 65535 + floor(-19659.7) = 45875.
        {"16-bit 0.3 both ways", "0.3", wide16, other16, ppm(1, 1, 65535, {19659, 45875, 40000}), "", 0},
        {"plain and raw are different types", "0.5", ppm(1, 1, 255, {1, 2, 3}, true), ppm(1, 1, 255, {1, 2, 3}), "",
         "blend: images have different PxM types\n", 1},
        {"gray and color are different types", "0.5", pgm(1, 1, 255, {1}), ppm(1, 1, 255, {1, 1, 1}), "",
         "blend: images have different PxM types\n", 1},
        {"different maxval", "0.5", ppm(1, 1, 255, {1, 2, 3}), ppm(1, 1, 1023, {1, 2, 3}), "",
         "blend: images have different maxvalues\n", 1},
        {"size is checked before maxval", "0.5", ppm(1, 1, 255, {1, 2, 3}), ppm(1, 2, 1023, {1, 2, 3, 4, 5, 6}), "",
         "blend: image sizes are different!\n", 1},
        {"different width", "0.5", ppm(2, 1, 255, {1, 2, 3, 4, 5, 6}), ppm(1, 2, 255, {1, 2, 3, 4, 5, 6}), "",
         "blend: image sizes are different!\n", 1},
        {"gray maps stay gray maps read as color", "0.5", pgm(2, 1, 255, {0, 200}), pgm(2, 1, 255, {255, 100}),
         ppm(2, 1, 255, {127, 127, 127, 150, 150, 150}), "", 0},
        {"above 1", "1.0001", a, b, "", range, 1},
        {"below 0", "-0.1", a, b, "", range, 1},
        {"not a number is out of range", "nan", a, b, "", range, 1},
        {"not a number", "x", a, b, "", usage, 1},
        {"empty images", "0.5", ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
    };
    // One directory for all cases; 1.ppm and 2.ppm are overwritten each time.
    TempDir dir;
    for (const Case& c : cases) {
        const std::string p1 = dir.write("1.ppm", c.first);
        const std::string p2 = dir.write("2.ppm", c.second);
        const Result r = run_tool("blend", {c.factor, p1, p2});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Every pair of 8-bit samples a, b on a grid: a + floor((b - a) * m / 65536),
// computed here in floating point, lies between a and b.
TEST(Blend, SampleGridAgainstFloor) {
    std::vector<int> first, second;
    for (int a = 0; a < 256; a += 5)
        for (int b = 0; b < 256; b += 3) {
            // Each grid point adds one pixel: (a, b, a) in the first map against (b, a, 255 - a)
            // in the second, so both differences and their negatives occur.
            first.insert(first.end(), {a, b, a});
            second.insert(second.end(), {b, a, 255 - a});
        }
    // Three samples per pixel, all in one row.
    const int cols = static_cast<int>(first.size() / 3);
    TempDir dir;
    const std::string p1 = dir.write("1.ppm", ppm(cols, 1, 255, first));
    const std::string p2 = dir.write("2.ppm", ppm(cols, 1, 255, second));
    // m is the factor times 65536 with the fraction dropped: 0.3 gives 19660.8, so 19660, and 0.9
    // gives 58982.4, so 58982.
    for (const auto& [text, m] : {std::pair{"0.5", 32768}, {"0.3", 19660}, {"0.9", 58982}}) {
        std::vector<int> want;
        for (std::size_t i = 0; i < first.size(); ++i)
            want.push_back(first[i] + static_cast<int>(std::floor((second[i] - first[i]) * double(m) / 65536.0)));
        const Result r = run_tool("blend", {text, p1, p2});
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_EQ(r.out, ppm(cols, 1, 255, want)) << text;
    }
}

TEST(Blend, CommandLineAndFiles) {
    TempDir dir;
    const std::string p = dir.write("a.ppm", ppm(1, 1, 255, {1, 2, 3}));
    struct Line {
        std::vector<std::string> args;
        std::string err;
    };
    // Each of these command lines must fail with status 1, print nothing on stdout, and print
    // exactly the given message.
    const Line lines[] = {
        {{}, usage},
        {{"0.5"}, usage},
        {{"0.5", p}, usage},
        {{"0.5", p, p, p}, usage},
        // The range is checked as soon as the factor is read.
        {{"2", p}, range},
        {{"0.5", p, "/nonexistent/b.ppm"}, "blend: /nonexistent/b.ppm: No such file or directory\n"},
    };
    for (const Line& l : lines) {
        const Result r = run_tool("blend", l.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, l.err);
    }
    // A file blended with itself is unchanged; "-" is standard input.
    Result r = run_tool("blend", {"0.7", p, "-"}, ppm(1, 1, 255, {1, 2, 3}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(1, 1, 255, {1, 2, 3}));

    // A second input that ends early fails cleanly, whatever the cut.
    const std::string whole = ppm(2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const std::string full = dir.write("full.ppm", whole);
    // Every strictly shorter prefix of the second map, the empty one included, is tried.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string cut = dir.write("cut.ppm", whole.substr(0, n));
        r = run_tool("blend", {"0.5", full, cut});
        EXPECT_TRUE(coloreffects::clean_failure(r, "blend")) << n;
    }
}

// Both inputs from pipes, three rows in memory, whatever the height.
TEST(Blend, TallMapsFromPipes) {
    // The second input is given as /dev/fd/3, file descriptor 3.
    coloreffects::expect_streams("blend", {"0.5", "-", "/dev/fd/3"}, true);
}

}  // namespace
