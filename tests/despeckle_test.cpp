/*
 * Checks despeckle on bit maps. A table fixes exact results for options, edges and degenerate
 * sizes. Random maps at every count from 1 to 8 are compared with clean(), a reference that
 * applies the neighbour rule pixel by pixel. Further tests read a named file, cut it at every
 * prefix, and measure peak memory on a tall map read through a pipe.
 */
#include <random>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: despeckle [-connect] [pbmfile]\n";

// A message ending in "*" is the library's own: only the prefix is fixed.
void expect_err(const std::string& got, const std::string& want, const char* what) {
    // An empty expectation is compared exactly; only a trailing "*" turns on the prefix match.
    if (!want.empty() && want.back() == '*')
        EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << what;
    else
        EXPECT_EQ(got, want) << what;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// n copies of v, used for maps of one color.
std::vector<int> filled(int n, int v) { return std::vector<int>(static_cast<std::size_t>(n), v); }

TEST(Despeckle, Cases) {
    // In these maps, 1 is a black pixel and 0 a white one, as the case names show.
    const std::string black_dot = pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    const std::string white_dot = pbm(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
    const std::string pair = pbm(4, 3, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0});
    const std::string all_white = pbm(3, 3, filled(9, 0));
    const std::string all_black = pbm(3, 3, filled(9, 1));
    // A pixel flips when fewer of its neighbours share its color than the count. A count of 0 or
    // less keeps everything, and 9 flips every pixel, since no pixel has 9 neighbours. "-x" reads
    // as count 0. With no count given, the first cases agree with count 1: the lone dot has 0 like
    // neighbours, while each pixel of the pair has 1.
    const Case cases[] = {
        {"lone black pixel goes", {}, black_dot, all_white, "", 0},
        {"lone white pixel is filled", {}, white_dot, all_black, "", 0},
        {"a pair stays", {}, pair, pair, "", 0},
        {"count 0 keeps everything", {"-0"}, black_dot, black_dot, "", 0},
        {"text after the minus is count 0", {"-x"}, black_dot, black_dot, "", 0},
        {"negative count keeps everything", {"--3"}, black_dot, black_dot, "", 0},
        {"count 9 inverts", {"-9"}, pair, pbm(4, 3, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1}), "", 0},
        // Two rows: every pixel sees one row and its two sides, so at most 5,
        // corners included (the row outside takes its outside corners with it).
        {"two white rows have 5 neighbours: count 5 keeps", {"-5"}, pbm(3, 2, filled(6, 0)),
         pbm(3, 2, filled(6, 0)), "", 0},
        {"two white rows have 5 neighbours: count 6 flips", {"-6"}, pbm(3, 2, filled(6, 0)),
         pbm(3, 2, filled(6, 1)), "", 0},
        // White in the side columns gets its three outside neighbours.
        {"white sides count the outside", {"-8"}, all_white, pbm(3, 3, {1, 1, 1, 0, 0, 0, 1, 1, 1}), "", 0},
        // Black does not: only the centre has 8 black neighbours.
        {"black sides do not", {"-6"}, all_black, pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), "", 0},
        {"one black row: ends have 1", {"-2"}, pbm(3, 1, {1, 1, 1}), pbm(3, 1, {0, 1, 0}), "", 0},
        {"one white row: 2 each, nothing above or below", {"-3"}, pbm(3, 1, {0, 0, 0}), pbm(3, 1, {1, 1, 1}), "", 0},
        {"one white row at count 2 stays", {"-2"}, pbm(3, 1, {0, 0, 0}), pbm(3, 1, {0, 0, 0}), "", 0},
        {"single white pixel: two outside sides", {"-3"}, pbm(1, 1, {0}), pbm(1, 1, {1}), "", 0},
        {"single white pixel at count 2 stays", {"-2"}, pbm(1, 1, {0}), pbm(1, 1, {0}), "", 0},
        {"plain input, raw output", {}, pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, true), all_white, "", 0},
        {"lone -: count 0, standard input", {"-"}, black_dot, black_dot, "", 0},
        {"lone - then -", {"-", "-"}, black_dot, black_dot, "", 0},
        {"two names, no count: standard input", {"/nonexistent/a", "/nonexistent/b"}, black_dot, all_white, "", 0},
        {"empty map", {}, pbm(0, 0, {}), pbm(0, 0, {}), "", 0},
        {"rows without columns", {}, pbm(0, 4, {}), pbm(0, 4, {}), "", 0},
        {"columns without rows", {}, pbm(9, 0, {}), pbm(9, 0, {}), "", 0},
        {"three arguments", {"-1", "a", "b"}, black_dot, "", usage, 1},
        {"missing file", {"-1", "/nonexistent/a"}, "", "", "despeckle: /nonexistent/a: No such file or directory\n", 1},
        {"gray map refused", {}, pgm(1, 1, 1, {0}), "", "despeckle: *", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("despeckle", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

// Reference: each neighbour judged by the rules one at a time.
std::vector<int> clean(int cols, int rows, const std::vector<int>& bits, int connect) {
    // The eight neighbour offsets. Their order does not affect the count.
    static const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int v = bits[static_cast<std::size_t>(y * cols + x)];
            int count = 0;
            for (int d = 0; d < 8; ++d) {
                const int nx = x + dx[d], ny = y + dy[d];
                // A neighbour row above the top or below the bottom does not count at all,
                // whatever its column.
                if (ny < 0 || ny >= rows) continue;
                // A neighbour column outside the map counts as white: it adds one only when the
                // pixel itself is white. On an all-white 3 x 3 map, a middle-row side pixel gets 5
                // inside and 3 outside, so 8, and it survives "-8". A top-row pixel gets only 5
                // and flips.
                if (nx < 0 || nx >= cols)
                    count += v == 0;
                else
                    count += bits[static_cast<std::size_t>(ny * cols + nx)] == v;
            }
            // Strictly less than the count flips; equal keeps.
            out.push_back(count < connect ? 1 - v : v);
        }
    return out;
}

TEST(Despeckle, RandomMapsMatchTheRules) {
    // A fixed seed, so every run draws the same maps.
    std::mt19937 gen(99);
    // Each count gets a new 19 x 13 random map from the same generator.
    for (int connect = 1; connect <= 8; ++connect) {
        const int cols = 19, rows = 13;
        std::vector<int> bits(static_cast<std::size_t>(cols * rows));
        for (int& b : bits) b = static_cast<int>(gen() % 2);
        std::string option = "-";
        option += std::to_string(connect);
        const Result r = run_tool("despeckle", {option}, pbm(cols, rows, bits));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, pbm(cols, rows, clean(cols, rows, bits, connect))) << "count " << connect;
    }
}

// An all-black 9 x 4 map. Outside columns do not count for black, so a corner has 3 black
// neighbours; that is not below 2, and the map comes back unchanged.
TEST(Despeckle, NamedFileAndPrefixes) {
    TempDir dir;
    const std::string whole = pbm(9, 4, filled(36, 1));
    const std::string path = dir.write("in.pbm", whole);
    Result r = run_tool("despeckle", {"-2", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, whole);
    r = run_tool("despeckle", {path});
    EXPECT_EQ(r.out, whole);
    // Every strict prefix of the file, from empty up, must end with status 1 and no signal.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        r = run_tool("despeckle", {}, whole.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

TEST(Despeckle, TallMapFromAPipeKeepsFewRows) {
    // 2000 x 20000 holds 40 MB as one byte a pixel; a window of rows is tiny.
    TempDir dir;
    // 2000 columns pack into 250 bytes a row. One row in three is all zero bytes, and the rest
    // repeat a fixed byte.
    std::string tall = "P4\n2000 20000\n";
    for (int y = 0; y < 20000; ++y) tall += std::string(250, y % 3 ? '\x5a' : '\x00');
    const std::string tall_path = dir.write("tall.pbm", tall);
    // The short map has the same width and 10 rows, so the difference between the two peaks is the
    // growth with the height.
    const std::string short_path = dir.write("short.pbm", "P4\n2000 10\n" + std::string(2500, '\x5a'));
    const long tall_kb = peak_kb_through_pipe("despeckle", {}, tall_path);
    const long short_kb = peak_kb_through_pipe("despeckle", {}, short_path);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    // The growth must stay under 4 MB, and outside sanitizer builds the peak under 16 MB.
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 16 * 1024);
    }
}

}  // namespace
