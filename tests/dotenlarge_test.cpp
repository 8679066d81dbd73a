/*
 * Runs the dotenlarge tool, which scales a PBM map by an integer factor and flips pixels near each
 * block corner by a neighbourhood code, and checks its raw PBM output, exit status and errors.
 * Fixed cases cover small shapes, empty sizes, argument errors and output size overflow. Random
 * maps at scales 1 to 6 are compared with enlarge, a slow reference that evaluates the corner
 * rules pixel by pixel. Other tests feed truncated input and measure peak memory for tall maps and
 * for a very wide map without rows.
 */
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Expected stderr texts; as in the dotaverage tests, a want ending in "*" is checked only up to
// the star.
const std::string usage = "usage: dotenlarge scale [pbmfile]\n";
const std::string bad_scale = "dotenlarge: bad scale (< 1): Invalid argument\n";

// A message ending in "*" is the library's own: only the prefix is fixed.
void expect_err(const std::string& got, const std::string& want, const char* what) {
    if (!want.empty() && want.back() == '*')
        EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << what;
    else
        EXPECT_EQ(got, want) << what;
}

// One table row: label, arguments for run_tool, standard input, expected stdout, expected stderr
// or prefix, and exit status.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Reference: the corner rules applied pixel by pixel, straight from their
// description (direction lists, table scan), with no precomputed tables.
std::vector<int> enlarge(int cols, int rows, const std::vector<int>& bits, int scale) {
    // Eight directions clockwise with y growing downward: 0 left, 2 up, 4 right, 6 down, each odd
    // index the diagonal between its neighbours.
    static const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    static const unsigned table[16] = {0x0000, 0xD555, 0x0001, 0xFFC1, 0xD514, 0x0002, 0xD554, 0xD515,
                                       0xBEA2, 0xDFC0, 0xFD81, 0xFD80, 0xDF80, 0x0003, 0xBFA1, 0xFEC2};
    auto at = [&](int x, int y) {
        // Pixels off the map read as white (0).
        return x < 0 || y < 0 || x >= cols || y >= rows ? 0 : bits[static_cast<std::size_t>(y * cols + x)];
    };
    auto code = [&](int x, int y, int k) {
        // p gets the centre as bit 7, then seven neighbours clockwise from direction k as bits 6
        // down to 0; direction k+7 is never read.
        unsigned p = static_cast<unsigned>(at(x, y));
        for (int j = 0; j < 7; ++j) {
            const int d = (k + j) % 8;
            p = (p << 1) | static_cast<unsigned>(at(x + dx[d], y + dy[d]));
        }
        int c = 0;
        // Entries up to 0xFF set the code for the patterns after them; a larger entry matches when
        // p's bits under its high byte equal its low byte under that mask. The first match returns
        // the code in force, and a pixel that matches no pattern gets code 0.
        for (unsigned e : table) {
            if (e <= 0xFF) {
                c = static_cast<int>(e);
            } else if ((p & (e >> 8)) == ((e & 0xFF) & (e >> 8))) {
                return c;
            }
        }
        return 0;
    };
    // Rows s < half form the top band with depth d = half - s, rows s > t the bottom band with d =
    // s - t, so the outer row has d = half and an odd scale leaves the middle row untouched. Scale
    // 4: half 2, t 1, depths 2, 1, 1, 2.
    const int half = scale / 2, t = scale - half - 1;
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (int s = 0; s < scale; ++s)
            for (int x = 0; x < cols; ++x) {
                const int v = at(x, y);
                int d = 0, lc = 0, rc = 0;
                // The top band reads the left corner from direction 6 and the right from direction
                // 0; the bottom band uses 4 and 2.
                if (s < half) {
                    d = half - s;
                    lc = code(x, y, 6);
                    rc = code(x, y, 0);
                } else if (s > t) {
                    d = s - t;
                    lc = code(x, y, 4);
                    rc = code(x, y, 2);
                }
                auto count = [&](int c) {
                    // Code 1 flips d pixels and code 2 one fewer; code 3 flips one fewer only when
                    // half > 1. At scale 2, d is 1, so code 2 flips nothing.
                    return c == 0 ? 0 : c == 1 ? d : c == 2 ? d - 1 : half > 1 ? d - 1 : d;
                };
                const int l = count(lc), r = count(rc);
                // The first l and last r pixels of the run take the opposite of v; output goes row
                // by row: source rows, then bands, then columns.
                for (int i = 0; i < scale; ++i) out.push_back(i < l || i >= scale - r ? 1 - v : v);
            }
    return out;
}

// Each pixel is black with chance about percent_black in 100, the same for every run with one
// seed.
std::vector<int> random_bits(int n, unsigned seed, int percent_black) {
    std::mt19937 gen(seed);
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int& b : v) b = static_cast<int>(gen() % 100) < percent_black ? 1 : 0;
    return v;
}

TEST(Dotenlarge, Cases) {
    const std::string dot = pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    const std::string ell = pbm(2, 2, {1, 0, 1, 1});
    // The single black pixel: code 2 in every corner, d - 1 white pixels at
    // the ends of the outer rows; its white neighbours keep code 0.
    std::vector<int> dot4(144, 0);
    // Pixel (1,1) becomes output rows and columns 4 to 7; the loop below whitens that block's four
    // corners.
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) dot4[static_cast<std::size_t>(y * 12 + x)] = 1;
    for (int i : {4 * 12 + 4, 4 * 12 + 7, 7 * 12 + 4, 7 * 12 + 7}) dot4[static_cast<std::size_t>(i)] = 0;
    // 30000 times 100000 is 3000000000 and 2 times 1073741824 is 2147483648, both past the int
    // range, so each size check must fire even with no pixels to write.
    const Case cases[] = {
        {"scale 1 copies", {"1"}, ell, ell, "", 0},
        {"single pixel at scale 2: code 2 cuts nothing", {"2"}, dot,
         pbm(6, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,
                    0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "", 0},
        {"single pixel at scale 3: depth 1, nothing cut", {"3"}, dot,
         pbm(9, 9, [] {
             // At scale 3, d is 1 and code 2 flips nothing, so the centre block stays a full 3 by
             // 3 square at (3,3).
             std::vector<int> v(81, 0);
             for (int y = 3; y < 6; ++y)
                 for (int x = 3; x < 6; ++x) v[static_cast<std::size_t>(y * 9 + x)] = 1;
             return v;
         }()), "", 0},
        {"single pixel at scale 4: one white pixel cut at each outer corner", {"4"}, dot, pbm(12, 12, dot4),
         "", 0},
        // The notch of an L (white pixel, black left, below-left, below) has
        // code 1 in its bottom-left corner: d black pixels there.
        // The bottom-left pixel sees pattern 0xC1 there (right and above
        // black): code 1, one white pixel at depth 1.
        {"notch filled at scale 2", {"2"}, ell, pbm(4, 4, {1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1}), "", 0},
        {"notch at scale 3: middle row plain", {"3"}, ell,
         pbm(6, 6, {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0,
                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}), "", 0},
        {"plain input, raw output", {"1"}, pbm(2, 1, {1, 0}, true), pbm(2, 1, {1, 0}), "", 0},
        {"trailing letters after the scale ignored", {"2x"}, pbm(1, 1, {0}), pbm(2, 2, {0, 0, 0, 0}), "", 0},
        {"empty image", {"3"}, pbm(0, 0, {}), pbm(0, 0, {}), "", 0},
        {"rows without columns", {"3"}, pbm(0, 5, {}), pbm(0, 15, {}), "", 0},
        {"columns without rows", {"2"}, pbm(7, 0, {}), pbm(14, 0, {}), "", 0},
        {"three arguments: standard input", {"1", "/nonexistent", "extra"}, ell, ell, "", 0},
        {"no argument", {}, ell, "", usage, 1},
        {"scale 0", {"0"}, ell, "", bad_scale, 1},
        {"negative scale", {"-2"}, ell, "", bad_scale, 1},
        {"scale not a number", {"two"}, ell, "", bad_scale, 1},
        {"output width overflows", {"100000"}, pbm(30000, 0, {}), "",
         "dotenlarge: scale 100000 makes the 30000 x 0 bit map too large\n", 1},
        {"output height overflows", {"1073741824"}, pbm(0, 2, {}), "",
         "dotenlarge: scale 1073741824 makes the 0 x 2 bit map too large\n", 1},
        {"gray map refused", {"2"}, pgm(1, 1, 255, {0}), "", "dotenlarge: *", 1},
        {"missing file", {"2", "/nonexistent/x.pbm"}, "", "", "dotenlarge: /nonexistent/x.pbm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("dotenlarge", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

TEST(Dotenlarge, RandomMapsMatchTheCornerRules) {
    // Scales 1 to 6 cover both parities and half > 1, where code 3 changes its count.
    for (int scale = 1; scale <= 6; ++scale) {
        for (int density : {10, 50, 85}) {
            const int cols = 23, rows = 17;
            // The seed differs for each scale and density, so no two maps repeat.
            const auto bits = random_bits(cols * rows, static_cast<unsigned>(scale * 100 + density), density);
            const Result r = run_tool("dotenlarge", {std::to_string(scale)}, pbm(cols, rows, bits));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, pbm(cols * scale, rows * scale, enlarge(cols, rows, bits, scale)))
                << "scale " << scale << " density " << density;
        }
    }
}

TEST(Dotenlarge, ReadsNamedFileAndStopsOnShortData) {
    TempDir dir;
    const std::string path = dir.write("in.pbm", pbm(1, 1, {1}));
    // A 1 by 1 black map read from a named path must become a 2 by 2 black block.
    Result r = run_tool("dotenlarge", {"2", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pbm(2, 2, {1, 1, 1, 1}));

    // 9 columns take 2 bytes per raw row, so some prefixes stop inside a padded row.
    const std::string whole = pbm(9, 5, random_bits(45, 7, 50));
    for (std::size_t n = 0; n < whole.size(); ++n) {
        r = run_tool("dotenlarge", {"2"}, whole.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

TEST(Dotenlarge, TallMapFromAPipeKeepsFewRows) {
    // 2000 x 20000 holds 40 MB as one byte a pixel; a window of rows is tiny.
    TempDir dir;
    const std::string stripes(250, '\x5a');
    std::string tall = "P4\n2000 20000\n";
    for (int y = 0; y < 20000; ++y) tall += stripes;
    const std::string tall_path = dir.write("tall.pbm", tall);
    // Same width with 10 rows, so the gap between the peaks is what 19990 more rows cost.
    const std::string short_path = dir.write("short.pbm", "P4\n2000 10\n" + std::string(2500, '\x5a'));
    const long tall_kb = peak_kb_through_pipe("dotenlarge", {"2"}, tall_path);
    const long short_kb = peak_kb_through_pipe("dotenlarge", {"2"}, short_path);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    // Memory may grow only by a bounded amount with the height, not with the 40 MB a whole map
    // would take.
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    // Sanitizers inflate memory, so the absolute bound applies only to plain builds.
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 16 * 1024);
    }
}

TEST(Dotenlarge, WideMapWithoutRowsTouchesNoRow) {
    // 16777216 columns and no row: the header is all there is to write, and
    // none of the row buffers (16 MB each) may be filled.
    TempDir dir;
    const std::string path = dir.write("wide.pbm", "P4\n16777216 0\n");
    // At scale 1 the output header is the whole answer, and the peak must stay below the size of
    // one row buffer.
    const long kb = peak_kb_through_pipe("dotenlarge", {"1"}, path);
    ASSERT_GT(kb, 0);
    if (!sanitized_build) {
        EXPECT_LT(kb, 12 * 1024);
    }
}

}  // namespace
