/*
 * Runs the levelstretch tool and checks how it maps each sample linearly from a black level to a
 * white level onto 0..maxval, using stretch() as the reference formula. The levels come either
 * from -bvalue and -wvalue, or from percentages of the luminosity histogram. There, the black
 * level is the first level from the bottom whose running count exceeds its threshold, and the
 * white level is found the same way from the top. The histogram path reports its levels on
 * standard error. Tests cover the mapping arithmetic, option parsing and conflicts, truncated
 * input, and peak memory when both values are given.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: levelstretch [-bpercent N | -bvalue N] [-wpercent N | -wvalue N] [ppmfile]\n";
// Printed when both forms of the same level are given, in either order.
const std::string black_both = "levelstretch: only one of -bpercent and -bvalue may be specified\n";
const std::string white_both = "levelstretch: only one of -wpercent and -wvalue may be specified\n";

// Red, green and blue are equal, so with the weights 77, 150 and 29 summing to 256, each pixel's
// luminosity is its level and the histogram follows from the levels alone.
std::string grays(int cols, int rows, int maxval, const std::vector<int>& levels) {
    std::vector<int> s;
    for (int v : levels) s.insert(s.end(), {v, v, v});
    return ppm(cols, rows, maxval, s);
}

// (i - black) * maxval / (white - black) between the levels.
int stretch(long long i, long long black, long long white, long long maxval) {
    // The white test comes first, so where black is above white, anything at or past white maps to
    // maxval. Division runs only for black < i < white, so white - black is at least 2. Example:
    // 105 with levels 10 and 200 gives 95 * 255 / 190 = 127, truncated.
    if (i >= white) return static_cast<int>(maxval);
    if (i <= black) return 0;
    return static_cast<int>((i - black) * maxval / (white - black));
}

TEST(Levelstretch, EvenlySpreadHistogram) {
    // 100 pixels at each luminosity 0 .. 255: black threshold 512 is passed at
    // level 5 (600), white threshold 256 at level 253 (300 from the top).
    std::vector<int> levels;
    // 512 and 256 are 2 and 1 percent of these 25600 pixels, the thresholds used when no option is
    // given.
    for (int y = 0; y < 100; ++y)
        for (int v = 0; v < 256; ++v) levels.push_back(v);
    std::vector<int> expected;
    for (int v : levels) expected.push_back(stretch(v, 5, 253, 255));
    const Result r = run_tool("levelstretch", {}, grays(256, 100, 255, levels));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "levelstretch: remapping 5..253 to 0..255\n");
    EXPECT_EQ(r.out, grays(256, 100, 255, expected));
    // Spot values: 5 -> 0, 6 -> 1, 100 -> 97, 252 -> 253, 253 -> 255.
    const Map out = parse_map(r.out);
    EXPECT_EQ(out.samples[3 * 5], 0);
    EXPECT_EQ(out.samples[3 * 6], 1);
    EXPECT_EQ(out.samples[3 * 100], 97);
    EXPECT_EQ(out.samples[3 * 252], 253);
    EXPECT_EQ(out.samples[3 * 253], 255);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Besides the expected streams and status, no case may end on a signal.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result r = run_tool("levelstretch", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_FALSE(r.signaled) << c.what;
    }
}

TEST(Levelstretch, Mapping) {
    // Against 10..200: 10 -> 0, 11 -> 255 / 190 = 1, 105 -> 127, 199 -> 189 * 255 / 190 = 253, and
    // 200 reaches white, giving 255.
    const std::string steps = grays(5, 1, 255, {10, 11, 105, 199, 200});
    const std::string mapped = grays(5, 1, 255, {0, 1, 127, 253, 255});
    // 100 pixels: 2 at 0, 1 at 10, 96 at 128, 1 at 255. The black threshold 2
    // is passed at 10 (3), the white threshold 1 at 128 (97 from the top).
    std::vector<int> spread = {0, 0, 10, 255};
    spread.resize(100, 128);
    // Against 10..128, both 0s and the 10 go to 0, while 128 and 255 are at or past white and go
    // to 255.
    std::vector<int> spread_out = {0, 0, 0, 255};
    spread_out.resize(100, 255);
    // With both percentages 0, the levels are the lowest and highest occupied ones. The blue
    // pixel's 29 * 255 / 256 truncates to 28, and the green's 150 * 255 / 256 to 149. When no
    // level passes a threshold, as at 100 percent or on an empty image, the report is 256..-1.
    // Every sample is then at or above -1, so all become maxval.
    run_cases({
        {"values stream, no message", {"-bvalue", "10", "-wvalue", "200"}, steps, mapped, "", 0},
        {"shortest keywords", {"-bv", "10", "-wv", "200"}, steps, mapped, "", 0},
        {"values in either order", {"-wv", "200", "-bv", "10"}, steps, mapped, "", 0},
        {"plain input, raw output", {"-bv", "10", "-wv", "200"},
         ppm(5, 1, 255, {10, 10, 10, 11, 11, 11, 105, 105, 105, 199, 199, 199, 200, 200, 200}, true), mapped, "", 0},
        {"each sample on its own", {"-bv", "10", "-wv", "200"}, ppm(1, 1, 255, {11, 105, 250}),
         ppm(1, 1, 255, {1, 127, 255}), "", 0},
        {"black above white: white wins where both apply", {"-bv", "200", "-wv", "100"},
         grays(3, 1, 255, {50, 150, 250}), grays(3, 1, 255, {0, 255, 255}), "", 0},
        {"uniform gray turns white", {}, grays(2, 2, 255, {100, 100, 100, 100}),
         grays(2, 2, 255, {255, 255, 255, 255}), "levelstretch: remapping 100..100 to 0..255\n", 0},
        {"one value, the other from the histogram", {"-bvalue", "5"}, grays(2, 2, 255, {100, 100, 100, 100}),
         grays(2, 2, 255, {255, 255, 255, 255}), "levelstretch: remapping 5..100 to 0..255\n", 0},
        {"luminosity weights 77, 150, 29", {"-bp", "0", "-wp", "0"},
         ppm(3, 1, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255}),
         ppm(3, 1, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255}),
         "levelstretch: remapping 28..149 to 0..255\n", 0},
        {"all pixels within the percentages", {"-bpercent", "100", "-wpercent", "100"}, grays(2, 1, 255, {0, 255}),
         grays(2, 1, 255, {255, 255}), "levelstretch: remapping 256..-1 to 0..255\n", 0},
        {"percent levels from the histogram", {}, grays(100, 1, 255, spread), grays(100, 1, 255, spread_out),
         "levelstretch: remapping 10..128 to 0..255\n", 0},
        {"0.7 percent of 1000 pixels is 7", {"-bp", "0.7", "-wp", "0"},
         grays(1000, 1, 255, [] {
             // Seven zeros only equal 0.7 percent of 1000 and do not pass it, so black moves on to
             // 200. Zero white percent is passed by 200, the first occupied level from the top.
             std::vector<int> v(7, 0);
             v.resize(1000, 200);
             return v;
         }()),
         grays(1000, 1, 255, [] {
             std::vector<int> v(7, 0);
             v.resize(1000, 255);
             return v;
         }()),
         "levelstretch: remapping 200..200 to 0..255\n", 0},
        {"empty image", {}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "levelstretch: remapping 256..-1 to 0..255\n",
         0},
        {"values above 1023 at maxval 65535", {"-bv", "1000", "-wv", "64535"},
         grays(3, 1, 65535, {2000, 60000, 65535}),
         grays(3, 1, 65535, {stretch(2000, 1000, 64535, 65535), stretch(60000, 1000, 64535, 65535), 65535}), "",
         0},
        {"histogram at maxval 65535", {"-bp", "0", "-wp", "0"}, grays(3, 1, 65535, {1000, 30000, 65000}),
         grays(3, 1, 65535, {0, stretch(30000, 1000, 65000, 65535), 65535}),
         "levelstretch: remapping 1000..65000 to 0..65535\n", 0},
    });
}

TEST(Levelstretch, CommandLine) {
    const std::string img = grays(1, 1, 255, {100});
    TempDir dir;
    // The file holds gray 100. Against levels 0..50 it goes white, and alone it is its own black
    // and white, so it goes white too.
    const std::string path = dir.write("in.ppm", img);
    const std::string white_img = grays(1, 1, 255, {255});
    // A lone argument, or one left in last position, is taken as the file name even when it looks
    // like a keyword. -bv is long enough, but -b is not. nan, NAN and inf parse but fail the
    // 0..100 check, while abc and x fail to parse and get the usage text.
    run_cases({
        {"file after the options", {"-bv", "0", "-wv", "50", path}, "", white_img, "", 0},
        {"file alone", {path}, "", white_img, "levelstretch: remapping 100..100 to 0..255\n", 0},
        {"lone dash is standard input", {"-"}, img, white_img, "levelstretch: remapping 100..100 to 0..255\n", 0},
        {"a single option-like argument is the file", {"-bvalue"}, img, "",
         "levelstretch: -bvalue: No such file or directory\n", 1},
        {"an option in last position is the file", {"-bv", "0", "-wvalue"}, img, "",
         "levelstretch: -wvalue: No such file or directory\n", 1},
        {"-bvalue then -wpercent is fine", {"-bvalue", "5", "-wpercent", "3"}, img, white_img,
         "levelstretch: remapping 5..100 to 0..255\n", 0},
        {"-wvalue then -wpercent", {"-wvalue", "250", "-wpercent", "3"}, img, "", white_both, 1},
        {"-wpercent then -wvalue", {"-wp", "3", "-wv", "250"}, img, "", white_both, 1},
        {"-bpercent then -bvalue", {"-bp", "3", "-bv", "5"}, img, "", black_both, 1},
        {"-bvalue then -bpercent", {"-bv", "5", "-bp", "3"}, img, "", black_both, 1},
        {"black percentage above 100", {"-bp", "100.5"}, img, "", "levelstretch: black percentage must between 0 and 100\n", 1},
        {"black percentage below 0", {"-bp", "-1"}, img, "", "levelstretch: black percentage must between 0 and 100\n", 1},
        {"white percentage above 100", {"-wp", "101"}, img, "", "levelstretch: white percentage must between 0 and 100\n", 1},
        {"white percentage below 0", {"-wp", "-0.5"}, img, "", "levelstretch: white percentage must between 0 and 100\n", 1},
        {"black percentage not a number", {"-bp", "nan"}, img, "", "levelstretch: black percentage must between 0 and 100\n", 1},
        {"white percentage not a number", {"-wp", "NAN"}, img, "", "levelstretch: white percentage must between 0 and 100\n", 1},
        {"infinite percentage", {"-wp", "inf"}, img, "", "levelstretch: white percentage must between 0 and 100\n", 1},
        {"negative black value", {"-bv", "-1"}, img, "", "levelstretch: black value must be >= 0\n", 1},
        {"negative white value", {"-wv", "-3"}, img, "", "levelstretch: white value must be >= 0\n", 1},
        {"value that does not parse", {"-bv", "x"}, img, "", usage, 1},
        {"percentage that does not parse", {"-wp", "abc"}, img, "", usage, 1},
        {"keyword too short", {"-b", "3"}, img, "", usage, 1},
        {"unknown option", {"-xvalue", "3"}, img, "", usage, 1},
        {"surplus argument", {path, path}, "", "", usage, 1},
        {"missing file before surplus", {"/nonexistent/a", "b"}, "", "",
         "levelstretch: /nonexistent/a: No such file or directory\n", 1},
    });
}

// Every prefix of a valid file, down to empty, must fail with status 1 and no signal. This is
// checked on both the histogram path and the path where both values are given.
TEST(Levelstretch, TruncatedInputNeverCrashes) {
    const std::string valid = grays(2, 2, 255, {1, 2, 3, 4});
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-bv", "1", "-wv", "3"}}) {
        for (std::size_t n = 0; n < valid.size(); ++n) {
            const Result r = run_tool("levelstretch", args, valid.substr(0, n));
            EXPECT_FALSE(r.signaled) << n;
            EXPECT_EQ(r.status, 1) << n;
        }
    }
}

TEST(Levelstretch, ValuesStreamATallMapFromAPipe) {
    // 1000 x 16000 color pixels are 48 MB; with both levels given only a row
    // is held. The histogram path must hold the whole picture.
    TempDir dir;
    std::string row;
    // Each pixel is the gray level x % 256, so every row is the same 3000 valid bytes at maxval
    // 255.
    for (int x = 0; x < 1000; ++x) row.append(3, static_cast<char>(x % 256));
    std::string tall = "P6\n1000 16000\n255\n";
    tall.reserve(tall.size() + row.size() * 16000);
    for (int y = 0; y < 16000; ++y) tall += row;
    const std::string tall_path = dir.write("tall.ppm", tall);
    // A ten-row file of the same width is the baseline, so fixed costs cancel out of the
    // differences below.
    const std::string short_path = dir.write("short.ppm", "P6\n1000 10\n255\n" + [&] {
        std::string rows;
        for (int y = 0; y < 10; ++y) rows += row;
        return rows;
    }());
    const std::vector<std::string> values = {"-bv", "10", "-wv", "200"};
    const long tall_kb = peak_kb_through_pipe("levelstretch", values, tall_path);
    const long short_kb = peak_kb_through_pipe("levelstretch", values, short_path);
    // A zero or negative peak means the measurement failed, and then the differences would prove
    // nothing.
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    // 4 MB is less than a tenth of the 48 MB body, so holding even a tenth of the rows fails this
    // check.
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    // The same measure does see a picture held whole.
    const long whole_kb = peak_kb_through_pipe("levelstretch", {}, tall_path);
    EXPECT_GT(whole_kb - short_kb, 40 * 1024);
}

}  // namespace
