/*
 * Runs the lumboost tool on small PPM and PGM maps and compares its exit status, standard output
 * and standard error byte for byte. A table of cases covers the saturation and value factors, the
 * scaling between maxval and thousandths, argument parsing and error messages. A full sweep at
 * maxval 255 checks that running without options leaves every color unchanged. hsv_model
 * recomputes the expected integer HSV round trip so that colors from every hue sector can be
 * checked at several maxvals. -normalize is driven through temporary files and redirected standard
 * input, and further tests feed truncated files and compare peak memory for tall and short maps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "coloreffects_common.h"
#include "harness.h"

using namespace testing_tools;

namespace {

// Expected byte for byte on standard error, with status 1, when the command line is rejected.
const std::string usage = "usage: lumboost [-saturation <+-s>] [-value <+-v>] [-normalize] [<ppmfile>]\n";

// One table row: the arguments, the bytes on standard input, and the exact standard output,
// standard error and exit status; what only labels failures.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// At maxval 1000 the scaling to thousandths is exact, so results read directly.
std::string m1000(const std::vector<int>& samples) {
    // A single row, so the sample count must be a multiple of three: nine samples give a 3 by 1
    // map.
    return ppm(static_cast<int>(samples.size() / 3), 1, 1000, samples);
}

TEST(Lumboost, Cases) {
    const std::string primaries = m1000({1000, 0, 0, 0, 1000, 0, 0, 0, 1000});
    // Grays have saturation 0, so only the value factor changes them, and black stays black under
    // any factor.
    const std::string grays = m1000({300, 300, 300, 600, 600, 600, 0, 0, 0});
    // Saturation and value are both already 1000 here, so raising either factor leaves orange as
    // it is.
    const std::string orange = m1000({1000, 500, 0});
    // Option numbers are percents added to 100 to give the factor: -50 halves, +100 doubles, and
    // -200 gives -100, which counts as 0. Results are capped at 1000 thousandths, so 600 doubled
    // becomes 1000.
    const Case cases[] = {
        // Hues 0, 120000, 240000 land in sectors 0, 2000, 4000 with f = 0.
        {"half saturation keeps the primaries' hues", {"-saturation", "-50"}, primaries,
         m1000({1000, 500, 500, 500, 1000, 500, 500, 500, 1000}), "", 0},
        // h = 30000: sector 0, f = 500; t = 1000 - 500 * 500 / 1000 = 750, p = 500.
        {"half saturation of orange", {"-s", "-50"}, orange, m1000({1000, 750, 500}), "", 0},
        {"saturation far beyond the cap", {"-sat", "99999999999"}, orange, orange, "", 0},
        {"-saturation -100 turns gray at the value", {"-saturation", "-100"}, primaries,
         m1000({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}), "", 0},
        {"-value -200 raises the factor to 0: black", {"-value", "-200"}, primaries,
         m1000({0, 0, 0, 0, 0, 0, 0, 0, 0}), "", 0},
        {"-value +100 doubles up to the cap", {"-value", "+100"}, grays,
         m1000({600, 600, 600, 1000, 1000, 1000, 0, 0, 0}), "", 0},
        {"-value +20", {"-v", "+20"}, grays, m1000({360, 360, 360, 720, 720, 720, 0, 0, 0}), "", 0},
        {"a value without a number adds 0", {"-value", "abc"}, grays, grays, "", 0},
        // 100 at 255 scales up to 393, doubles to 786, scales down to 200.
        {"-value +100 at maxval 255", {"-value", "100"}, ppm(1, 1, 255, {100, 100, 100}),
         ppm(1, 1, 255, {200, 200, 200}), "", 0},
        // 1 of 65535 scales up (rounding up) to 1 thousandth, back to 65.
        {"scaling rounds up, then truncates", {}, ppm(2, 1, 65535, {1, 1, 1, 65535, 0, 0}),
         ppm(2, 1, 65535, {65, 65, 65, 65535, 0, 0}), "", 0},
        {"both options", {"-s", "-100", "-v", "-50"}, orange, m1000({500, 500, 500}), "", 0},
        {"gray input becomes color", {}, pgm(1, 1, 255, {77}), ppm(1, 1, 255, {77, 77, 77}), "", 0},
        {"lone dash is standard input", {"-"}, orange, orange, "", 0},
        {"arguments after the file are ignored", {"-", "whatever", "-x"}, orange, orange, "", 0},
        {"empty image", {}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
        {"-normalize needs a file", {"-normalize"}, grays, "",
         "lumboost: -normalize needs an input file that can be rewound, not a pipe\n", 1},
        {"unknown option", {"-x"}, grays, "", usage, 1},
        {"options end at a lone dash", {"-", "-s"}, grays, grays, "", 0},
        {"missing value", {"-value"}, grays, "", usage, 1},
        {"missing value after another option", {"-n", "-saturation"}, grays, "", usage, 1},
        {"missing file", {"/nonexistent/x.ppm"}, "", "", "lumboost: /nonexistent/x.ppm: No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("lumboost", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Without options, maxval 255 round-trips: up (rounding up), through HSV and
// back, down (truncating).
TEST(Lumboost, NoOptionsKeepsEveryColorAt255) {
    // Every combination of the levels 0, 3, ..., 255: 86 levels per channel give 636056 pixels,
    // and the next loop adds 256 more.
    std::vector<int> s;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) s.insert(s.end(), {r, g, b});
    for (int v = 0; v < 256; ++v) s.insert(s.end(), {v, 255 - v, v / 2});
    const int cols = 256;
    while (s.size() % (3 * cols)) s.insert(s.end(), {255, 254, 253});
    const std::string in = ppm(cols, static_cast<int>(s.size() / (3 * cols)), 255, s);
    const Result r = run_tool("lumboost", {}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == in) << "output differs from input";

    // Full desaturation gives each pixel its largest sample as gray.
    std::vector<int> want;
    for (std::size_t i = 0; i < s.size(); i += 3) {
        // At factor 0 the saturation is 0, so all channels take the value, which is the largest
        // sample.
        const int v = std::max({s[i], s[i + 1], s[i + 2]});
        want.insert(want.end(), {v, v, v});
    }
    const Result gray = run_tool("lumboost", {"-saturation", "-100"}, in);
    EXPECT_EQ(gray.status, 0);
    EXPECT_TRUE(gray.out == ppm(cols, static_cast<int>(s.size() / (3 * cols)), 255, want)) << "desaturation";
}

// The integer HSV round trip written out here from its definition, for
// saturation and value factors in percent.
std::vector<int> hsv_model(const std::vector<int>& in, int maxval, int sat, int val) {
    std::vector<int> out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        int rgb[3];
        // Ceiling division into thousandths: 100 at maxval 255 gives (100000 + 254) / 255 = 393.
        for (int k = 0; k < 3; ++k) rgb[k] = (1000 * in[i + k] + maxval - 1) / maxval;
        const int r = rgb[0], g = rgb[1], b = rgb[2];
        int v = std::max({r, g, b});
        const int m = std::min({r, g, b});
        // Black has value 0 and is given saturation 0, so there is no division by zero.
        int s = v == 0 ? 0 : (v - m) * 1000 / v;
        int h = 0;
        if (s != 0) {
            const int d = v - m;
            // Each channel's distance below the maximum, in thousandths of d, which is nonzero
            // because s is.
            const int rc = (v - r) * 1000 / d, gc = (v - g) * 1000 / d, bc = (v - b) * 1000 / d;
            // When two channels tie for the maximum the later branch wins, but both give one hue:
            // with r == g == v, bc is 1000 and gc is 0, and either branch yields 1000.
            if (r == v) h = bc - gc;
            if (g == v) h = 2000 + rc - bc;
            if (b == v) h = 4000 + gc - rc;
            // Sixths become thousandths of a degree: r 1000, g 0, b 500 gives -500, then -30000,
            // which wraps to 330000.
            h *= 60;
            if (h < 0) h += 360000;
        }
        // Negative factors count as 0: factor 160 on saturation 700 gives 1120, capped at 1000.
        s = std::min(std::max(sat, 0) * s / 100, 1000);
        v = std::min(std::max(val, 0) * v / 100, 1000);
        int o[3];
        if (s == 0) {
            o[0] = o[1] = o[2] = v;
        } else {
            if (h == 360000) h = 0;
            // Back to sixths: 330000 becomes 5500, which is sector 5 with f 500 thousandths into
            // it.
            h /= 60;
            const int f = h % 1000, sector = h / 1000;
            // Integer HSV terms, each truncated: p is the lowest channel, while q falls and t
            // rises across a sector.
            const int p = (1000 - s) * v / 1000;
            const int q = (1000 - s * f / 1000) * v / 1000;
            const int t = (1000 - (1000 - f) * s / 1000) * v / 1000;
            const int table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
            for (int k = 0; k < 3; ++k) o[k] = table[sector][k];
        }
        // Truncating scale back: 786 thousandths at maxval 255 gives 200430 / 1000 = 200.
        for (int k = 0; k < 3; ++k) out.push_back(maxval * o[k] / 1000);
    }
    return out;
}

// Colors from every sector of the hue circle, at several maxvals, against
// the model.
TEST(Lumboost, SectorsAgainstModel) {
    // Maxval 1000 maps to thousandths exactly; the others round up on the way in and truncate on
    // the way out.
    for (int maxval : {255, 1000, 4095, 65535}) {
        std::vector<int> in;
        // Nine levels per channel give 729 pixels. Green is one lower at levels 1, 4 and 7, which
        // turns some exact ties with red or blue into near ties.
        for (int r = 0; r <= 8; ++r)
            for (int g = 0; g <= 8; ++g)
                for (int b = 0; b <= 8; ++b)
                    in.insert(in.end(), {maxval * r / 8, maxval * g / 8 - (g % 3 == 1), maxval * b / 8});
        for (int& x : in) x = std::max(x, 0);
        const int cols = static_cast<int>(in.size() / 3);
        const std::string map = ppm(cols, 1, maxval, in);
        struct Change {
            std::vector<std::string> args;
            int sat, val;
        };
        // sat and val are the model's factors, 100 plus each percent: -30 gives 70 and +25 gives
        // 125.
        const Change changes[] = {
            {{"-saturation", "-30", "-value", "+25"}, 70, 125},
            {{"-s", "+60"}, 160, 100},
            {{"-v", "-45"}, 100, 55},
        };
        for (const Change& c : changes) {
            const Result r = run_tool("lumboost", c.args, map);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == ppm(cols, 1, maxval, hsv_model(in, maxval, c.sat, c.val)))
                << "maxval " << maxval << ", " << c.args[0] << " " << c.args[1];
        }
    }
}

// -normalize reads its input twice, so each case is a file. The tool prints the least and greatest
// value in thousandths, then stretches them to 0 and 1000.
TEST(Lumboost, Normalize) {
    TempDir dir;
    struct Norm {
        const char* what;
        std::vector<std::string> options;
        std::string in, out, err;
    };
    // 350 stretches to (350 - 200) * 1000 / 600 = 250. An empty image reports the starting
    // extremes, 1000 and 0.
    const Norm norms[] = {
        {"values 200 ... 800 stretch to 0 ... 1000", {"-normalize"},
         ppm(2, 2, 1000, {200, 200, 200, 500, 500, 500, 800, 800, 800, 350, 350, 350}),
         ppm(2, 2, 1000, {0, 0, 0, 500, 500, 500, 1000, 1000, 1000, 250, 250, 250}),
         "lumboost: Min is  200\tMax =  800\n"},
        // Orange's value 800 becomes 1000; its saturation stays 1000.
        {"colors keep hue and saturation", {"-no"}, m1000({800, 400, 0, 200, 200, 200}),
         m1000({1000, 500, 0, 0, 0, 0}), "lumboost: Min is  200\tMax =  800\n"},
        {"stretch, then the value factor", {"-n", "-v", "-50"}, m1000({200, 200, 200, 800, 800, 800}),
         m1000({0, 0, 0, 500, 500, 500}), "lumboost: Min is  200\tMax =  800\n"},
        {"one value everywhere is left as it is", {"-normalize"}, m1000({300, 300, 300, 300, 300, 300}),
         m1000({300, 300, 300, 300, 300, 300}), "lumboost: Min is  300\tMax =  300\n"},
        {"maxval 255: 51 and 204 are 200 and 800 thousandths", {"-normalize"},
         ppm(2, 1, 255, {51, 51, 51, 204, 204, 204}), ppm(2, 1, 255, {0, 0, 0, 255, 255, 255}),
         "lumboost: Min is  200\tMax =  800\n"},
        {"empty image", {"-normalize"}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "lumboost: Min is 1000\tMax =    0\n"},
        {"plain input", {"-normalize"}, ppm(2, 1, 1000, {200, 200, 200, 800, 800, 800}, true),
         m1000({0, 0, 0, 1000, 1000, 1000}), "lumboost: Min is  200\tMax =  800\n"},
    };
    for (const Norm& n : norms) {
        // The file goes last, since arguments after it are ignored.
        std::vector<std::string> args = n.options;
        args.push_back(dir.write("in.ppm", n.in));
        const Result r = run_tool("lumboost", args);
        EXPECT_EQ(r.status, 0) << n.what;
        EXPECT_EQ(r.out, n.out) << n.what;
        EXPECT_EQ(r.err, n.err) << n.what;
    }
}

// Standard input that is a file can be rewound: the shell's redirection
// serves -normalize as well as a file name does.
TEST(Lumboost, NormalizeFromRedirectedFile) {
    TempDir dir;
    const std::string path =
        dir.write("in.ppm", ppm(2, 2, 1000, {200, 200, 200, 500, 500, 500, 800, 800, 800, 350, 350, 350}));
    // sh execs the tool with standard input redirected from the file; $0 and $1 carry the two
    // paths.
    const Result r = run_program("sh", {"-c", "exec \"$0\" -normalize < \"$1\"", tool_path("lumboost"), path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(2, 2, 1000, {0, 0, 0, 500, 500, 500, 1000, 1000, 1000, 250, 250, 250}));
    EXPECT_EQ(r.err, "lumboost: Min is  200\tMax =  800\n");
}

// Every proper prefix of a 2 by 2 file, from empty to one byte short, is run with and without
// -normalize.
TEST(Lumboost, TruncatedFiles) {
    TempDir dir;
    const std::string whole = ppm(2, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::string path = dir.write("cut.ppm", whole.substr(0, n));
        for (const auto& args : {std::vector<std::string>{path}, std::vector<std::string>{"-normalize", path}}) {
            const Result r = run_tool("lumboost", args);
            EXPECT_TRUE(coloreffects::clean_failure(r, "lumboost")) << n;
        }
    }
}

// One row in memory, whatever the height; -normalize reads its file twice
// and still keeps one row.
TEST(Lumboost, TallMap) {
    namespace tall = coloreffects;
    tall::expect_streams("lumboost", {"-saturation", "50", "-value", "-20"});

    TempDir dir;
    const std::string tall_path = dir.file("tall.ppm");
    const std::string short_path = dir.file("short.ppm");
    tall::write_tall_file(tall_path, tall::tall_cols, tall::tall_rows);
    tall::write_tall_file(short_path, tall::tall_cols, tall::short_rows);
    // Peak memory with -normalize on tall and short maps of one width. The difference must stay
    // under growth_kb, so memory may not grow with the number of rows.
    const long tall_kb = tall::peak_kb("lumboost", {"-normalize", tall_path}, 0, 0, false, false);
    const long short_kb = tall::peak_kb("lumboost", {"-normalize", short_path}, 0, 0, false, false);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    EXPECT_LT(tall_kb - short_kb, tall::growth_kb) << "grows with the height";
    // The absolute bound applies only to builds without sanitizers.
    if (!testing_tools::sanitized_build) {
        EXPECT_LT(tall_kb, tall::bound_kb);
    }
}

}  // namespace
