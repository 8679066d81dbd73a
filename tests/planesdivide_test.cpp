/*
 * Runs planesdivide, which reads a color, gray or bit-map image and writes three files named by a
 * base name plus .Y, .U and .V, and checks their bytes. Y holds one byte per pixel and U and V one
 * byte per 2 x 2 block, in row order. Y runs from 16 for black to 234 for white here, and 128 in U
 * and V means no color. Further tests cover odd sizes, which drop the last column or row with
 * warnings, error messages, and a round trip through planesjoin.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// One byte per value, so 240 is stored as the byte 0xF0 the plane files hold.
std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

struct Planes {
    std::string y, u, v;
};

// Reads the three plane files written under one base name in the directory.
Planes read_planes(const TempDir& dir, const std::string& name = "out") {
    return {dir.read(name + ".Y"), dir.read(name + ".U"), dir.read(name + ".V")};
}

// A 2x2 block of one color, as a 2x2 color map.
std::string block(int r, int g, int b, int maxval = 255) {
    return ppm(2, 2, maxval, {r, g, b, r, g, b, r, g, b, r, g, b});
}

TEST(Planesdivide, Colors) {
    struct Case {
        const char* what;
        std::string in;
        int y, u, v;
    };
    // A uniform block gives four equal Y bytes and one U and one V byte. Input at maxval 15 or
    // 65535 must give the same bytes as at 255, and bit-map black must equal color black.
    const Case cases[] = {
        {"black", block(0, 0, 0), 16, 128, 128},
        {"white", block(255, 255, 255), 234, 128, 128},
        {"red", block(255, 0, 0), 81, 90, 240},
        {"blue", block(0, 0, 255), 40, 240, 109},
        {"gray 200", block(200, 200, 200), 187, 128, 128},
        {"white at maxval 15 is rescaled", block(15, 15, 15, 15), 234, 128, 128},
        {"red at maxval 65535 is rescaled", block(65535, 0, 0, 65535), 81, 90, 240},
        {"bit map black", pbm(2, 2, {1, 1, 1, 1}), 16, 128, 128},
        {"gray map 200", pgm(2, 2, 255, {200, 200, 200, 200}), 187, 128, 128},
    };
    for (const Case& c : cases) {
        // A fresh directory per case keeps files from earlier cases out of the comparison.
        TempDir dir;
        const Result r = run_tool("planesdivide", {dir.file("out")}, c.in);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        const Planes p = read_planes(dir);
        EXPECT_EQ(p.y, std::string(4, static_cast<char>(c.y))) << c.what;
        EXPECT_EQ(p.u, bytes({c.u})) << c.what;
        EXPECT_EQ(p.v, bytes({c.v})) << c.what;
    }
}

TEST(Planesdivide, BlockAverageAndLayout) {
    // 4x2: left block red, blue, black, white; right block all gray 200.
    const std::string in = ppm(4, 2, 255, {255, 0, 0, 0, 0, 255, 200, 200, 200, 200, 200, 200,  //
                                           0, 0, 0, 255, 255, 255, 200, 200, 200, 200, 200, 200});
    TempDir dir;
    const std::string path = dir.write("in.ppm", in);
    const Result r = run_tool("planesdivide", {dir.file("out"), path});
    ASSERT_EQ(r.status, 0) << r.err;
    // u of the left block: (-11056*255 + 32768*255 + 0 + 0) / 4 = 1384140, *224/255 = 1215872,
    // /65536 = 18.55 -> 18, +128 = 146. v: (32768*255 - 5328*255) / 4 = 1749300, *224/255 =
    // 1536640, /65536 = 23.4 -> 23, +128 = 151.
    const Planes p = read_planes(dir);
    // Y follows pixel order row by row: red 81, blue 40, gray 187 twice, then black 16, white 234,
    // gray 187 twice.
    EXPECT_EQ(p.y, bytes({81, 40, 187, 187, 16, 234, 187, 187}));
    // One U byte and one V byte per block, left block first; the gray block has neutral 128.
    EXPECT_EQ(p.u, bytes({146, 128}));
    EXPECT_EQ(p.v, bytes({151, 128}));

    // Negative chroma rounds down: dark green (0, 1, 0) has u = -21712, and
    // -21712 * 224 / 255 = -19072 divided by 65536 rounds to -1, so U = 127;
    // v = -27440 gives -24104 and V = 127.
    TempDir dir2;
    const Result g = run_tool("planesdivide", {dir2.file("out")}, block(0, 1, 0));
    ASSERT_EQ(g.status, 0);
    const Planes q = read_planes(dir2);
    EXPECT_EQ(q.u, bytes({127}));
    EXPECT_EQ(q.v, bytes({127}));
    EXPECT_EQ(q.y, std::string(4, '\x10'));
}

TEST(Planesdivide, OddSizes) {
    TempDir dir;
    std::vector<int> s;
    for (int i = 0; i < 15; ++i) s.insert(s.end(), {255, 255, 255});
    // The last row is not read at all: cut it short and the run still succeeds.
    std::string in = ppm(5, 3, 255, s);
    // Removes the last pixel of the third row, which the run never reads.
    in.resize(in.size() - 3);
    const Result r = run_tool("planesdivide", {dir.file("out")}, in);
    EXPECT_EQ(r.status, 0);
    // The warnings start with the tool path as run, not the bare name used in other messages.
    const std::string prog = tool_path("planesdivide");
    EXPECT_EQ(r.err, prog + ": Warning: odd columns count, exceed ignored\n" + prog +
                         ": Warning: odd rows count, exceed ignored\n");
    const Planes p = read_planes(dir);
    // Only a 4 x 2 area is kept: 8 Y bytes of white 234 and two neutral bytes each in U and V.
    EXPECT_EQ(p.y, std::string(8, static_cast<char>(234)));
    EXPECT_EQ(p.u, bytes({128, 128}));
    EXPECT_EQ(p.v, bytes({128, 128}));
}

TEST(Planesdivide, Errors) {
    TempDir dir;
    const std::string usage = "usage: planesdivide basename [ppmfile]\n";
    // No base name and three arguments both give the usage line.
    Result r = run_tool("planesdivide", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
    r = run_tool("planesdivide", {"a", "b", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);

    // A base name in a directory that does not exist: this message carries no program prefix.
    r = run_tool("planesdivide", {dir.file("nodir/out")}, block(0, 0, 0));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error opening output files: No such file or directory\n");

    // The output directory exists but the input file does not.
    r = run_tool("planesdivide", {dir.file("out"), dir.file("missing.ppm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "planesdivide: " + dir.file("missing.ppm") + ": No such file or directory\n");

    // The planes are created before the header is read, so bad input leaves them empty.
    r = run_tool("planesdivide", {dir.file("bad")}, "P7\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(read_planes(dir, "bad").y, "");
    // The header promises 12 bytes but 3 follow; the library's EOF message must appear in standard
    // error.
    r = run_tool("planesdivide", {dir.file("bad")}, "P6\n2 2\n255\nabc");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

TEST(Planesdivide, LongBaseNameAndRoundTrip) {
    TempDir dir;
    // A 200-character directory and a 200-character file name give a base name over 400
    // characters.
    const std::string sub = std::string(200, 'd');
    std::filesystem::create_directory(dir.file(sub));
    const std::string base = dir.file(sub + "/" + std::string(200, 'b'));
    // Blocks of white, red and black come back within a few levels.
    const std::string in = ppm(6, 2, 255, {255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0});
    Result r = run_tool("planesdivide", {base}, in);
    ASSERT_EQ(r.status, 0) << r.err;
    // planesjoin with -ccir601 reads the planes back; white returns as 253, red as 253 0 0, and
    // black stays 0.
    r = run_tool("planesjoin", {base, "6", "2", "-ccir601"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ppm(6, 2, 255, {253, 253, 253, 253, 253, 253, 253, 0, 0, 253, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                     253, 253, 253, 253, 253, 253, 253, 0, 0, 253, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
