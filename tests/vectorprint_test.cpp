#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: vectorprint [ -dpi n ] [ pbmfile ]\n";

const std::string prolog =
    "/a { 0 rmoveto 0 rlineto } def\n"
    "/b { 0 row 1 add dup /row exch def moveto } def\n"
    "/c { a b } def\n"
    "/m { currentpoint stroke newpath moveto a } def\n"
    "/n { currentpoint stroke newpath moveto b } def\n"
    "/o { currentpoint stroke newpath moveto c } def\n"
    "/row 0 def\n"
    "newpath 0 0 moveto\n";

std::string eps(const std::string& title, const std::string& box, const std::string& translate,
                const std::string& dpi, const std::string& body) {
    return "%!PS-Adobe-2.0 EPSF-2.0\n%%Creator: vectorprint\n%%Title: " + title + "\n%%BoundingBox: " + box +
           "\n%%EndComments\n%%EndProlog\ngsave\n" + translate + " translate\n72 " + dpi +
           " div dup neg scale\n" + prolog + body + "stroke grestore showpage\n%%Trailer\n";
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A message ending in "*" is the library's own: only the prefix is fixed.
void expect_err(const std::string& got, const std::string& want, const char* what) {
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

TEST(Vectorprint, Cases) {
    // 5 x 2 at 300 dpi: w = 1.2, h = 0.48 points.
    const std::string small = pbm(5, 2, {1, 0, 1, 0, 1, 1, 1, 1, 1, 1});
    const std::string small_body = "1 0 a 1 1 a 1 1 c\n5 0 c\n";
    const std::string small_eps = eps("noname", "304 395 307 396", "305.400000 396.240000", "300.000000", small_body);
    // 72 dpi: one pixel is one point.
    const std::string eps72 = eps("noname", "303 394 309 397", "303.500000 397.000000", "72.000000", small_body);
    // A row 1 0 1 0 ... 1 of 1001 pixels has 501 runs; the 500th brings the
    // weight to 1002, so it is written as m and the count starts again.
    std::vector<int> alternating(1001);
    for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 == 0;
    const std::string long_row =
        "1 0 a " + repeat("1 1 a ", 498) + "1 1 m 1 1 c\n";
    const Case cases[] = {
        {"runs and a full row", {}, small, small_eps, "", 0},
        {"all white rows are b", {}, pbm(3, 2, {0, 0, 0, 0, 0, 0}),
         eps("noname", "305 395 306 396", "305.640000 396.240000", "300.000000", "b\nb\n"), "", 0},
        {"trailing white after the last run is dropped", {}, pbm(6, 1, {0, 0, 1, 1, 0, 0}),
         eps("noname", "304 395 307 396", "305.280000 396.120000", "300.000000", "2 2 c\n"), "", 0},
        {"300 x 300 is one inch", {}, pbm(300, 300, std::vector<int>(90000, 0)),
         eps("noname", "269 359 342 432", "270.000000 432.000000", "300.000000", repeat("b\n", 300)), "", 0},
        {"-dpi 72", {"-dpi", "72"}, small, eps72, "", 0},
        {"-dpi not a number keeps 300", {"-dpi", "abc"}, small, small_eps, "", 0},
        {"-dpi then standard input by -", {"-dpi", "72", "-"}, small,
         eps("-", "303 394 309 397", "303.500000 397.000000", "72.000000", small_body), "", 0},
        {"path split on a long row", {"-dpi", "72"}, pbm(1001, 1, alternating),
         eps("noname", "-195 395 807 397", "-194.500000 396.500000", "72.000000", long_row), "", 0},
        {"333rd run with row move is o", {"-dpi", "72"}, pbm(1, 333, std::vector<int>(333, 1)),
         eps("noname", "305 229 307 563", "305.500000 562.500000", "72.000000",
             repeat("1 0 c\n", 332) + "1 0 o\n"), "", 0},
        // Single precision shows: in double the translate would be -362.571429 961.714286.
        {"sizes in single precision", {"-dpi", "0.7"}, pbm(13, 11, std::vector<int>(143, 0)),
         eps("noname", "-363 -170 975 962", "-362.571411 961.714294", "0.700000", repeat("b\n", 11)), "", 0},
        {"-dpi alone", {"-dpi"}, small, "", usage, 1},
        {"two files", {"a", "b"}, small, "", usage, 1},
        {"two files after -dpi", {"-dpi", "72", "a", "b"}, small, "", usage, 1},
        {"-d is a file name", {"-d"}, small, "", "vectorprint: -d: No such file or directory\n", 1},
        {"resolution 0", {"-dpi", "0"}, small, "", "vectorprint: resolution must be a positive number, not 0\n", 1},
        {"negative resolution", {"-dpi", "-72"}, small, "",
         "vectorprint: resolution must be a positive number, not -72\n", 1},
        {"resolution nan", {"-dpi", "nan"}, small, "", "vectorprint: resolution must be a positive number, not nan\n", 1},
        {"bad magic", {}, "P2\n1 1\n1\n0\n", "", "vectorprint: *", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("vectorprint", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

TEST(Vectorprint, LetterPageAndTitle) {
    // 2550 x 3300 at 300 dpi fills the page; every 999th bare row move strokes.
    TempDir dir;
    const std::string path = dir.write("page.pbm", "P4\n2550 3300\n" + std::string(319 * 3300, '\0'));
    std::string body;
    for (int k = 1; k <= 3300; ++k) body += k % 999 == 0 ? "n\n" : "b\n";
    const Result r = run_tool("vectorprint", {path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, eps(path, "0 0 612 792", "0.000000 792.000000", "300.000000", body));
}

TEST(Vectorprint, PrefixesOfAMapEndCleanly) {
    const std::string whole = pbm(11, 4, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Result r = run_tool("vectorprint", {}, whole.substr(0, n));
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, 1) << n;
    }
}

// Ghostscript draws the EPS at the map's own resolution (72 dpi, one pixel a
// point). Each row's line is a pixel thick and centred on the top edge of its
// pixel row, so at this resolution it marks the device row above as well:
// device row y must be black exactly where map row y or map row y + 1 is.
// That one row of spread at the stroke edges is the tolerance; columns are
// exact. The bounding box starts one point left of the image.
TEST(Vectorprint, GhostscriptRendersTheMap) {
    // The CI installs ghostscript, so there a missing gs is a fault, not a skip.
    if (!have_program("gs")) {
        if (std::getenv("CI")) FAIL() << "gs (ghostscript) is not installed, install it with scripts/deps.sh";
        GTEST_SKIP() << "gs (ghostscript) is not installed";
    }
    const int cols = 64, rows = 48;
    std::mt19937 gen(12345);
    std::vector<int> bits(static_cast<std::size_t>(cols * rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Random pixels, a solid block and long runs, with enough runs
            // that the path is stroked and begun again several times.
            int v = static_cast<int>(gen() % 3 == 0);
            if (y >= 10 && y < 20 && x >= 5 && x < 30) v = 1;
            if (y == 30) v = x < 60;
            bits[static_cast<std::size_t>(y * cols + x)] = v;
        }
    TempDir dir;
    const std::string map_path = dir.write("in.pbm", pbm(cols, rows, bits));
    const Result eps_run = run_tool("vectorprint", {"-dpi", "72", map_path});
    ASSERT_EQ(eps_run.status, 0) << eps_run.err;
    ASSERT_NE(eps_run.out.find(" m "), std::string::npos) << "no path split exercised";
    const std::string eps_path = dir.write("in.eps", eps_run.out);

    const Result gs = run_program("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                                         "-sDEVICE=pbmraw", "-sOutputFile=-", eps_path});
    ASSERT_EQ(gs.status, 0) << gs.err;
    const Map page = parse_map(gs.out);
    // Box 273 363 338 428 and image 274 364 338 428.
    ASSERT_EQ(page.cols, cols + 1);
    ASSERT_EQ(page.rows, rows + 1);
    auto map_at = [&](int x, int y) { return y < rows ? bits[static_cast<std::size_t>(y * cols + x)] : 0; };
    int wrong = 0;
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < page.cols; ++x) {
            const int got = page.samples[static_cast<std::size_t>(y * page.cols + x)];
            const int want = x == 0 ? 0 : (map_at(x - 1, y) | map_at(x - 1, y + 1));
            if (got != want && ++wrong <= 10) ADD_FAILURE() << "device pixel " << x << "," << y << " is " << got;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Vectorprint, TallMapFromAPipeKeepsOneRow) {
    // 2000 x 20000 holds 40 MB as one byte a pixel; the tool needs one row.
    TempDir dir;
    std::string row(250, '\0');
    for (std::size_t i = 0; i < row.size(); i += 10) row[i] = '\x3c';
    std::string tall = "P4\n2000 20000\n";
    for (int y = 0; y < 20000; ++y) tall += row;
    const std::string tall_path = dir.write("tall.pbm", tall);
    const std::string short_path = dir.write("short.pbm", "P4\n2000 10\n" + std::string(2500, '\x3c'));
    const long tall_kb = peak_kb_through_pipe("vectorprint", {}, tall_path);
    const long short_kb = peak_kb_through_pipe("vectorprint", {}, short_path);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 16 * 1024);
    }
}

}  // namespace
