/*
 * Tests the border tool, which pads PBM, PGM and PPM maps with -l, -r, -t and -b amounts in black
 * or white. A case table pins down option parsing, the padding value for each map kind and the
 * error messages. Other tests read from files, compare byte for byte with ImageMagick and
 * GraphicsMagick where installed, and stream tall maps. Memory checks use peak_kb_through_pipe,
 * and a fork with wait4 checks a huge header with no data, which must fail without much memory.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: border [-white|-black] [-l#] [-r#] [-t#] [-b#] [pnmfile]\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Border, Cases) {
    const std::string g = pgm(2, 1, 9, {3, 4});
    const std::string c = ppm(1, 1, 200, {1, 2, 3});
    const std::string bits = pbm(2, 2, {1, 0, 0, 1});
    // White in gray and color maps is maxval (9 and 200 here) and black is 0; in bit maps white is
    // 0 and black is 1. An option letter takes the digits after it, with nothing read as 0;
    // trailing text after the digits is ignored, and a later value replaces an earlier one. "-bl",
    // "-bla" and "-blackx" are bottom borders of 0, while "-whitey" is rejected. An empty map is
    // copied with a message and status 0.
    const Case cases[] = {
        {"no options copies", {}, g, g, "", 0},
        {"plain input written raw", {}, pgm(2, 1, 9, {3, 4}, true), g, "", 0},
        {"left and right", {"-l1", "-r2"}, g, pgm(5, 1, 9, {0, 3, 4, 0, 0}), "", 0},
        {"top and bottom", {"-t1", "-b1"}, g, pgm(2, 3, 9, {0, 0, 3, 4, 0, 0}), "", 0},
        {"all four, white gray", {"-white", "-l1", "-r1", "-t1", "-b1"}, g,
         pgm(4, 3, 9, {9, 9, 9, 9, 9, 3, 4, 9, 9, 9, 9, 9}), "", 0},
        {"white color", {"-white", "-l1"}, c, ppm(2, 1, 200, {200, 200, 200, 1, 2, 3}), "", 0},
        {"black color", {"-r1"}, c, ppm(2, 1, 200, {1, 2, 3, 0, 0, 0}), "", 0},
        {"white bit map", {"-white", "-t1", "-l1"}, bits, pbm(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 1}), "", 0},
        {"black bit map", {"-b1", "-r1"}, bits, pbm(3, 3, {1, 0, 1, 0, 1, 1, 1, 1, 1}), "", 0},
        {"last color wins", {"-white", "-black", "-l1"}, g, pgm(3, 1, 9, {0, 3, 4}), "", 0},
        {"last color wins, white", {"-black", "-white", "-l1"}, g, pgm(3, 1, 9, {9, 3, 4}), "", 0},
        {"letter alone is 0", {"-l", "-r"}, g, g, "", 0},
        {"explicit 0", {"-l0", "-t0"}, g, g, "", 0},
        {"later value wins", {"-l5", "-l1"}, g, pgm(3, 1, 9, {0, 3, 4}), "", 0},
        {"digits then text", {"-l2x"}, g, pgm(4, 1, 9, {0, 0, 3, 4}), "", 0},
        {"-bl is a bottom of 0", {"-bl"}, g, g, "", 0},
        {"-blackx is a bottom of 0", {"-blackx"}, g, g, "", 0},
        {"-whitey is no option", {"-whitey"}, g, "", usage, 1},
        {"plus sign", {"-t+1"}, g, pgm(2, 2, 9, {0, 0, 3, 4}), "", 0},
        {"16-bit maxval kept", {"-white", "-r1"}, pgm(1, 1, 65535, {7}), pgm(2, 1, 65535, {7, 65535}), "", 0},
        {"empty width", {"-l3", "-t2"}, pgm(0, 2, 9, {}), pgm(0, 2, 9, {}), "border: empty bitmap\n", 0},
        {"empty height", {"-r3", "-b2"}, ppm(2, 0, 9, {}), ppm(2, 0, 9, {}), "border: empty bitmap\n", 0},
        {"negative left", {"-l-1"}, g, "", "border: left border too small\n", 1},
        {"negative right", {"-r-2"}, g, "", "border: right border too small\n", 1},
        {"negative top", {"-t-1"}, g, "", "border: top border too small\n", 1},
        {"negative bottom", {"-b-1"}, g, "", "border: bottom border too small\n", 1},
        {"checked in order given", {"-t-1", "-l-1"}, g, "", "border: top border too small\n", 1},
        {"unknown letter", {"-x1"}, g, "", usage, 1},
        {"lone dash", {"-"}, g, "", usage, 1},
        {"black prefix is not black", {"-bla"}, g, g, "", 0},
        {"too many files", {"a", "b"}, g, "", "border: a: No such file or directory\n", 1},
        {"width beyond an int", {"-l2147483647", "-r1"}, g, "", "", 1},
    };
    for (const Case& cs : cases) {
        const Result r = run_tool("border", cs.args, cs.in);
        EXPECT_FALSE(r.signaled) << cs.what;
        EXPECT_EQ(r.status, cs.status) << cs.what;
        EXPECT_EQ(r.out, cs.out) << cs.what;
        // A failing case with an empty err in the table only needs some message on stderr, as its
        // exact wording is not fixed.
        if (cs.status == 0 || !cs.err.empty()) {
            EXPECT_EQ(r.err, cs.err) << cs.what;
        } else {
            EXPECT_NE(r.err, "") << cs.what;
        }
    }
}

TEST(Border, FilesAndBadInput) {
    TempDir dir;
    const std::string path = dir.write("in.pgm", pgm(1, 2, 255, {10, 20}));
    Result r = run_tool("border", {"-l1", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pgm(2, 2, 255, {0, 10, 0, 20}));

    // A path followed by one more argument gives the usage text; the "too many files" case fails
    // on opening "a" first.
    r = run_tool("border", {path, "extra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);

    // The header promises 4 sample bytes, but only 3 follow.
    r = run_tool("border", {"-t1"}, "P5\n2 2\n255\nabc");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

// ImageMagick and GraphicsMagick pad the same way: byte for byte on raw
// 8-bit maps.
TEST(Border, AgreesWithImageMagickAndGraphicsMagick) {
    // gm needs its "convert" subcommand as the first argument.
    std::vector<std::vector<std::string>> programs;  // program and its leading arguments
    if (have_program("convert")) programs.push_back({"convert"});
    if (have_program("gm")) programs.push_back({"gm", "convert"});
    if (programs.empty()) GTEST_SKIP() << "neither ImageMagick's convert nor gm is installed";
    std::vector<int> color, gray;
    for (int i = 0; i < 7 * 5; ++i) {
        color.insert(color.end(), {i * 7 % 256, i * 31 % 256, 255 - i});
        gray.push_back(i * 13 % 256);
    }
    struct Padding {
        std::string in, kind;
        const char* color;
        std::vector<std::string> ours;
        std::string geometry;
    };
    // geometry "3x2" pads 3 columns on the left and right and 2 rows at top and bottom, the same
    // as the tool options beside it.
    const Padding paddings[] = {
        {ppm(7, 5, 255, color), "ppm", "white", {"-white", "-l3", "-r3", "-t2", "-b2"}, "3x2"},
        {ppm(7, 5, 255, color), "ppm", "black", {"-l1", "-r1", "-t4", "-b4"}, "1x4"},
        {pgm(7, 5, 255, gray), "pgm", "white", {"-white", "-l2", "-r2", "-t1", "-b1"}, "2x1"},
    };
    for (const auto& program : programs) {
        for (const Padding& c : paddings) {
            std::vector<std::string> args(program.begin() + 1, program.end());
            // "ppm:-" and "pgm:-" read from standard input and write to stdout in that format.
            args.insert(args.end(), {c.kind + ":-", "-bordercolor", c.color, "-border", c.geometry, c.kind + ":-"});
            const Result theirs = run_program(program[0], args, c.in);
            ASSERT_EQ(theirs.status, 0) << program[0] << ": " << theirs.err;
            const Result ours = run_tool("border", c.ours, c.in);
            ASSERT_EQ(ours.status, 0) << ours.err;
            EXPECT_EQ(ours.out, theirs.out) << program[0] << " " << c.kind << " " << c.color << " " << c.geometry;
        }
    }
}

// Many rows through a pipe: each row padded on both sides, in order.
TEST(Border, StreamsTallImages) {
    // 3000 one-pixel rows; y % 251 keeps each sample below 255, so it differs from the white
    // padding.
    const int rows = 3000;
    std::vector<int> samples;
    std::vector<int> want;
    for (int y = 0; y < rows; ++y) {
        samples.push_back(y % 251);
        want.insert(want.end(), {255, y % 251, 255});
    }
    const Result r = run_tool("border", {"-white", "-l1", "-r1"}, pgm(1, rows, 255, samples));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pgm(3, rows, 255, want));
}

// Two padded rows, whatever the height.
TEST(Border, TallMapFromAPipeKeepsFewRows) {
    TempDir dir;
    // A raw map 2000 samples wide; 40000 rows come to about 80 million sample bytes.
    auto gray_map = [](int rows) {
        std::string s = "P5\n2000 " + std::to_string(rows) + "\n255\n";
        for (int y = 0; y < rows; ++y) s += std::string(2000, static_cast<char>(y % 256));
        return s;
    };
    const std::string tall = dir.write("tall.pgm", gray_map(40000));
    const std::string low = dir.write("short.pgm", gray_map(10));
    const long tall_kb = peak_kb_through_pipe("border", {"-l10", "-r10", "-t10", "-b10"}, tall);
    const long short_kb = peak_kb_through_pipe("border", {"-l10", "-r10", "-t10", "-b10"}, low);
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    // The tall run's figure may exceed the short one's by less than 4 * 1024.
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    // The fixed bound is skipped in sanitizer builds, whose own memory use would swamp it.
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 32 * 1024);
    }
}

// A header that promises rows 1.2 GB wide over a stream that holds none of
// them: the run ends with the message before pad elements fill that width.
TEST(Border, WideHeaderWithoutDataFailsCheaply) {
    TempDir dir;
    const std::string path = dir.write("wide.ppm", "P6\n200000000 1\n255\n");
    // The child runs border itself in place of this process, so wait4 reports that program's own
    // peak memory.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        const int null_fd = open("/dev/null", O_WRONLY);
        // Standard input comes from the file, stdout and stderr go to /dev/null; any setup failure
        // exits with 127, which the status check below rejects.
        if (fd < 0 || null_fd < 0 || dup2(fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
        const std::string tool = tool_path("border");
        execl(tool.c_str(), "border", "-t1", "-l1", "-b1", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage used{};
    // ru_maxrss is the child's peak resident size, in kilobytes on Linux.
    ASSERT_EQ(wait4(pid, &status, 0, &used), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    if (!sanitized_build) {
        EXPECT_LT(used.ru_maxrss, 64 * 1024);
    }
    // Runs again by path to capture the message that the forked run sent to /dev/null.
    const Result r = run_tool("border", {"-t1", "-l1", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Short data, or (sanitizer builds) the library's cap on widths.
    EXPECT_TRUE(r.err.rfind("border: premature EOF", 0) == 0 || r.err.rfind("border: width ", 0) == 0) << r.err;
}

}  // namespace
