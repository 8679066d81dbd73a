/*
 * Runs planesjoin, which reads base.Y, base.U and base.V for a given width and height and writes a
 * maxval 255 PPM image on standard output, and checks that output. Values checks single colors in
 * full and studio (-ccir601) range. BlocksAndOddSizes compares a 4 x 4 picture with yuv_to_rgb and
 * shows that odd sizes drop a column and a row. Arguments covers parsing, and ShortPlanesFail cuts
 * each plane short and feeds one plane through standard input.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// One byte per value, so 240 is written as the byte 0xF0.
std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// Writes base.Y, base.U, base.V and returns the base name.
std::string planes(const TempDir& dir, const std::string& y, const std::string& u, const std::string& v,
                   const std::string& name = "p") {
    dir.write(name + ".Y", y);
    dir.write(name + ".U", u);
    dir.write(name + ".V", v);
    return dir.file(name);
}

// One pixel by the fixed-point formulas, for pictures too large to list by hand.
std::vector<int> yuv_to_rgb(int Y, int U, int V, bool studio) {
    // Chroma is centred on 128; studio mode first stretches Y from 16..235 to 0..255 and chroma by
    // 255 / 224, with integer division truncating toward zero.
    std::int64_t y = Y, u = U - 128, v = V - 128;
    if (studio) {
        y = (y - 16) * 255 / 219;
        u = u * 255 / 224;
        v = v * 255 / 224;
    }
    // Values are 16.16 fixed point: above 16777215 the channel is 255, below 65536 (negatives
    // included) it is 0, otherwise it is the whole part.
    auto clip = [](std::int64_t x) { return x > 16777215 ? 255 : x < 65536 ? 0 : static_cast<int>(x / 65536); };
    // Red uses V, blue uses U, and green subtracts both; e.g. full-range Y 76, V 255 gives 76 *
    // 65536 + 91880 * 127 = 16649496, which is 254.
    return {clip(y * 65536 + 91880 * v), clip(y * 65536 - 22580 * u - 46799 * v), clip(y * 65536 + 116128 * u)};
}

const std::string usage = "usage: planesjoin <basename> <width> <height> [-ccir601]\n";

TEST(Planesjoin, Values) {
    struct Case {
        const char* what;
        int y, u, v;
        bool studio;
        std::vector<int> rgb;
    };
    // Studio 234 gives (234 - 16) * 255 / 219 = 253; studio 10 gives -6, which is clipped to 0.
    const Case cases[] = {
        {"full range gray 128", 128, 128, 128, false, {128, 128, 128}},
        {"full range white", 255, 128, 128, false, {255, 255, 255}},
        {"full range black", 0, 128, 128, false, {0, 0, 0}},
        {"full range red", 76, 85, 255, false, {254, 0, 0}},
        {"studio 235 is white", 235, 128, 128, true, {255, 255, 255}},
        {"studio 234", 234, 128, 128, true, {253, 253, 253}},
        {"studio 16 is black", 16, 128, 128, true, {0, 0, 0}},
        {"studio below 16 clips", 10, 128, 128, true, {0, 0, 0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Four equal Y bytes and one U and one V byte make a 2 x 2 picture of a single color.
        const std::string base = planes(dir, std::string(4, static_cast<char>(c.y)), bytes({c.u}), bytes({c.v}));
        std::vector<std::string> args = {base, "2", "2"};
        if (c.studio) args.push_back("-ccir601");
        const Result r = run_tool("planesjoin", args);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        std::vector<int> expect;
        for (int i = 0; i < 4; ++i) expect.insert(expect.end(), c.rgb.begin(), c.rgb.end());
        EXPECT_EQ(r.out, ppm(2, 2, 255, expect)) << c.what;
    }
}

TEST(Planesjoin, BlocksAndOddSizes) {
    TempDir dir;
    // 4x4: every luma byte differs; the two chroma rows and columns differ too.
    std::vector<int> y, u = {90, 240, 128, 20}, v = {240, 109, 128, 200};
    // Y runs 20, 33, ... up to 215, so every pixel differs.
    for (int i = 0; i < 16; ++i) y.push_back(20 + 13 * i);
    const std::string base = planes(dir, bytes(y), bytes(u), bytes(v));
    for (bool studio : {false, true}) {
        std::vector<int> expect;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                // Index of the 2 x 2 block: block row (row / 2) times 2 blocks per row, plus col /
                // 2; e.g. pixel (3, 2) uses index 3.
                const std::size_t c = static_cast<std::size_t>((row / 2) * 2 + col / 2);
                const auto p = yuv_to_rgb(y[static_cast<std::size_t>(row * 4 + col)], u[c], v[c], studio);
                expect.insert(expect.end(), p.begin(), p.end());
            }
        std::vector<std::string> args = {base, "4", "4"};
        // -c alone selects studio range.
        if (studio) args.push_back("-c");
        const Result r = run_tool("planesjoin", args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, ppm(4, 4, 255, expect)) << (studio ? "studio" : "full");
    }

    // 5 x 3 reads Y rows of 4 bytes and chroma rows of 2 bytes.
    const std::string odd = planes(dir, bytes({0, 255, 0, 255, 255, 0, 255, 0}), bytes({128, 128}), bytes({128, 128}), "odd");
    const Result r = run_tool("planesjoin", {odd, "5", "3"});
    EXPECT_EQ(r.status, 0);
    // The output is 4 x 2: Y bytes 0 and 255 at neutral chroma become black and white.
    EXPECT_EQ(r.out, ppm(4, 2, 255, {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255,  //
                                     255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}));
    const std::string prog = tool_path("planesjoin");
    // As in planesdivide, the warnings start with the path the tool was run by.
    EXPECT_EQ(r.err, prog + ": Warning: odd columns count, exceed ignored\n" + prog +
                         ": Warning: odd rows count, exceed ignored\n");
}

TEST(Planesjoin, Arguments) {
    TempDir dir;
    const std::string base = planes(dir, std::string(4, '\x80'), "\x80", "\x80");
    const std::string gray = ppm(2, 2, 255, std::vector<int>(12, 128));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    const std::string missing = dir.file("none");
    // Any fourth argument beginning with -c selects studio range. Width and height count by their
    // leading digits, so "2px" and " 2" read as 2. Zero, negative or non-numeric sizes, other
    // fourth arguments and wrong argument counts give the usage line.
    const Case cases[] = {
        // Studio range: (128 - 16) * 255 / 219 = 130.
        {"any fourth argument starting -c", {base, "2", "2", "-cxyz"}, ppm(2, 2, 255, std::vector<int>(12, 130)), "", 0},
        {"leading digits", {base, "2px", " 2"}, gray, "", 0},
        {"fourth argument -x", {base, "2", "2", "-x"}, "", usage, 1},
        {"fourth argument c", {base, "2", "2", "c"}, "", usage, 1},
        {"width 0", {base, "0", "2"}, "", usage, 1},
        {"width abc", {base, "abc", "2"}, "", usage, 1},
        {"negative height", {base, "2", "-2"}, "", usage, 1},
        {"too few", {base, "2"}, "", usage, 1},
        {"too many", {base, "2", "2", "-c", "x"}, "", usage, 1},
        {"missing planes", {missing, "2", "2"}, "", "error opening input files: No such file or directory\n", 1},
    };
    // Each case must end without a signal and match status, output and error text.
    for (const Case& c : cases) {
        const Result r = run_tool("planesjoin", c.args);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // Only the V plane missing still fails.
    dir.write("nov.Y", std::string(4, 'a'));
    dir.write("nov.U", "a");
    const Result r = run_tool("planesjoin", {dir.file("nov"), "2", "2"});
    EXPECT_EQ(r.status, 1);
    // No partial image is written when a plane cannot be opened.
    EXPECT_EQ(r.out, "");
}

TEST(Planesjoin, LongBaseName) {
    TempDir dir;
    const std::string sub = std::string(200, 'd');
    std::filesystem::create_directory(dir.file(sub));
    const std::string name = sub + "/" + std::string(200, 'b');
    const std::string base = planes(dir, std::string(4, '\x80'), "\x80", "\x80", name);
    // Confirms the path is over 400 characters before it is used.
    ASSERT_GT(base.size(), 400u);
    const Result r = run_tool("planesjoin", {base, "2", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(2, 2, 255, std::vector<int>(12, 128)));
}

TEST(Planesjoin, ShortPlanesFail) {
    TempDir dir;
    // A 4 x 4 picture needs 16 Y bytes and 4 bytes in each chroma plane.
    const std::string y(16, '\x80'), c(4, '\x80');
    // Every prefix of each plane in turn: a short plane is an error, never a crash.
    for (int which = 0; which < 3; ++which) {
        const std::string& full = which == 0 ? y : c;
        for (std::size_t n = 0; n <= full.size(); ++n) {
            const std::string cut = full.substr(0, n);
            // Only plane "which" is cut to n bytes; the other two keep full length.
            const std::string base = planes(dir, which == 0 ? cut : y, which == 1 ? cut : c, which == 2 ? cut : c);
            const Result r = run_tool("planesjoin", {base, "4", "4"});
            ASSERT_FALSE(r.signaled) << which << " " << n;
            // Only full length succeeds; every shorter length must fail with a message containing
            // "too short".
            ASSERT_EQ(r.status, n == full.size() ? 0 : 1) << which << " " << n << ": " << r.err;
            if (n < full.size()) {
                EXPECT_EQ(r.out, "") << which << " " << n;
                EXPECT_NE(r.err.find("too short"), std::string::npos) << r.err;
            }
        }
    }
    // A plane that is not a regular file is found short while reading.
    const std::string base = dir.file("pipe");
    dir.write("pipe.U", c);
    dir.write("pipe.V", c);
    // The Y plane points at /dev/stdin, so its contents come from the test's standard input.
    ASSERT_EQ(symlink("/dev/stdin", (base + ".Y").c_str()), 0);
    // 10 of the 16 needed bytes: the shortfall shows while reading and is reported as premature
    // EOF.
    Result r = run_tool("planesjoin", {base, "4", "4"}, std::string(10, '\x80'));
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
    // All 16 bytes of 0x80 give gray 128 everywhere.
    r = run_tool("planesjoin", {base, "4", "4"}, y);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ppm(4, 4, 255, std::vector<int>(48, 128)));
}

}  // namespace
