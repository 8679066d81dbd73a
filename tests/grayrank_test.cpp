/*
 * Runs the grayrank tool on small Netpbm inputs built with the harness and checks its exit status,
 * standard output and standard error byte for byte. The expected output is a PGM whose samples
 * rank each pixel's color. Its maxval is one less than the number of distinct colors but never
 * below 1, as the one-color and empty cases show. Orders and CommandLine are tables fed through
 * run_cases, while ColorLimit builds its large images in loops and checks the 255-color boundary.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Expected on standard error, with status 1 and empty standard output, for an unknown option or a
// keyword with trailing letters.
const std::string usage = "usage: grayrank [-frequency|-intensity] [ppmfile]\n";
const std::string too_many = "grayrank: Too many colors - Try reducing with palettize\n";

// One table row: what labels every failure message, args follow the tool name, in is fed on
// standard input, and out, err and status are the exact expected results.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Uses EXPECT rather than ASSERT, so one failing row does not stop the rows after it.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result r = run_tool("grayrank", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Grayrank, Orders) {
    // Intensities: blue 29, red 76, green 149.
    const std::string rgb = ppm(3, 1, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255});
    // Green once, red three times, blue twice.
    const std::string counts =
        ppm(3, 2, 255, {255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0});
    // (10, 0, 0) is 2.99 and (0, 0, 20) 2.28: both truncate to 2, and the
    // exact intensity orders them; (0, 0, 27) is 3.078.
    const std::string near = ppm(3, 1, 255, {0, 0, 27, 10, 0, 0, 0, 0, 20});
    // Equal intensities keep the order in which the colors appear.
    // (114, 0, 0) and (0, 0, 299) both weigh 34.086.
    const std::string equal = ppm(3, 1, 1000, {114, 0, 0, 0, 0, 299, 114, 0, 0});
    // In counts, red appears three times, blue twice and green once. By frequency green ranks 0,
    // blue 1 and red 2, giving 2 1 2 0 1 2. By intensity blue, red and green rank 0, 1 and 2,
    // giving 1 0 1 2 0 1. Options may be cut short, as -in and -fr show. In the bit map, the 1
    // bits rank 0 and the 0 bit ranks 1.
    run_cases({
        {"black and white", {}, pbm(3, 1, {1, 0, 1}), pgm(3, 1, 1, {0, 1, 0}), "", 0},
        {"blue, red, green", {}, rgb, pgm(3, 1, 2, {1, 2, 0}), "", 0},
        {"-intensity is the default", {"-in"}, rgb, pgm(3, 1, 2, {1, 2, 0}), "", 0},
        {"frequency: rarest first", {"-frequency"}, counts, pgm(3, 2, 2, {2, 1, 2, 0, 1, 2}), "", 0},
        {"the last option decides", {"-f", "-i"}, counts, pgm(3, 2, 2, {1, 0, 1, 2, 0, 1}), "", 0},
        {"and the other way round", {"-i", "-fr"}, counts, pgm(3, 2, 2, {2, 1, 2, 0, 1, 2}), "", 0},
        {"truncated intensities", {}, near, pgm(3, 1, 2, {2, 1, 0}), "", 0},
        {"ties in order of appearance", {}, equal, pgm(3, 1, 1, {0, 1, 0}), "", 0},
        {"one color: maxval 1, all 0", {}, ppm(2, 2, 255, std::vector<int>(12, 77)), pgm(2, 2, 1, {0, 0, 0, 0}), "",
         0},
        {"16-bit samples", {}, ppm(2, 1, 65535, {65535, 65535, 65535, 0, 0, 1000}), pgm(2, 1, 1, {1, 0}), "", 0},
        {"empty image", {}, ppm(0, 0, 255, {}), pgm(0, 0, 1, {}), "", 0},
    });
}

TEST(Grayrank, ColorLimit) {
    // 255 colors, color i appearing i + 1 times: by frequency its rank is i,
    // maxval 254. One more color is refused.
    std::vector<int> s, ranks;
    // Color i is (i, 0, 255 - i), so all 255 colors differ, and the single row holds 1 + 2 + ... +
    // 255 = 32640 pixels.
    for (int i = 0; i < 255; ++i) {
        for (int k = 0; k <= i; ++k) {
            s.insert(s.end(), {i, 0, 255 - i});
            ranks.push_back(i);
        }
    }
    const int n = static_cast<int>(ranks.size());
    // 255 grays by intensity, brightest first: gray v ranks v. In double
    // precision some grays come out just under v, which truncates; they must
    // still rank above v - 1.
    std::vector<int> grays, gray_ranks;
    // Grays run from 254 down to 0, so the expected ranks read 254, 253, ..., 0 from left to
    // right.
    for (int v = 254; v >= 0; --v) {
        grays.insert(grays.end(), {v, v, v});
        gray_ranks.push_back(v);
    }
    const Result by_intensity = run_tool("grayrank", {}, ppm(255, 1, 255, grays));
    EXPECT_EQ(by_intensity.status, 0);
    EXPECT_EQ(by_intensity.out, pgm(255, 1, 254, gray_ranks));
    Result r = run_tool("grayrank", {"-frequency"}, ppm(n, 1, 255, s));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, pgm(n, 1, 254, ranks));

    // White differs from every (i, 0, 255 - i), which makes 256 colors. The refusal comes in the
    // default intensity mode as well, with nothing written to standard output.
    s.insert(s.end(), {255, 255, 255});
    r = run_tool("grayrank", {}, ppm(n + 1, 1, 255, s));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, too_many);
}

TEST(Grayrank, CommandLine) {
    const std::string img = ppm(2, 1, 255, {0, 0, 0, 255, 255, 255});
    const std::string ranked = pgm(2, 1, 1, {0, 1});
    // The folder and in.ppm are removed when dir leaves scope at the end of the test.
    TempDir dir;
    const std::string path = dir.write("in.ppm", img);
    run_cases({
        {"file argument", {path}, "", ranked, "", 0},
        {"arguments after the file are ignored", {path, "more", "-x"}, "", ranked, "", 0},
        {"lone dash is standard input", {"-"}, img, ranked, "", 0},
        {"unknown option", {"-x"}, img, "", usage, 1},
        {"too long for the keyword", {"-frequencyx"}, img, "", usage, 1},
        {"missing file", {"/nonexistent/g.ppm"}, "", "", "grayrank: /nonexistent/g.ppm: No such file or directory\n",
         1},
    });
    const std::string valid = ppm(2, 1, 255, {1, 2, 3, 4, 5, 6});
    // Every strict prefix of a valid 2x1 raw PPM, from the empty input to one byte short, must end
    // with status 1 and no signal; the full input itself is not run.
    for (std::size_t n = 0; n < valid.size(); ++n) {
        const Result r = run_tool("grayrank", {}, valid.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

}  // namespace
