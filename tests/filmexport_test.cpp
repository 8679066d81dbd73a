/*
 * Checks that filmexport turns PGM, PPM and PBM input into SIR files: the fixed 3072-byte header
 * that sir_header builds, then one byte per sample. Gray maps and bit maps become type 17; color
 * maps become type 11, written plane by plane. Each run names its kind on standard error, and
 * sizes above 32767 or truncated input end with status 1 and no output. A second test feeds the
 * export back to filmimport and expects the picture again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Stores value as the little-endian 16-bit word number word, at byte 2 * word; s must already hold
// that byte.
void put_word(std::string& s, std::size_t word, int value) {
    s[2 * word] = static_cast<char>(value & 0xff);
    s[2 * word + 1] = static_cast<char>((value >> 8) & 0xff);
}

// The header filmexport must write, built from its named words.
std::string sir_header(int type, int cols, int rows) {
    // 1536 zero words. Words 0 to 9 hold the magic, type and size; words 256 to 260 hold a second
    // fixed group; from word 512 on, a 256-entry ramp of four words per entry has its first three
    // words set to i * 256.
    std::string s(3072, '\0');
    const int first[] = {0x3A4F, 0, type, cols, rows, 0, 1, 6, 0, 0};
    for (std::size_t i = 0; i < 10; ++i) put_word(s, i, first[i]);
    const int second[] = {5412, 0, 5, 256, 256};
    for (std::size_t i = 0; i < 5; ++i) put_word(s, 256 + i, second[i]);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 0; k < 3; ++k) put_word(s, 512 + 4 * i + k, static_cast<int>(i * 256));
    return s;
}

std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

const std::string color_msg = "filmexport: Writing a 24-bit SIR format (MGI TYPE 11)\n";
const std::string gray_msg = "filmexport: Writing a grayscale SIR format (MGI TYPE 17)\n";
const std::string mono_msg = "filmexport: Writing a monochrome SIR format (MGI TYPE 17)\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Filmexport, Cases) {
    const std::vector<int> g = {0, 1, 2, 3, 128, 200, 254, 255};
    std::vector<int> rgb;
    for (int i = 0; i < 24; ++i) rgb.push_back(i * 10);
    // Planes: the red samples of all pixels, then green, then blue.
    std::vector<int> planes;
    // Byte plane * 8 + p holds sample plane of pixel p; for example, byte 8 is the green of pixel
    // 0, rgb[1] = 10.
    for (int plane = 0; plane < 3; ++plane)
        for (int p = 0; p < 8; ++p) planes.push_back(rgb[static_cast<std::size_t>(3 * p + plane)]);

    // Samples are scaled to 255 as value * 255 / maxval, truncated. Maxval 15 multiplies by 17,
    // 512 of 1023 gives 127 from 127.6, and 50 of 100 gives 127 from 127.5. Bit map black becomes
    // 0 and white 255.
    const Case cases[] = {
        {"gray 4x2 at 255", {}, pgm(4, 2, 255, g), sir_header(17, 4, 2) + bytes(g), gray_msg, 0},
        {"color 4x2 plane by plane", {}, ppm(4, 2, 255, rgb), sir_header(11, 4, 2) + bytes(planes), color_msg, 0},
        {"maxval 15 times 17", {}, pgm(3, 1, 15, {1, 8, 15}), sir_header(17, 3, 1) + bytes({17, 136, 255}), gray_msg, 0},
        {"maxval 1023 truncates", {}, pgm(3, 1, 1023, {1023, 512, 4}), sir_header(17, 3, 1) + bytes({255, 127, 0}),
         gray_msg, 0},
        {"bit map: black 0, white 255", {}, pbm(3, 1, {1, 0, 1}), sir_header(17, 3, 1) + bytes({0, 255, 0}), mono_msg, 0},
        {"plain color input", {}, ppm(1, 1, 100, {100, 50, 0}, true), sir_header(11, 1, 1) + bytes({255, 127, 0}),
         color_msg, 0},
        {"largest size fits", {}, pbm(32767, 0, {}), sir_header(17, 32767, 0), mono_msg, 0},
        {"too wide", {}, pbm(32768, 1, std::vector<int>(32768, 0)), "",
         "filmexport: image of 32768 x 1 is too large for SIR, at most 32767 x 32767\n", 1},
        {"too tall", {}, pgm(1, 40000, 255, std::vector<int>(40000, 0)), "",
         "filmexport: image of 1 x 40000 is too large for SIR, at most 32767 x 32767\n", 1},
        {"truncated input writes nothing", {}, "P6\n2 2\n255\nabc", "", "", 1},
        {"two arguments", {"a", "b"}, "", "", "usage: filmexport [pnmfile]\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("filmexport", c.args, c.in);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // The message for truncated input is not fixed, so standard error is compared only on
        // success or where a case gives the expected text.
        if (c.status == 0 || !c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.what;
        }
    }
}

TEST(Filmexport, NamedFileAndRoundTrip) {
    TempDir dir;
    std::vector<int> rgb;
    for (int i = 0; i < 5 * 3 * 3; ++i) rgb.push_back((i * 37) % 256);
    const std::string color = ppm(5, 3, 255, rgb);
    const std::string path = dir.write("in.ppm", color);
    // The input file is the single operand.
    Result w = run_tool("filmexport", {path});
    ASSERT_EQ(w.status, 0);
    // Exported maps at maxval 255 come back from filmimport byte for byte.
    Result r = run_tool("filmimport", {}, w.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, color);

    const std::string gray = pgm(3, 2, 255, {0, 10, 20, 30, 40, 255});
    w = run_tool("filmexport", {}, gray);
    ASSERT_EQ(w.status, 0);
    r = run_tool("filmimport", {}, w.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, gray);

    // Other maxvals come back at 255.
    w = run_tool("filmexport", {}, pgm(2, 1, 15, {15, 3}));
    r = run_tool("filmimport", {}, w.out);
    // 15 becomes 255 and 3 becomes 3 * 17 = 51.
    EXPECT_EQ(r.out, pgm(2, 1, 255, {255, 51}));

    r = run_tool("filmexport", {dir.file("missing.ppm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The error gives the path and then the system's message, and nothing reaches standard output.
    EXPECT_EQ(r.err, "filmexport: " + dir.file("missing.ppm") + ": No such file or directory\n");
}

}  // namespace
