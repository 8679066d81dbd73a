/*
 * Runs the docexport tool through the test harness on small generated PBM, PGM and PPM inputs and
 * checks the bytes it writes. The first test compares one whole document, and the next checks
 * chosen header fields, the packed image data and the fixed trailer across many sizes and options.
 * The last two check the exit status and messages for bad command lines and bad input, and the
 * writing of a named output file. The hex helper turns the byte tables into strings and bits_of
 * lays out bit maps. The table-driven tests pass every case through run_tool and check its status,
 * stdout and stderr.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Reads each pair of hex digits as one byte and skips spaces and newlines, so hex("FF 0A") gives
// the two bytes 0xFF and 0x0A; the input must hold whole pairs.
std::string hex(const std::string& spaced) {
    std::string out;
    for (std::size_t i = 0; i < spaced.size();) {
        if (spaced[i] == ' ' || spaced[i] == '\n') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(spaced.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The twelve bytes that every passing case expects at the very end of the output, right after the
// image data.
const std::string trailer = hex("00 00 00 00 41 00 41 00 00 00 00 00");

// The header of a 100 x 50 bit map at 75 x 75 pixels per inch.
const std::string header_100x50 = hex(
    "FF FF 7F 80 A0 80 80 01 01 81 01 03 82 04 54 45 53 53 A3 80 C9 14 01 54 45 53 53 45 52 41 20 57"
    "72 69 74 65 72 20 56 31 2E 30 00 00 00 00 A1 80 A3 80 C9 04 01 31 2E 30 00 00 00 00 A2 80 62 80"
    "00 00 62 80 A3 80 82 02 24 49 B6 80 A0 80 81 01 00 82 02 01 0E A3 80 80 01 01 81 01 01 00 00 84"
    "01 01 85 01 01 87 01 02 AA 80 80 01 01 81 01 01 00 00 00 00 A1 80 80 01 01 81 01 01 82 01 01 83"
    "01 01 A4 80 02 01 01 00 00 A5 80 02 01 02 00 00 00 00 00 00 B7 80 A1 80 A0 80 A0 80 80 01 00 00"
    "00 A1 80 80 01 00 00 00 00 00 A1 80 A0 80 80 02 06 40 00 00 A1 80 80 02 03 20 00 00 00 00 00 00"
    "A4 80 A0 80 80 01 00 00 00 A1 80 80 01 00 00 00 00 00 00 00 00 00 00 00 71 80 30 80 A0 80 81 01"
    "64 82 01 32 83 01 02 85 01 00 86 01 01 87 01 68 88 01 01 89 01 01 AA 80 80 01 01 81 01 01 00 00"
    "8B 01 03 00 00 81 82 02 8A");

// Builds a cols x rows bit map row by row, all 0 except the listed indices, which are row * cols +
// column; in a 100 x 50 map, index 4999 is row 49, column 99.
std::vector<int> bits_of(int cols, int rows, std::initializer_list<int> black_at) {
    std::vector<int> b(static_cast<std::size_t>(cols * rows), 0);
    for (int i : black_at) b[static_cast<std::size_t>(i)] = 1;
    return b;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST(Docexport, BitMapDocumentByteForByte) {
    // Guards the hand-written header table: a dropped or doubled pair would change this count
    // before the full comparison below fails less clearly.
    ASSERT_EQ(header_100x50.size(), 265u);
    // Black pixels at columns 0 and 9 of row 0, and the last pixel.
    const std::string in = pbm(100, 50, bits_of(100, 50, {0, 9, 4999}));
    const Result r = run_tool("docexport", {}, in);
    ASSERT_EQ(r.status, 0) << r.err;
    // Rows pack eight pixels to a byte, lowest bit first, and round up to whole bytes. So 100
    // columns take 13 bytes, 50 rows give 650 bytes, and the last pixel lands in byte 49 * 13 + 12
    // = 649.
    std::string data(650, '\0');
    data[0] = 0x01;        // column 0: bit 0
    data[1] = 0x02;        // column 9: bit 1 of byte 1
    data[649] = 0x08;      // column 99 of the last row: bit 3 of byte 12
    EXPECT_EQ(r.out, header_100x50 + data + trailer);
    EXPECT_EQ(r.err, "");
}

TEST(Docexport, FieldsAndPacking) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        // Each run may sit anywhere in the output.
        std::vector<std::string> parts;  // byte runs the output must hold
        std::string data;                // the image data, just before the trailer
    };
    // In the width 8 case, indices 7 and 8 are column 7 of row 0 and column 0 of row 1, giving
    // 0x80 then 0x01. At gray maxval 15 the value 1 becomes 0x11 = 1 * 255 / 15, and at maxval
    // 65535 the value 32768 becomes 0x7F, which is 32768 * 255 / 65535 with its fraction dropped.
    // The color width 43 row holds 43 * 3 = 129 bytes.
    const Case cases[] = {
        {"width 8: one byte a row", {}, pbm(8, 2, bits_of(8, 2, {7, 8})), {hex("81 02")}, hex("80 01")},
        {"width 7: top bit 0", {}, pbm(7, 1, bits_of(7, 1, {6})), {hex("81 01")}, hex("40")},
        {"width 9: two bytes", {}, pbm(9, 1, bits_of(9, 1, {8})), {hex("81 02")}, hex("00 01")},
        {"10 x 10 bit map: short length", {}, pbm(10, 10, bits_of(10, 10, {})), {hex("81 14")}, std::string(20, '\0')},
        {"gray maxval 255 copied", {}, pgm(3, 1, 255, {0, 128, 255}),
         {hex("84 01 02"), hex("87 01 02"), hex("A4 80 02 01 08 00 00"), hex("A5 80 02 02 01 00 00 00")},
         hex("00 80 FF")},
        {"gray maxval 15 rescaled", {}, pgm(3, 1, 15, {0, 1, 15}), {}, hex("00 11 FF")},
        {"gray maxval 65535 rescaled", {}, pgm(2, 1, 65535, {65535, 32768}), {}, hex("FF 7F")},
        {"color map", {}, ppm(1, 1, 255, {1, 2, 3}),
         {hex("87 01 05"), hex("83 01 03"), hex("A4 80 02 01 08 02 01 08 02 01 08 00 00"),
          hex("86 01 18 87 01 18 88 01 01 89 01 18")},
         hex("01 02 03")},
        {"color width 43: bits per line 1032, long length", {}, ppm(43, 1, 255, std::vector<int>(129, 7)),
         {hex("87 02 04 08"), hex("8B 01 03 00 00 81 81 81")}, std::string(129, '\x07')},
        {"resolution 1003 x 1004: corner 1197 x 1197", {"-resolution", "1003", "1004"},
         pbm(1001, 1002, std::vector<int>(1001 * 1002, 0)),
         {hex("A1 80 A0 80 80 02 04 AD 00 00 A1 80 80 02 04 AD 00 00 00 00")}, ""},
        {"lone dash is -resolution", {"-", "150", "300"}, pbm(150, 300, std::vector<int>(150 * 300, 0)),
         {hex("A1 80 A0 80 80 02 04 B0 00 00 A1 80 80 02 04 B0 00 00 00 00")}, ""},
        {"last resolution wins", {"-r", "1", "1", "-res", "150", "300"}, pbm(150, 300, std::vector<int>(150 * 300, 0)),
         {hex("80 02 04 B0 00 00 A1 80 80 02 04 B0")}, ""},
        {"three positionals: standard input to standard output", {"a", "b", "c"}, pbm(7, 1, bits_of(7, 1, {6})),
         {}, hex("40")},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("docexport", c.args, c.in);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        for (const std::string& p : c.parts) EXPECT_TRUE(contains(r.out, p)) << c.what;
        // Keeps the substr calls below from starting past the end, which would throw instead of
        // failing the case.
        ASSERT_GE(r.out.size(), trailer.size() + c.data.size()) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - trailer.size()), trailer) << c.what;
        // An empty data field skips the data check, as in the resolution cases with large all-zero
        // images, so only the parts and the trailer are checked.
        if (!c.data.empty()) {
            EXPECT_EQ(r.out.substr(r.out.size() - trailer.size() - c.data.size(), c.data.size()), c.data) << c.what;
        }
    }
}

TEST(Docexport, Errors) {
    const std::string usage = "usage: docexport [-resolution x y] [pnmfile [ddiffile]]\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, err;
    };
    // The non-numeric case shows that a value that does not read as a number is reported as 0.
    const Case cases[] = {
        {"lone dash alone", {"-"}, "", usage},
        {"unknown option", {"-x"}, "", usage},
        {"resolution without two values", {"-resolution", "75"}, "", usage},
        {"zero resolution", {"-resolution", "0", "75"}, "", "Unreasonable resolution values: 0 x 75\n"},
        {"non-numeric resolution", {"-resolution", "abc", "75"}, "", "Unreasonable resolution values: 0 x 75\n"},
        {"negative resolution", {"-resolution", "75", "-2"}, "", "Unreasonable resolution values: 75 x -2\n"},
        {"output file that cannot be created", {"-", "1", "1", "/nonexistent/dir/out.ddif"}, "", ""},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("docexport", c.args, c.in);
        // Every error case must exit 1 with nothing on stdout. An empty err skips the stderr
        // comparison, as for the unopenable file, whose text comes from the system.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.what;
        }
    }
    // The output file's name prefixes the system's error text.
    TempDir dir;
    const std::string in = dir.write("in.pbm", pbm(1, 1, {1}));
    const Result r = run_tool("docexport", {in, "/nonexistent/dir/out.ddif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "/nonexistent/dir/out.ddif: No such file or directory\n");

    // A 4 x 4 gray image needs 16 data bytes, but only 2 follow the header; the tool must exit 1
    // instead of being killed by a signal.
    const Result bad = run_tool("docexport", {}, "P5\n4 4\n255\nab");
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.signaled);
}

TEST(Docexport, WritesNamedOutputFile) {
    TempDir dir;
    const std::string in = dir.write("in.pgm", pgm(2, 1, 255, {9, 10}));
    const Result r = run_tool("docexport", {in, dir.file("out.ddif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string doc = dir.read("out.ddif");
    EXPECT_EQ(doc.substr(0, 4), hex("FF FF 7F 80"));
    // The last 14 bytes are the two gray values, copied as they are at maxval 255, followed by the
    // 12-byte trailer.
    EXPECT_EQ(doc.substr(doc.size() - 14), hex("09 0A") + trailer);
}

}  // namespace
