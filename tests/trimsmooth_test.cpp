#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage =
    "usage: trimsmooth alpha radius pnmfile\n"
    " 0.0 <= alpha <= 0.5 for alpha trimmed mean -or- \n"
    " 1.0 <= alpha <= 2.0 for optimal estimation -or- \n"
    " -0.1 >= alpha >= -0.9 for edge enhancement\n"
    " 0.3333 <= radius <= 1.0 specify effective radius\n";
const std::string mean_range =
    "trimsmooth: Alpha must be in range 0.0 <= alpha <= 0.5 for alpha trimmed mean\n";
const std::string optimal_range =
    "trimsmooth: Alpha must be in range 1.0 <= alpha <= 2.0 for optimal estimation\n";
const std::string edge_range =
    "trimsmooth: Alpha must be in range -0.9 <= alpha <= -0.1 for edge enhancement\n";
const std::string radius_range = "trimsmooth: Radius must be in range 0.333333333 <= radius <= 1.0\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    int status;
};

TEST(Trimsmooth, ArgumentsAndMessages) {
    const std::string in = pgm(1, 1, 255, {9});
    const Case cases[] = {
        {"no arguments", {}, usage, 1},
        {"one argument", {"0.5"}, usage, 1},
        {"four arguments", {"0.5", "0.5", "-", "x"}, usage, 1},
        {"alpha not a number", {"x", "0.5"}, usage, 1},
        {"radius not a number", {"0.5", "r"}, usage, 1},
        {"alpha nan is not a number", {"nan", "0.5"}, usage, 1},
        {"radius nan is not a number", {"0.5", "nan"}, usage, 1},
        {"between -0.1 and 0", {"-0.05", "0.5"}, mean_range, 1},
        {"between 0.5 and 1", {"0.7", "0.5"}, mean_range, 1},
        {"above 2", {"2.5", "0.5"}, optimal_range, 1},
        {"below -0.9", {"-1.0", "0.5"}, edge_range, 1},
        {"alpha checked before radius", {"2.5", "5"}, optimal_range, 1},
        {"radius 0.3329", {"0.5", "0.3329"}, radius_range, 1},
        {"radius above 1", {"0.5", "1.0001"}, radius_range, 1},
        {"radius 0.3331", {"0.5", "0.3331"}, "", 0},
        {"radius 0.333", {"0.5", "0.333"}, "", 0},
        {"alpha -0.1", {"-0.1", "1"}, "", 0},
        {"alpha -0.9", {"-0.9", "1"}, "", 0},
        {"alpha 0.5", {"0.5", "1"}, "", 0},
        {"alpha 1.0", {"1.0", "1"}, "", 0},
        {"alpha 2.0", {"2.0", "1"}, "", 0},
        {"lone dash is a file name for standard input", {"0", "1", "-"}, "", 0},
        {"missing file", {"0", "1", "/nonexistent/x.pgm"}, "trimsmooth: /nonexistent/x.pgm: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("trimsmooth", c.args, in);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(r.out.substr(0, 13), "P5\n1 1\n65535\n") << c.what;
        } else {
            EXPECT_EQ(r.out, "") << c.what;
        }
    }
}

void expect_near_all(const Map& m, const std::vector<double>& want, double tolerance, const std::string& what) {
    ASSERT_EQ(m.samples.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(m.samples[i], want[i], tolerance) << what << " sample " << i;
}

const char* const all_alphas[] = {"0", "0.1", "0.16666666666666666", "0.25", "0.4", "0.5", "-0.1", "-0.5",
                                  "-0.9", "1", "1.5", "2"};

// Every kind gives back a flat image scaled to maxval 65535 (kind 5 sees no
// spread and keeps the centre sub-area).
TEST(Trimsmooth, UniformImageKeepsItsValue) {
    struct Flat {
        int cols, rows, maxval, value;
    };
    const Flat flats[] = {{1, 1, 255, 100}, {3, 2, 255, 0}, {4, 3, 1000, 999}, {2, 5, 65535, 65535},
                          {5, 1, 7, 3}};
    for (const Flat& f : flats) {
        const std::string in = pgm(f.cols, f.rows, f.maxval, std::vector<int>(f.cols * f.rows, f.value));
        const double want = f.value * 65535.0 / f.maxval;
        for (const char* alpha : all_alphas) {
            for (const char* radius : {"0.333", "0.6", "1"}) {
                const std::string what = std::string("alpha ") + alpha + " radius " + radius + " value " +
                                         std::to_string(f.value) + "/" + std::to_string(f.maxval);
                const Result r = run_tool("trimsmooth", {alpha, radius}, in);
                ASSERT_EQ(r.status, 0) << what << r.err;
                const Map m = parse_map(r.out);
                EXPECT_EQ(m.kind, '5') << what;
                EXPECT_EQ(m.maxval, 65535) << what;
                EXPECT_EQ(m.cols, f.cols) << what;
                EXPECT_EQ(m.rows, f.rows) << what;
                expect_near_all(m, std::vector<double>(f.cols * f.rows, want), 1.0, what);
            }
        }
    }
}

// At radius 0.333 every hexagon lies inside the centre pixel, so each pixel
// comes back alone, scaled, whatever its neighbours; channels stay apart.
TEST(Trimsmooth, SmallestRadiusSeesOnlyTheCentre) {
    const std::vector<int> gray = {0, 255, 10, 200, 128, 1, 77, 250, 33};
    const std::vector<int> color = {255, 0, 9, 0, 255, 90, 30, 60, 120, 200, 100, 50};
    for (const char* alpha : all_alphas) {
        const std::string what = std::string("alpha ") + alpha;
        Result r = run_tool("trimsmooth", {alpha, "0.333"}, pgm(3, 3, 255, gray));
        ASSERT_EQ(r.status, 0) << what << r.err;
        std::vector<double> want;
        for (int v : gray) want.push_back(v * 257.0);
        Map m = parse_map(r.out);
        EXPECT_EQ(m.kind, '5');
        expect_near_all(m, want, 1.0, what + " gray");

        r = run_tool("trimsmooth", {alpha, "0.333"}, ppm(2, 2, 255, color, true));
        ASSERT_EQ(r.status, 0) << what << r.err;
        want.clear();
        for (int v : color) want.push_back(v * 257.0);
        m = parse_map(r.out);
        EXPECT_EQ(m.kind, '6');
        EXPECT_EQ(m.maxval, 65535);
        expect_near_all(m, want, 1.0, what + " color");
    }
}

// An independent model at radius 1, with the hexagon overlaps worked out by
// hand: the centre hexagon pokes a tip of area t into the pixels above and
// below; the lower-right hexagon puts a sliver u into the centre pixel and
// into the pixel to the right.
struct Model {
    double alpha;
    double scale;  // 65535 / maxval
    std::vector<int> img;
    int cols, rows;

    int at(int x, int y) const {
        x = std::clamp(x, 0, cols - 1);
        y = std::clamp(y, 0, rows - 1);
        return img[static_cast<std::size_t>(y * cols + x)];
    }

    // Seven sub-area values in output units, before the filter's weights.
    std::vector<double> areas(int x, int y) const {
        const double rt3 = std::sqrt(3.0);
        const double q = rt3 / 2;                 // area of one hexagon of size 1
        const double g = 1 / rt3 - 0.5;           // tip height past the pixel edge
        const double t = rt3 * g * g;             // tip area
        const double h = 0.5 - 1 / (2 * rt3);     // cap depth inside the centre pixel
        const double u = h * h * rt3 / 2;         // half of that cap
        auto v = [&](int dx, int dy) { return static_cast<double>(at(x + dx, y + dy)); };
        const double c = v(0, 0);
        std::vector<double> s = {
            (q - 2 * t) * c + t * v(0, 1) + t * v(0, -1),
            t * v(1, 1) + (q - 2 * t) * v(1, 0) + t * v(1, -1),
            t * v(-1, 1) + (q - 2 * t) * v(-1, 0) + t * v(-1, -1),
            u * c + (q / 2 - u) * v(0, 1) + (q / 2 - u) * v(1, 1) + u * v(1, 0),
            u * c + (q / 2 - u) * v(0, 1) + (q / 2 - u) * v(-1, 1) + u * v(-1, 0),
            u * c + (q / 2 - u) * v(0, -1) + (q / 2 - u) * v(1, -1) + u * v(1, 0),
            u * c + (q / 2 - u) * v(0, -1) + (q / 2 - u) * v(-1, -1) + u * v(-1, 0),
        };
        for (double& a : s) a = a / q * scale;
        return s;
    }

    double filter(int x, int y) const {
        std::vector<double> s = areas(x, y);
        double sum = 0;
        for (double a : s) sum += a;
        if (alpha >= 0 && alpha < 1) {
            // Trimmed mean: drop a total weight of 2 * alpha * 6 from both ends.
            std::sort(s.begin(), s.end());
            const double d = 7 - 12 * alpha;
            double trim = (7 - d) / 2;  // from each end
            double kept = 0;
            for (int i = 0; i < 7; ++i) {
                const double from_end = std::min(i, 6 - i);
                const double cut = std::clamp(trim - from_end, 0.0, 1.0);
                kept += (1 - cut) * s[static_cast<std::size_t>(i)];
            }
            return kept / d;
        }
        if (alpha < 0) {
            const double a = -alpha;
            const double wo = -a / (7 * (1 - a));
            const double wc = 1 / (1 - a) + wo;
            double r = wc * s[0];
            for (int i = 1; i < 7; ++i) r += wo * s[static_cast<std::size_t>(i)];
            return std::clamp(r, 0.0, 65535.0);
        }
        const double n = std::trunc((alpha - 1) * 65535);
        const double noise = std::trunc(n * n / 8);
        const double m = sum / 7;
        double spread = 0;
        for (double a : s) spread += (a - m) * (a - m) / 4;  // in the tool's units
        const double r = spread == 0 ? s[0] : m + spread * (s[0] - m) / (spread + noise);
        return std::clamp(r, 0.0, 65535.0);
    }
};

TEST(Trimsmooth, KindsMatchAnIndependentModelAtRadiusOne) {
    const std::vector<int> img = {0, 255, 10, 200, 128, 1, 77, 250, 33, 90, 91, 240};
    const double alphas[] = {0.0, 0.1, 1.0 / 6.0, 0.25, 0.4, 0.5, -0.1, -0.3, -0.9, 1.0, 1.2, 1.5, 2.0};
    // One image, and the same samples as a single row and a single column,
    // where edge replication supplies the missing neighbours.
    const int shapes[][2] = {{4, 3}, {12, 1}, {1, 12}};
    for (const auto& shape : shapes) {
        const int cols = shape[0], rows = shape[1];
        for (double alpha : alphas) {
            char arg[64];
            std::snprintf(arg, sizeof arg, "%.17g", alpha);
            const std::string what = std::string("alpha ") + arg + " " + std::to_string(cols) + "x" +
                                     std::to_string(rows);
            const Result r = run_tool("trimsmooth", {arg, "1"}, pgm(cols, rows, 255, img));
            ASSERT_EQ(r.status, 0) << what << r.err;
            const Map m = parse_map(r.out);
            const Model model{alpha, 65535.0 / 255, img, cols, rows};
            std::vector<double> want;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) want.push_back(model.filter(x, y));
            // Table rounding and the floor shift: within two output units.
            expect_near_all(m, want, 2.0, what);
        }
    }
}

// Median and mean by hand: a bright column on the right of a dark 3x3 block.
// The right hexagon lies in the column (60000), the two right-hand ones half
// in it (30000 each), the other four see only 0.
TEST(Trimsmooth, MedianAndMeanByHand) {
    const std::string in = pgm(3, 3, 65535, {0, 0, 60000, 0, 0, 60000, 0, 0, 60000});
    Result r = run_tool("trimsmooth", {"0.5", "1"}, in);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(parse_map(r.out).samples[4], 0);
    r = run_tool("trimsmooth", {"0", "1"}, in);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(parse_map(r.out).samples[4], 120000.0 / 7, 1.0);
    // Alpha 0.25 leaves a weight of 4: of 0 0 0 0 30000 30000 60000 it drops
    // the ends and half of the next ones, keeping 0 0 30000 and 15000.
    r = run_tool("trimsmooth", {"0.25", "1"}, in);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(parse_map(r.out).samples[4], 45000.0 / 4, 1.0);
}

// An alpha so small that D is 7 in double precision picks the trimmed-mean
// rule with nothing trimmed, which sums the seven sub-area values one by
// one: the plain mean must agree with it to the bit.
TEST(Trimsmooth, MeanAgreesWithTheSevenSubAreasToTheBit) {
    std::vector<int> gray, color;
    unsigned seed = 7;
    auto next = [&seed](int maxval) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(maxval + 1));
    };
    for (int i = 0; i < 9 * 7; ++i) gray.push_back(next(1000));
    for (int i = 0; i < 3 * 8 * 5; ++i) color.push_back(next(65535));
    std::vector<int> bits;
    for (int v : gray) bits.push_back(v % 2);
    const std::string inputs[] = {pgm(9, 7, 1000, gray), ppm(8, 5, 65535, color),
                                  pbm(9, 7, bits)};
    for (const std::string& in : inputs) {
        for (const char* radius : {"0.333", "0.5", "0.71", "1"}) {
            const Result mean = run_tool("trimsmooth", {"0", radius}, in);
            const Result trimmed = run_tool("trimsmooth", {"1e-300", radius}, in);
            ASSERT_EQ(mean.status, 0) << mean.err;
            ASSERT_EQ(trimmed.status, 0) << trimmed.err;
            EXPECT_EQ(mean.out, trimmed.out) << "radius " << radius << " " << in.substr(0, 2);
        }
    }
}

TEST(Trimsmooth, EdgeEnhancementStaysInRange) {
    // A dark dot in a bright field goes to 0; a bright dot in a dark one to 65535.
    const std::vector<int> dark = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    const std::vector<int> bright = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    for (const char* alpha : {"-0.5", "-0.9"}) {
        Result r = run_tool("trimsmooth", {alpha, "1"}, pgm(3, 3, 255, dark));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(parse_map(r.out).samples[4], 0) << alpha;
        r = run_tool("trimsmooth", {alpha, "1"}, pgm(3, 3, 255, bright));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(parse_map(r.out).samples[4], 65535) << alpha;
    }
}

TEST(Trimsmooth, BitMapBecomesGray) {
    const Result r = run_tool("trimsmooth", {"0.5", "0.333"}, pbm(3, 1, {1, 0, 1}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "trimsmooth: promoting file to PGM\n");
    const Map m = parse_map(r.out);
    EXPECT_EQ(m.kind, '5');
    EXPECT_EQ(m.maxval, 65535);
    expect_near_all(m, {0, 65535, 0}, 1.0, "bits");
}

TEST(Trimsmooth, ReadsNamedFileAndRefusesBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.pgm", pgm(2, 1, 255, {255, 255}, true));
    Result r = run_tool("trimsmooth", {"0", "1", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("P5\n2 1\n65535\n") + std::string(4, '\xff'));

    for (const std::string& bad : {std::string("P5\n2 2\n255\nab"), std::string("P5\n2 2\n0\n"),
                                  std::string("P7\n"), std::string("")}) {
        r = run_tool("trimsmooth", {"0", "1"}, bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_FALSE(r.signaled);
        EXPECT_FALSE(r.err.empty());
    }
}

// A 16-bit gray map of 2000 columns, written row by row.
std::string wide_gray16(int rows) {
    std::string s = "P5\n2000 " + std::to_string(rows) + "\n65535\n";
    std::string row(4000, '\0');
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 2000; ++x) {
            const unsigned v = static_cast<unsigned>((x * 33 + y * 7) % 65536);
            row[static_cast<std::size_t>(2 * x)] = static_cast<char>(v >> 8);
            row[static_cast<std::size_t>(2 * x + 1)] = static_cast<char>(v & 0xff);
        }
        s += row;
    }
    return s;
}

// Three input rows and an output row, and the fixed tables (filled over the
// whole 16-bit range here), whatever the height.
TEST(Trimsmooth, TallMapFromAPipeKeepsFewRows) {
    TempDir dir;
    const std::string tall = dir.write("tall.pgm", wide_gray16(40000));
    const std::string low = dir.write("short.pgm", wide_gray16(10));
    for (const char* alpha : {"0.5", "1.5"}) {
        const long tall_kb = peak_kb_through_pipe("trimsmooth", {alpha, "1"}, tall);
        const long short_kb = peak_kb_through_pipe("trimsmooth", {alpha, "1"}, low);
        ASSERT_GT(tall_kb, 0) << alpha;
        ASSERT_GT(short_kb, 0) << alpha;
        EXPECT_LT(tall_kb - short_kb, 4 * 1024) << alpha << ": grows with the height";
        if (!sanitized_build) {
            EXPECT_LT(tall_kb, 32 * 1024) << alpha;
        }
    }
}

}  // namespace
