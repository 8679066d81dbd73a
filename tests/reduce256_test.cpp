#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: reduce256 [-dither] [-verbose] [ppmfile]\n";
const std::string bar = "__________\b\b\b\b\b\b\b\b\b\b";

// A plain second model of the quantiser, kept apart from the tool's code: a
// fixed-size cube, a toggled serpentine, and the mapping on a copy of the
// image. Used to check whole outputs byte for byte on small random images.
std::vector<int> model(int cols, int rows, int maxval, const std::vector<int>& in, bool dither) {
    using i64 = long long;
    static i64 cube[32][64][32];
    const i64 m1 = maxval + 1;
    auto ri = [&](i64 v) { return static_cast<int>(32 * v / m1); };
    auto gi = [&](i64 v) { return static_cast<int>(64 * v / m1); };
    auto bi = ri;
    for (auto& a : cube)
        for (auto& b : a)
            for (auto& c : b) c = 0;
    const int n = cols * rows;
    for (int i = 0; i < n; ++i) ++cube[ri(in[3 * i])][gi(in[3 * i + 1])][bi(in[3 * i + 2])];

    int weight[128] = {0, 0};
    for (int i = 2; i < 128; ++i) weight[i] = static_cast<int>(100 * std::log(static_cast<double>(i)));
    i64 divisor = n / 512;
    if (!divisor) divisor = 1;
    i64 used = 0, total = 0, plane[64];
    for (int g = 0; g < 64; ++g) {
        for (int r = 0; r < 32; ++r)
            for (int b = 0; b < 32; ++b) {
                i64 v = cube[r][g][b] * 2048 / divisor;
                if (v) ++used;
                v = std::min<i64>(v, 127);
                cube[r][g][b] = weight[v];
                total += weight[v];
            }
        plane[g] = total;
    }
    const i64 fin = total / 256;
    i64 thr = (110000 / used + 28) * total / 95000;
    i64 map[256][3] = {};
    int chosen = 0;

    int r = 0, b = 0, dr = 1, db = 1;
    for (int g = 0; g < 64; ++g) {
        const int dg = g < 63 ? 1 : 0;
        for (int row = 0; row < 32; ++row) {
            for (int k = 0; k < 32; ++k) {
                const int sdr = (row == 31) ? 0 : dr;
                const int sdb = (k == 31) ? 0 : db;
                i64& c = cube[r][g][b];
                if (chosen == 256) {
                    c = -1;
                } else {
                    if (c > thr) {
                        map[chosen][0] = (2 * r + 1) * m1 / 64;
                        map[chosen][1] = (2 * g + 1) * m1 / 128;
                        map[chosen][2] = (2 * b + 1) * m1 / 64;
                        ++chosen;
                        c -= fin;
                    }
                    const i64 w = c, s7 = 7 * w / 32, s3 = 3 * w / 32;
                    c = 0;
                    cube[r][g][b + sdb] += s7;
                    cube[r][g + dg][b] += s7;
                    cube[r + sdr][g][b] += s7;
                    cube[r][g + dg][b + sdb] += s3;
                    cube[r + sdr][g][b + sdb] += s3;
                    cube[r + sdr][g + dg][b] += s3;
                    cube[r + sdr][g + dg][b + sdb] += w - 3 * s7 - 3 * s3;
                    if (c) {
                        if (dg)
                            cube[r][g + dg][b] += c;
                        else if (sdr)
                            cube[r + sdr][g][b] += c;
                        else if (sdb)
                            cube[r][g][b + sdb] += c;
                    }
                    c = -1;
                }
                if (k < 31) b += db;
            }
            db = -db;
            if (row < 31) r += dr;
        }
        dr = -dr;
        const i64 expected = plane[g] * 256 / total;
        if (chosen != expected) thr += 4 * (chosen - expected);
    }

    auto near = [&](const i64 p[3]) {
        i64& c = cube[ri(p[0])][gi(p[1])][bi(p[2])];
        if (c < 0) {
            i64 best = -1;
            for (int i = 0; i < 256; ++i) {
                const i64 d = 3 * (p[0] - map[i][0]) * (p[0] - map[i][0]) +
                              4 * (p[1] - map[i][1]) * (p[1] - map[i][1]) +
                              2 * (p[2] - map[i][2]) * (p[2] - map[i][2]);
                if (best < 0 || d < best) {
                    best = d;
                    c = i;
                }
            }
        }
        return static_cast<int>(c);
    };
    i64 sum[256][4] = {};
    for (int i = 0; i < n; ++i) {
        const i64 p[3] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
        const int e = near(p);
        for (int k = 0; k < 3; ++k) sum[e][k] += p[k] - map[e][k];
        ++sum[e][3];
    }
    for (int e = 0; e < 256; ++e)
        if (sum[e][3])
            for (int k = 0; k < 3; ++k) map[e][k] += 4 * (sum[e][k] / (4 * sum[e][3]));
    for (auto& a : cube)
        for (auto& bb : a)
            for (auto& c : bb) c = -1;

    std::vector<int> out(in.size());
    std::vector<i64> err_this(3 * (cols + 2), 0), err_next(3 * (cols + 2), 0);
    for (int y = 0; y < rows; ++y) {
        err_next[3] = err_next[4] = err_next[5] = 0;
        for (int x = 0; x < cols; ++x) {
            const int i = y * cols + x;
            i64 p[3] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
            i64 v[3];
            if (dither) {
                for (int k = 0; k < 3; ++k) {
                    v[k] = std::clamp<i64>(p[k] * 1024 + err_this[3 * (x + 1) + k], 0, i64{maxval} * 1024);
                    p[k] = v[k] / 1024;
                }
            }
            const int e = near(p);
            for (int k = 0; k < 3; ++k) {
                if (dither) {
                    const i64 d = v[k] - map[e][k] * 1024;
                    err_this[3 * (x + 2) + k] += d * 7 / 16;
                    err_next[3 * x + k] += d * 3 / 16;
                    err_next[3 * (x + 1) + k] += d * 5 / 16;
                    err_next[3 * (x + 2) + k] = d / 16;
                }
                out[3 * i + k] = static_cast<int>(map[e][k]);
            }
        }
        std::swap(err_this, err_next);
    }
    return out;
}

// Clusters of colors, so that some cells are heavy and others light.
std::vector<int> photo_like(int cols, int rows, int maxval, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, maxval);
    std::vector<std::array<int, 3>> centres(12);
    for (auto& c : centres) c = {any(rng), any(rng), any(rng)};
    std::uniform_int_distribution<int> pick(0, 11);
    std::normal_distribution<double> spread(0.0, maxval / 12.0);
    std::vector<int> s;
    for (int i = 0; i < cols * rows; ++i) {
        const auto& c = centres[static_cast<std::size_t>(pick(rng))];
        for (int k = 0; k < 3; ++k)
            s.push_back(std::clamp(static_cast<int>(c[static_cast<std::size_t>(k)] + spread(rng)), 0, maxval));
    }
    return s;
}

// reduce256, plain and with -dither, gives exactly the model's output.
void expect_model_output(int cols, int rows, int maxval, const std::vector<int>& samples) {
    const std::string in = ppm(cols, rows, maxval, samples);
    for (bool dither : {false, true}) {
        const std::string what = std::to_string(cols) + "x" + std::to_string(rows) + " maxval " +
                                 std::to_string(maxval) + (dither ? " dithered" : "");
        const Result r =
            run_tool("reduce256", dither ? std::vector<std::string>{"-dither"} : std::vector<std::string>{}, in);
        ASSERT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.out, ppm(cols, rows, maxval, model(cols, rows, maxval, samples, dither))) << what;
    }
}

TEST(Reduce256, MatchesSecondModel) {
    struct Image {
        int cols, rows, maxval;
        unsigned seed;
    };
    // 40 x 30 stays under 1024 pixels (divisor 1); the larger ones do not.
    const Image images[] = {{7, 5, 255, 1}, {40, 30, 255, 2}, {64, 40, 255, 3}, {120, 90, 255, 4},
                            {33, 17, 1000, 5}, {50, 50, 65535, 6}, {20, 10, 3, 7}};
    for (const Image& im : images) {
        const std::vector<int> s = photo_like(im.cols, im.rows, im.maxval, im.seed);
        expect_model_output(im.cols, im.rows, im.maxval, s);
    }
}

// Small maxvals put many picks on the same centre, and unchosen entries stay
// black, so the search meets ties everywhere: the first entry must win.
TEST(Reduce256, TiesGoToTheFirstEntry) {
    struct Image {
        int cols, rows, maxval;
        unsigned seed;
    };
    const Image images[] = {{160, 120, 1, 21}, {90, 70, 15, 22}, {64, 64, 2, 23}, {400, 300, 255, 24}};
    for (const Image& im : images) {
        std::mt19937 rng(im.seed);
        std::uniform_int_distribution<int> any(0, im.maxval);
        std::vector<int> s(static_cast<std::size_t>(im.cols * im.rows * 3));
        for (int& v : s) v = any(rng);
        // Half the picture in clusters, so that heavy and light cells mix.
        const std::vector<int> clusters = photo_like(im.cols, im.rows / 2, im.maxval, im.seed);
        std::copy(clusters.begin(), clusters.end(), s.begin());
        expect_model_output(im.cols, im.rows, im.maxval, s);
    }
}

// One cell holding more pixels than its running sums can take at once: at
// 16 bits a 32-bit sum of samples overflows, at 8 bits a 16-bit sum of the
// samples' offsets within their cell. The sums must carry on past that.
TEST(Reduce256, CrowdedCellMatchesSecondModel) {
    struct Crowd {
        int cols, rows, maxval;
        int r, g, b;     // the crowd's lowest colour
        int rs, gs, bs;  // and how far above it its pixels lie
        int blow;        // the lowest blue of the crowd's cell
        int share;       // percent of the pixels in the crowd
    };
    const Crowd crowds[] = {
        // Red and green sums pass 2^32.
        {300, 260, 65535, 65000, 65100, 1000, 300, 300, 300, 0, 95},
        // Only the white cell (248 .. 255, 252 .. 255, 248 .. 255): in the
        // last green plane it is never chosen, so all its pixels go to
        // entry 0, which moves from black to their mean cut to a multiple
        // of 4. Their offsets above 248 add up past 65535; a sum that lost
        // 65536 would move the entry less.
        {300, 150, 255, 252, 252, 252, 3, 3, 3, 248, 100},
        // Cells of uneven width at maxval 200: the white cell is red and
        // blue 195 .. 200, green 198 .. 200.
        {300, 150, 200, 197, 198, 197, 3, 2, 3, 195, 100},
    };
    for (const Crowd& c : crowds) {
        std::vector<int> s = photo_like(c.cols, c.rows, c.maxval, 31);
        // Most or all of the pixels at nearly one colour, inside one cell.
        std::mt19937 rng(32);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> red(c.r, c.r + c.rs), green(c.g, c.g + c.gs), blue(c.b, c.b + c.bs);
        long long crowd = 0, blue_offsets = 0;
        for (std::size_t i = 0; i < s.size(); i += 3) {
            if (percent(rng) < c.share) {
                s[i] = red(rng);
                s[i + 1] = green(rng);
                s[i + 2] = blue(rng);
                ++crowd;
                blue_offsets += s[i + 2] - c.blow;
            }
        }
        const std::string what = "maxval " + std::to_string(c.maxval);
        if (c.maxval == 65535) {
            ASSERT_GT(crowd * 65000, 1LL << 32) << what;
        } else {
            ASSERT_GT(blue_offsets, 65535) << what;
        }
        const std::string in = ppm(c.cols, c.rows, c.maxval, s);
        for (bool dither : {false, true}) {
            const Result r = run_tool("reduce256", dither ? std::vector<std::string>{"-dither"}
                                                          : std::vector<std::string>{},
                                      in);
            ASSERT_EQ(r.status, 0) << what << r.err;
            EXPECT_EQ(r.out, ppm(c.cols, c.rows, c.maxval, model(c.cols, c.rows, c.maxval, s, dither)))
                << what << (dither ? " dithered" : "");
        }
    }
}

TEST(Reduce256, AtMost256ColorsAndOneColorPerCell) {
    // Many colors everywhere: every cell gets a few pixels.
    const int cols = 160, rows = 120;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(0, 255);
    std::vector<int> s(static_cast<std::size_t>(cols * rows * 3));
    for (int& v : s) v = any(rng);
    const std::string in = ppm(cols, rows, 255, s);
    for (bool dither : {false, true}) {
        const Result r = run_tool("reduce256", dither ? std::vector<std::string>{"-d"} : std::vector<std::string>{}, in);
        ASSERT_EQ(r.status, 0) << r.err;
        const Map out = parse_map(r.out);
        ASSERT_EQ(out.kind, '6');
        ASSERT_EQ(out.cols, cols);
        ASSERT_EQ(out.rows, rows);
        ASSERT_EQ(out.maxval, 255);
        std::set<std::tuple<int, int, int>> colors;
        std::map<int, std::tuple<int, int, int>> by_cell;
        bool one_per_cell = true;
        for (std::size_t i = 0; i < s.size(); i += 3) {
            const auto c = std::make_tuple(out.samples[i], out.samples[i + 1], out.samples[i + 2]);
            colors.insert(c);
            const int cell = ((s[i] >> 3) * 64 + (s[i + 1] >> 2)) * 32 + (s[i + 2] >> 3);
            const auto [it, fresh] = by_cell.emplace(cell, c);
            if (!fresh && it->second != c) one_per_cell = false;
        }
        EXPECT_LE(colors.size(), 256u) << dither;
        EXPECT_GT(colors.size(), 200u) << dither;
        if (!dither) {
            EXPECT_TRUE(one_per_cell);
        }
        // The same input gives the same bytes.
        EXPECT_EQ(run_tool("reduce256", dither ? std::vector<std::string>{"-d"} : std::vector<std::string>{}, in).out,
                  r.out);
    }
}

// An independent reader sees the same size, maxval and colour count.
TEST(Reduce256, ImageMagickReadsTheResult) {
    if (!have_program("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
    const int cols = 97, rows = 61;
    const std::vector<int> s = photo_like(cols, rows, 255, 41);
    const std::vector<int> s16 = photo_like(cols, rows, 65535, 42);
    struct Case {
        const char* what;
        std::string in;
        std::vector<std::string> args;
        const char* depth;
    };
    const Case cases[] = {{"8-bit", ppm(cols, rows, 255, s), {}, "8"},
                          {"8-bit dithered", ppm(cols, rows, 255, s), {"-dither"}, "8"},
                          {"16-bit dithered", ppm(cols, rows, 65535, s16), {"-dither"}, "16"}};
    TempDir dir;
    for (const Case& c : cases) {
        const Result r = run_tool("reduce256", c.args, c.in);
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        const Map out = parse_map(r.out);
        std::set<std::tuple<int, int, int>> colors;
        for (std::size_t i = 0; i + 2 < out.samples.size(); i += 3)
            colors.emplace(out.samples[i], out.samples[i + 1], out.samples[i + 2]);
        ASSERT_LE(colors.size(), 256u) << c.what;
        const std::string path = dir.write("out.ppm", r.out);
        const Result id = run_program("identify", {"-format", "%w %h %z %k", path});
        ASSERT_EQ(id.status, 0) << c.what << id.err;
        EXPECT_EQ(id.out, std::to_string(cols) + " " + std::to_string(rows) + " " + c.depth + " " +
                              std::to_string(colors.size()))
            << c.what;
    }
}

std::vector<int> uniform(int n, int r, int g, int b) {
    std::vector<int> s;
    for (int i = 0; i < n; ++i) s.insert(s.end(), {r, g, b});
    return s;
}

TEST(Reduce256, SingleColorImages) {
    // Black: its cell in green plane 0 (484) stays under 560; the feedback then
    // drops the threshold to -464 and the first 256 cells of plane 1 (red rows
    // 31 to 24) are chosen. Nearest to black is (196, 6, 4), which the
    // correction moves by (-196, -4, -4).
    const std::string black = ppm(3, 2, 255, uniform(6, 0, 0, 0));
    Result r = run_tool("reduce256", {}, black);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(3, 2, 255, uniform(6, 0, 2, 0)));
    EXPECT_EQ(r.err, "");
    r = run_tool("reduce256", {"-dither"}, black);
    EXPECT_EQ(r.out, ppm(3, 2, 255, uniform(6, 0, 2, 0)));

    // The same walk at maxval 65535: the centre (50176, 1536, 1024) corrects
    // to black exactly.
    r = run_tool("reduce256", {}, ppm(2, 2, 65535, uniform(4, 0, 0, 0)));
    EXPECT_EQ(r.out, ppm(2, 2, 65535, uniform(4, 0, 0, 0)));

    // White: its cell is in the last plane, so nothing is ever chosen; all of
    // its weight reaches the last cell of the scan and is lost. Every pixel
    // maps to entry 0, which moves from black by 4 * (255 / 4).
    const std::string white = ppm(4, 3, 255, uniform(12, 255, 255, 255));
    r = run_tool("reduce256", {}, white);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(4, 3, 255, uniform(12, 252, 252, 252)));
    EXPECT_EQ(r.err, "\nlost error term\n");
    r = run_tool("reduce256", {}, ppm(1, 1, 65535, {65535, 65535, 65535}));
    EXPECT_EQ(r.out, ppm(1, 1, 65535, {65532, 65532, 65532}));
    EXPECT_EQ(r.err, "\nlost error term\n");
}

TEST(Reduce256, VerboseOutput) {
    const std::string black = ppm(3, 2, 255, uniform(6, 0, 0, 0));
    // Two rows: one star per pass, before row 1.
    const std::string level1 = "reduce256: building color tables " + bar + "*\n" +
                               "reduce256: selecting new colors..." +
                               "\nreduce256: Reducing errors in the color map " + bar + "*" +
                               "\nreduce256: Mapping image to new colors " + bar + "*" + "\nreduce256: done.\n";
    const std::string stats =
        "  found 1 colors with total weight 484\n"
        "  avg weight for colors used  =  484.00\n"
        "  avg weight for all colors   =    0.01\n"
        "  avg weight for final colors =    1\n";
    const std::string level2 = "reduce256: building color tables " + bar + "*\n" + stats +
                               "reduce256: selecting new colors..." +
                               "\nreduce256: Reducing errors in the color map " + bar + "*" +
                               "\nreduce256: Mapping image to new colors " + bar + "*" + "\nreduce256: done.\n";
    const std::string level3 = "reduce256: building color tables " + bar + "*\n" + stats +
                               "reduce256: selecting new colors..." + "\nrep_threshold: 560 -464" +
                               "\nreduce256: Reducing errors in the color map " + bar + "*" +
                               "\nreduce256: Mapping image to new colors " + bar + "*" + "\nreduce256: done.\n";
    const std::vector<std::string> ten(10, "-verbose");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"level 1", {"-verbose"}, level1},
        {"level 2, shortest keyword", {"-v", "-ve"}, level2},
        {"level 3 adds the threshold walk", {"-v", "-v", "-v"}, level3},
        {"ten are three", ten, level3},
        {"dither does not change the text", {"-di", "-v"}, level1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("reduce256", c.args, black);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, ppm(3, 2, 255, uniform(6, 0, 2, 0))) << c.what;
    }

    // White at level 3: the lost term comes during the scan, the single
    // feedback after the last plane.
    const Result r = run_tool("reduce256", {"-v", "-v", "-v"}, ppm(1, 1, 255, {255, 255, 255}));
    EXPECT_EQ(r.err, "reduce256: building color tables " + bar + "\n" + stats +
                         "reduce256: selecting new colors...\nrep_threshold: 560\nlost error term\n -464" +
                         "\nreduce256: Reducing errors in the color map " + bar +
                         "\nreduce256: Mapping image to new colors " + bar + "\nreduce256: done.\n");
}

TEST(Reduce256, ProgressStars) {
    // step = rows / 10, next = step / 2; a star before row y when y > next.
    struct Case {
        int rows;
        int stars;
    };
    // 1 row: none; 9 rows: rows 1 to 8; 25 rows (step 2): rows 2, 4, ... 24;
    // 100 rows (step 10, next 5): rows 6, 16, ... 96.
    const Case cases[] = {{1, 0}, {9, 8}, {25, 12}, {100, 10}};
    for (const Case& c : cases) {
        const Result r = run_tool("reduce256", {"-v"}, ppm(1, c.rows, 255, uniform(c.rows, 0, 0, 0)));
        const std::string stars(static_cast<std::size_t>(c.stars), '*');
        EXPECT_EQ(r.err, "reduce256: building color tables " + bar + stars + "\n" +
                             "reduce256: selecting new colors..." +
                             "\nreduce256: Reducing errors in the color map " + bar + stars +
                             "\nreduce256: Mapping image to new colors " + bar + stars + "\nreduce256: done.\n")
            << c.rows;
    }
}

// 65536 cells with one pixel each (weight 0 but used), and one heavy cell:
// used 65536, total weight 484, threshold (1 + 28) * 484 / 95000 = 0.
std::string one_heavy_cell(int r, int g, int b, int cols, int rows) {
    std::vector<int> s;
    for (int cr = 0; cr < 32; ++cr)
        for (int cg = 0; cg < 64; ++cg)
            for (int cb = 0; cb < 32; ++cb) s.insert(s.end(), {cr * 8 + 1, cg * 4 + 1, cb * 8 + 1});
    while (static_cast<int>(s.size()) < cols * rows * 3) s.insert(s.end(), {r, g, b});
    return ppm(cols, rows, 255, s);
}

TEST(Reduce256, CellCentres) {
    // 1024 x 600 pixels: divisor 1200, so a lone pixel weighs 2048 / 1200 = 1.
    const int cols = 1024, rows = 600;
    // The heavy cell [0][0][0] is the first visited and passes 0: the centre
    // (4, 2, 4). Its pixels (5, 3, 5) are nearest to it, and their mean
    // difference (about 1) moves it by nothing.
    Result r = run_tool("reduce256", {}, one_heavy_cell(5, 3, 5, cols, rows));
    ASSERT_EQ(r.status, 0) << r.err;
    Map out = parse_map(r.out);
    ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(cols * rows * 3));
    EXPECT_EQ(std::vector<int>(out.samples.end() - 3, out.samples.end()), (std::vector<int>{4, 2, 4}));

    // With every cell before it weighing 0, the heavy cell [31][63][31] is the
    // first chosen: (252, 254, 252), where white stays.
    r = run_tool("reduce256", {}, one_heavy_cell(255, 255, 255, cols, rows));
    ASSERT_EQ(r.status, 0) << r.err;
    out = parse_map(r.out);
    ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(cols * rows * 3));
    EXPECT_EQ(std::vector<int>(out.samples.end() - 3, out.samples.end()), (std::vector<int>{252, 254, 252}));
}

TEST(Reduce256, CommandLine) {
    const std::string black = ppm(1, 1, 255, {0, 0, 0});
    const std::string reduced = ppm(1, 1, 255, {0, 2, 0});
    TempDir dir;
    const std::string path = dir.write("in.ppm", black);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out, err;
        int status;
    };
    const Case cases[] = {
        {"file argument", {path}, "", reduced, "", 0},
        {"lone dash is standard input", {"-"}, black, reduced, "", 0},
        {"options before the file", {"-dither", path}, "", reduced, "", 0},
        {"gray input is read as color", {}, pgm(1, 1, 255, {0}), reduced, "", 0},
        {"plain input", {}, ppm(1, 1, 255, {0, 0, 0}, true), reduced, "", 0},
        {"unknown option", {"-x"}, black, "", usage, 1},
        {"two characters are enough", {"-d"}, black, reduced, "", 0},
        {"too long for the keyword", {"-dithers"}, black, "", usage, 1},
        {"surplus argument", {path, path}, "", "", usage, 1},
        {"missing file", {"/nonexistent/in.ppm"}, "", "", "reduce256: /nonexistent/in.ppm: No such file or directory\n", 1},
        {"empty image", {}, ppm(0, 0, 255, {}), ppm(0, 0, 255, {}), "", 0},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("reduce256", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }

    const std::string valid = ppm(2, 2, 255, {0, 0, 0, 9, 9, 9, 200, 10, 10, 255, 255, 255});
    for (std::size_t n = 0; n < valid.size(); ++n) {
        const Result r = run_tool("reduce256", {}, valid.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

}  // namespace
