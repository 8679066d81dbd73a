/*
 * Checks astroexport's FITS output byte for byte. The header is made of 80-character cards padded
 * with blanks to a 2880-byte block. The samples follow big-endian in 8 or 16 bits, color as three
 * planes, padded with zeros to a whole block. The cases derive BSCALE, BZERO, DATAMAX and DATAMIN
 * from maxval and the -min and -max options, and cover the shift of 16-bit maxvals above 32767.
 * The files are then read back by astroimport, which must give the input map exactly, and, if
 * installed, by ImageMagick convert.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// A header as the writer must give it: the cards padded to 80 characters,
// then blanks to the block.
std::string header(const std::vector<std::string>& cards) {
    std::string s;
    for (std::string c : cards) {
        c.resize(80, ' ');
        s += c;
    }
    // Rounds up to a whole block, e.g. 11 cards make 880 characters and 2880 in all.
    s.resize((s.size() + 2879) / 2880 * 2880, ' ');
    return s;
}

// Builds the expected cards in writer order. Integers are right-justified to end at column 30. The
// float strings start at column 19, so 12-character values also end there.
std::vector<std::string> cards(int bitpix, int naxis, int cols, int rows, const std::string& bscale,
                               const std::string& bzero, const std::string& datamax, const std::string& datamin) {
    std::vector<std::string> c = {
        "SIMPLE  =                    T",
        "BITPIX  =           " + std::string(bitpix == 8 ? "         8" : "        16"),
        "NAXIS   =                    " + std::to_string(naxis),
    };
    auto right10 = [](int v) {
        std::string s = std::to_string(v);
        return std::string(10 - s.size(), ' ') + s;
    };
    c.push_back("NAXIS1  =           " + right10(cols));
    c.push_back("NAXIS2  =           " + right10(rows));
    // Color files add a third axis of 3 planes.
    if (naxis == 3) c.push_back("NAXIS3  =                    3");
    c.push_back("BSCALE  =         " + bscale);
    c.push_back("BZERO   =         " + bzero);
    c.push_back("DATAMAX =         " + datamax);
    c.push_back("DATAMIN =         " + datamin);
    c.push_back("HISTORY Created by astroexport.");
    c.push_back("END");
    return c;
}

std::string padded(std::string data) {
    // Data are padded with zero bytes, unlike the blank-padded header.
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    return data;
}

std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += static_cast<char>(x);
    return s;
}

const std::string usage = "usage: astroexport [-max f] [-min f] [pnmfile]\n";

TEST(Astroexport, Files) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out, err;
        int status;
    };
    // The color case stores pixels (1,2,3),(4,5,6) as red plane 1,4, green 2,5, blue 3,6, and
    // maxval 1023 writes 1023 as 0x03 0xFF. A range gives BSCALE (max - min) / maxval and BZERO
    // min, e.g. 2 / 255 = 7.843137E-03 for -1 to 1. Maxvals above 32767 store sample - 32768 and
    // raise BZERO by 32768 * BSCALE: 40000 at BSCALE 2 is stored as 7232 = 0x1C40 with BZERO
    // 65536. A bit map writes white as 1 and black as 0.
    const Case cases[] = {
        {"gray 3 x 2 at 255", {}, pgm(3, 2, 255, {1, 2, 3, 4, 5, 6}),
         header(cards(8, 2, 3, 2, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")) +
             bytes({1, 2, 3, 4, 5, 6}) + std::string(2874, '\0'),
         "", 0},
        {"color: three planes, red first", {}, ppm(2, 1, 255, {1, 2, 3, 4, 5, 6}),
         header(cards(8, 3, 2, 1, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")) +
             padded(bytes({1, 4, 2, 5, 3, 6})),
         "", 0},
        {"maxval 1023: two bytes, high first", {}, pgm(2, 1, 1023, {1023, 258}),
         header(cards(16, 2, 2, 1, "1.000000E+00", "0.000000E+00", "1.023000E+03", "0.000000E+00")) +
             padded(bytes({3, 255, 1, 2})),
         "", 0},
        {"-min -1 -max 1", {"-min", "-1", "-max", "1"}, pgm(1, 1, 255, {255}),
         header(cards(8, 2, 1, 1, "7.843137E-03", "-1.000000E+00", "1.000000E+00", "-1.000000E+00")) +
             padded(bytes({255})),
         "", 0},
        {"-ma and -mi", {"-ma", "510", "-mi", "10"}, pgm(1, 1, 255, {7}),
         header(cards(8, 2, 1, 1, "1.960784E+00", "1.000000E+01", "5.100000E+02", "1.000000E+01")) +
             padded(bytes({7})),
         "", 0},
        {"maxval 32767 is stored as it is", {}, pgm(2, 1, 32767, {32767, 0}),
         header(cards(16, 2, 2, 1, "1.000000E+00", "0.000000E+00", "3.276700E+04", "0.000000E+00")) +
             padded(bytes({0x7f, 0xff, 0, 0})),
         "", 0},
        {"maxval 65535: stored less 32768, BZERO 32768", {}, pgm(3, 1, 65535, {65535, 0, 32768}),
         header(cards(16, 2, 3, 1, "1.000000E+00", "3.276800E+04", "6.553500E+04", "0.000000E+00")) +
             padded(bytes({0x7f, 0xff, 0x80, 0x00, 0, 0})),
         "", 0},
        {"maxval 40000 with a range", {"-min", "0", "-max", "80000"}, pgm(1, 1, 40000, {40000}),
         header(cards(16, 2, 1, 1, "2.000000E+00", "6.553600E+04", "8.000000E+04", "0.000000E+00")) +
             padded(bytes({0x1c, 0x40})),
         "", 0},
        {"bit map: maxval 1, white 1", {}, pbm(3, 1, {1, 0, 1}),
         header(cards(8, 2, 3, 1, "1.000000E+00", "0.000000E+00", "1.000000E+00", "0.000000E+00")) +
             padded(bytes({0, 1, 0})),
         "", 0},
        {"data of a whole block get no padding", {}, pgm(2880, 1, 255, std::vector<int>(2880, 9)),
         header(cards(8, 2, 2880, 1, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")) +
             std::string(2880, '\x09'),
         "", 0},
        {"empty picture: no data block", {}, pgm(0, 0, 255, {}),
         header(cards(8, 2, 0, 0, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")), "", 0},
        {"rows of no columns", {}, pgm(0, 3, 255, {}),
         header(cards(8, 2, 0, 3, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")), "", 0},
        {"lone dash is standard input", {"-"}, pgm(1, 1, 255, {3}),
         header(cards(8, 2, 1, 1, "1.000000E+00", "0.000000E+00", "2.550000E+02", "0.000000E+00")) +
             padded(bytes({3})),
         "", 0},
        {"-m is too short", {"-m", "1"}, pgm(1, 1, 255, {3}), "", usage, 1},
        {"-max without a value", {"-max"}, pgm(1, 1, 255, {3}), "", usage, 1},
        {"-min not a number", {"-min", "low"}, pgm(1, 1, 255, {3}), "", usage, 1},
        {"unknown option", {"-scale"}, pgm(1, 1, 255, {3}), "", usage, 1},
        {"surplus argument", {"-", "x"}, pgm(1, 1, 255, {3}), "", usage, 1},
    };
    // Each case checks status, all of standard output and all of standard error; the error cases
    // expect no output at all.
    for (const Case& c : cases) {
        const Result r = run_tool("astroexport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // The gray header holds 11 cards and 2000 blanks, the color one 12 and 1920.
    const Result g = run_tool("astroexport", {}, pgm(1, 1, 255, {0}));
    EXPECT_EQ(g.out.substr(880, 2000), std::string(2000, ' '));
    // END starts at 10 * 80 = 800 in the gray header and at 11 * 80 = 880 in the color one.
    EXPECT_EQ(g.out.substr(800, 3), "END");
    const Result c = run_tool("astroexport", {}, ppm(1, 1, 255, {0, 0, 0}));
    EXPECT_EQ(c.out.substr(960, 1920), std::string(1920, ' '));
    EXPECT_EQ(c.out.substr(880, 3), "END");

    // Long exponents: the cards stay 80 characters.
    const Result big = run_tool("astroexport", {"-max", "1e300", "-min", "-1e300"}, pgm(1, 1, 255, {3}));
    ASSERT_EQ(big.status, 0);
    // BSCALE is 2e300 / 255 and needs a three-digit exponent, so its value runs one character past
    // column 30 and the card keeps 49 blanks.
    EXPECT_EQ(big.out.substr(5 * 80, 80), std::string("BSCALE  =         7.843137E+297").append(49, ' '));
    EXPECT_EQ(big.out.substr(8 * 80, 80), std::string("DATAMIN =         -1.000000E+300").append(48, ' '));
}

TEST(Astroexport, BadInputWritesNothing) {
    // The header and three of four data bytes: these 14 bytes end one sample early.
    const Result r = run_tool("astroexport", {}, std::string("P5\n2 2\n255\n\x01\x02\x03", 14));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    // Nothing reaches standard output, so the header must not be written before every sample has
    // been read.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

std::vector<std::string> pictures() {
    std::vector<int> c, g;
    // The patterns cover 8-bit gray and color, maxval 1023, maxval 32767 with no shift, and 16-bit
    // maps above 32767 that take the shifted path.
    for (int i = 0; i < 4 * 3 * 3; ++i) c.push_back((i * 37) % 256);
    for (int i = 0; i < 4 * 3; ++i) g.push_back((i * 9001) % 65536);
    return {
        pgm(4, 3, 255, std::vector<int>(c.begin(), c.begin() + 12)),
        ppm(4, 3, 255, c),
        pgm(4, 3, 1023, {0, 1, 2, 3, 1023, 1022, 512, 511, 7, 8, 9, 10}),
        pgm(4, 3, 32767, {0, 32767, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30000}),
        pgm(4, 3, 65535, g),
        ppm(2, 1, 65535, {65535, 0, 32768, 32767, 1, 40000}),
    };
}

TEST(Astroexport, RoundTripThroughAstroimport) {
    TempDir dir;
    for (const std::string& p : pictures()) {
        const Result w = run_tool("astroexport", {}, p);
        ASSERT_EQ(w.status, 0) << w.err;
        // No range scan is needed: the header holds DATAMIN and DATAMAX.
        const Result r = run_tool("astroimport", {dir.write("rt.fits", w.out)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Scanning"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, p);
        // The same on standard input.
        const Result s = run_tool("astroimport", {}, w.out);
        EXPECT_EQ(s.out, p);
    }
}

// ImageMagick reads the files back as physical values on the range of the
// stored type (it puts the first row at the bottom, and reads the three
// planes of a color file as three gray pictures, which -combine joins).
TEST(Astroexport, ReadByImageMagick) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    for (const std::string& p : pictures()) {
        const Map want = parse_map(p);
        const Result w = run_tool("astroexport", {}, p);
        ASSERT_EQ(w.status, 0);
        const std::string f = dir.write("out.fits", w.out);
        std::vector<std::string> args = {f};
        // Color files are read as PPM after -combine and gray files as PGM, both at depth 16.
        if (want.kind == '6') args.push_back("-combine");
        for (const char* a : {"-flip", "-depth", "16"}) args.push_back(a);
        args.push_back(want.kind == '6' ? "ppm:-" : "pgm:-");
        const Result r = run_program("convert", args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Map got = parse_map(r.out);
        ASSERT_EQ(got.cols, want.cols);
        ASSERT_EQ(got.rows, want.rows);
        ASSERT_EQ(got.samples.size(), want.samples.size());
        // 8-bit values scale to 16 bits by 257; 16-bit values are the samples.
        const int factor = want.maxval <= 255 ? 257 : 1;
        for (std::size_t i = 0; i < want.samples.size(); ++i)
            EXPECT_EQ(got.samples[i], want.samples[i] * factor) << "maxval " << want.maxval << " sample " << i;
    }
}

}  // namespace
