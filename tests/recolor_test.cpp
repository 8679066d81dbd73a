#include <gtest/gtest.h>

#include <cstdio>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: recolor <oldcolor> <newcolor> [...] [ppmfile]\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Recolor, Cases) {
    // red, green, blue, and a color no pair names.
    const std::string rgb = ppm(4, 1, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3});
    const Case cases[] = {
        {"no chaining: red to green, green to blue", {"red", "green", "green", "blue"}, rgb,
         ppm(4, 1, 255, {0, 255, 0, 0, 0, 255, 0, 0, 255, 1, 2, 3}), "", 0},
        {"the first pair for a color wins", {"red", "blue", "red", "green"}, rgb,
         ppm(4, 1, 255, {0, 0, 255, 0, 255, 0, 0, 0, 255, 1, 2, 3}), "", 0},
        {"hex texts and unmatched pixels", {"#010203", "#fffefd"}, rgb,
         ppm(4, 1, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 254, 253}), "", 0},
        {"colors are scaled to the input's maxval", {"white", "red"}, ppm(2, 1, 15, {15, 15, 15, 14, 15, 15}),
         ppm(2, 1, 15, {15, 0, 0, 14, 15, 15}), "", 0},
        {"16-bit colors", {"#ffffffffffff", "#000100020003"}, ppm(2, 1, 65535, {65535, 65535, 65535, 65535, 65535, 65534}),
         ppm(2, 1, 65535, {1, 2, 3, 65535, 65535, 65534}), "", 0},
        {"gray input matches gray colors", {"black", "blue"}, pgm(2, 1, 255, {0, 9}),
         ppm(2, 1, 255, {0, 0, 255, 9, 9, 9}), "", 0},
        {"lone dash after pairs is standard input", {"red", "blue", "-"}, rgb,
         ppm(4, 1, 255, {0, 0, 255, 0, 255, 0, 0, 0, 255, 1, 2, 3}), "", 0},
        {"an unknown color text", {"red", "nosuchcolor"}, rgb, "", "recolor: unknown color \"nosuchcolor\"\n", 1},
        {"no argument", {}, rgb, "", usage, 1},
        {"a single argument is a file with no pairs", {"/nonexistent/x.ppm"}, "", "",
         "recolor: /nonexistent/x.ppm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("recolor", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Recolor, FileArgument) {
    TempDir dir;
    const std::string in = ppm(2, 1, 255, {255, 0, 0, 0, 0, 0});
    const std::string path = dir.write("in.ppm", in);
    // Three arguments: one pair and a file; standard input is not read.
    Result r = run_tool("recolor", {"red", "green", path}, "not a map");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(2, 1, 255, {0, 255, 0, 0, 0, 0}));
    // One argument: the file, copied.
    r = run_tool("recolor", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, in);
}

std::string hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", v, v, v);
    return text;
}

// 256 pairs fill the table: a 257th pair is ignored and standard input read;
// a single argument after the 256th pair is the file.
TEST(Recolor, AtMost256Pairs) {
    std::vector<std::string> args;
    for (int i = 0; i < 256; ++i) {
        args.push_back(hex(i));
        args.push_back("#ff0000");
    }
    // Gray levels 0, 100 and 255 are named by pairs 0, 100 and 255; the 257th
    // pair would turn blue into green.
    const std::string in = ppm(4, 1, 255, {0, 0, 0, 100, 100, 100, 255, 255, 255, 0, 0, 255});
    const std::string want = ppm(4, 1, 255, {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255});
    std::vector<std::string> more = args;
    more.insert(more.end(), {"blue", "green"});
    Result r = run_tool("recolor", more, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);

    // 256 pairs and one more argument: that is the file.
    TempDir dir;
    const std::string path = dir.write("in.ppm", in);
    more = args;
    more.push_back(path);
    r = run_tool("recolor", more, "not a map");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);

    // 257 pairs and one more: the two arguments after the table are ignored,
    // the last one with them, and standard input is read.
    more = args;
    more.insert(more.end(), {"blue", "green", path});
    r = run_tool("recolor", more, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
}

TEST(Recolor, TruncatedInput) {
    const std::string whole = ppm(2, 2, 255, {255, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Result r = run_tool("recolor", {"red", "blue"}, whole.substr(0, n));
        EXPECT_TRUE(coloreffects::clean_failure(r, "recolor")) << n;
    }
}

// One row in memory, whatever the height.
TEST(Recolor, TallMapFromAPipe) {
    coloreffects::expect_streams("recolor", {"red", "blue", "#070d32", "white"});
}

}  // namespace
