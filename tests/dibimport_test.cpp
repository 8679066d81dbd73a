/*
 * Checks dibimport, which turns the BMP files built by the Bmp helper into raw color maps at
 * maxval 255 and prints one header line on standard error. expected_ppm is the reference: it sends
 * each index through the color table and reverses the row order unless the height is negative. The
 * tests cover every bit depth from 1 to 8 for both header kinds, exact header sizes and offset
 * warnings, each error message, command-line handling, huge and zero sizes, every prefix of a file
 * and single-byte changes to it. Where ImageMagick is installed, the output is also compared with
 * its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// The text expected for any option or surplus argument.
const std::string usage = "usage: dibimport [bmpfile]\n";

// The color map the rows stand for: indices through the table, top row first.
std::string expected_ppm(const Bmp& b) {
    std::vector<int> samples;
    // The output height is the number of rows given, whatever the sign of the height.
    const int n = static_cast<int>(b.rows.size());
    for (int i = 0; i < n; ++i) {
        // With a positive height the file holds the bottom row first, so output row i is file row
        // n - 1 - i. A negative height keeps file order.
        const auto& row = b.rows[static_cast<std::size_t>(b.height < 0 ? i : n - 1 - i)];
        for (int v : row)
            for (int c : b.table[static_cast<std::size_t>(v)]) samples.push_back(c);
    }
    // The output is always written at maxval 255.
    return ppm(b.width, n, 255, samples);
}

std::vector<std::array<int, 3>> ramp(int n) {
    std::vector<std::array<int, 3>> t;
    // n table entries, each channel kept within 0 to 255.
    for (int i = 0; i < n; ++i) t.push_back({(i * 37 + 5) % 256, (i * 11 + 100) % 256, 255 - i % 256});
    return t;
}

Bmp two_by_two() {
    Bmp b;
    b.width = 2;
    b.height = 2;
    b.bitcount = 1;
    // Index 0 is (10, 20, 30) and index 1 is (200, 210, 220).
    b.table = {{10, 20, 30}, {200, 210, 220}};
    b.rows = {{1, 0}, {0, 0}};  // the first file row is the bottom row
    return b;
}

// An 8-bit image of every bit depth's worth of indices, with odd widths so
// rows need fill and indices of 3, 5, 6 and 7 bits cross byte boundaries.
Bmp sample(bool os2, unsigned bitcount, int width, int height) {
    Bmp b;
    b.os2 = os2;
    b.bitcount = bitcount;
    b.width = width;
    b.height = height;
    // The table has 2^bitcount entries, so every possible index is present.
    b.table = ramp(1 << bitcount);
    // A negative height stands for the same number of rows, stored top down.
    const int rows = height < 0 ? -height : height;
    for (int y = 0; y < rows; ++y) {
        std::vector<int> row;
        // The modulus keeps each index within the table. For example, at 3 bits with x = 2 and y =
        // 1: 14 + 3 + 2 = 19, and 19 mod 8 = 3.
        for (int x = 0; x < width; ++x) row.push_back((x * 7 + y * 3 + x * y) % (1 << bitcount));
        b.rows.push_back(row);
    }
    return b;
}

// 2 header kinds times 8 depths times 3 widths makes 48 files, each with 3 rows stored bottom up.
TEST(Dibimport, DecodesEveryDepthAndLayout) {
    for (bool os2 : {false, true}) {
        for (unsigned bits = 1; bits <= 8; ++bits) {
            for (int width : {1, 5, 13}) {
                const Bmp b = sample(os2, bits, width, 3);
                const Result r = run_tool("dibimport", {}, b.bytes());
                const std::string what = std::string(os2 ? "OS/2 " : "Windows ") + std::to_string(bits) +
                                         " bits, width " + std::to_string(width);
                EXPECT_EQ(r.status, 0) << what << r.err;
                EXPECT_EQ(r.out, expected_ppm(b)) << what;
                // The header line has the form "<kind> BMP, <width>x<height>x<bits>".
                EXPECT_EQ(r.err, std::string("dibimport: ") + (os2 ? "OS/2" : "Windows") + " BMP, " +
                                     std::to_string(width) + "x3x" + std::to_string(bits) + "\n")
                    << what;
            }
        }
    }
}

TEST(Dibimport, HeaderExamples) {
    // 2 x 2, 1 bit, offset 62: rows of one data byte and three fill bytes.
    const Bmp small = two_by_two();
    // 62 is the 14-byte file header, the 40-byte Windows header and two 4-byte table entries. 8 is
    // two rows of 4 bytes each.
    ASSERT_EQ(small.bytes().size(), 62u + 8u);
    Result r = run_tool("dibimport", {}, small.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "dibimport: Windows BMP, 2x2x1\n");
    // The top output row is file row {0, 0}, giving index 0 twice. The bottom row is {1, 0}.
    EXPECT_EQ(r.out, ppm(2, 2, 255, {10, 20, 30, 10, 20, 30, 200, 210, 220, 10, 20, 30}));

    // OS/2, 1 x 1, 8 bits: offset 26 + 768, length 798.
    Bmp os2;
    os2.os2 = true;
    os2.width = os2.height = 1;
    os2.table = ramp(256);
    os2.rows = {{200}};
    // 798 is the 794 offset plus one row of a single data byte padded to 4.
    ASSERT_EQ(os2.bytes().size(), 798u);
    r = run_tool("dibimport", {}, os2.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "dibimport: OS/2 BMP, 1x1x8\n");
    EXPECT_EQ(r.out, expected_ppm(os2));

    // Offset 800: six bytes skipped, and both warnings.
    os2.offset = 800;
    // The gap fills the six bytes between the 794 where the table ends and the 800 offset. So 798
    // + 6 = 804 bytes are read, which is what the second warning reports.
    os2.gap = "\x01\x02\x03\x04\x05\x06";
    r = run_tool("dibimport", {}, os2.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "dibimport: OS/2 BMP, 1x1x8\n"
              "dibimport: warning: offBits is 800, expected 794\n"
              "dibimport: warning: read 804 bytes, expected to read 798 bytes\n");
    EXPECT_EQ(r.out, expected_ppm(os2));

    // Bytes after the last row are never read.
    Bmp tailed = two_by_two();
    // Bytes after the last row; the output must match that of the file without them.
    tailed.tail = "trailing junk";
    r = run_tool("dibimport", {}, tailed.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "dibimport: Windows BMP, 2x2x1\n");
    EXPECT_EQ(r.out, expected_ppm(small));
}

TEST(Dibimport, NegativeHeightIsTopDown) {
    for (bool os2 : {false, true}) {
        // A 4-bit image, 5 wide, 3 rows stored top down.
        Bmp b = sample(os2, 4, 5, -3);
        const Result r = run_tool("dibimport", {}, b.bytes());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected_ppm(b));  // first file row on top
        EXPECT_EQ(r.err, std::string("dibimport: ") + (os2 ? "OS/2" : "Windows") + " BMP, 5x-3x4\n");
        // The same rows with a positive height must give a different map. Otherwise the sample
        // would hide a wrong row order.
        b.height = 3;
        EXPECT_NE(run_tool("dibimport", {}, b.bytes()).out, r.out) << "the rows must differ by order";
    }
}

// Every error case expects status 1 and empty standard output, so only the file and the message
// vary.
struct ErrorCase {
    const char* what;
    std::string file;
    std::string err;
};

// No columns: no row holds a byte, so even the largest height is read at
// once and written as a map without pixels.
TEST(Dibimport, ZeroWidthIsAnEmptyMap) {
    // Heights up to the largest 32-bit value, in both signs; the map header shows the absolute
    // value, and the info line shows the height as stored.
    for (std::int32_t height : {2, 2147483647, -2147483647}) {
        Bmp zero = two_by_two();
        zero.width = 0;
        zero.height = height;
        zero.rows.clear();
        const Result r = run_tool("dibimport", {}, zero.bytes());
        EXPECT_EQ(r.status, 0) << height;
        EXPECT_EQ(r.out, "P6\n0 " + std::to_string(height < 0 ? -height : height) + "\n255\n") << height;
        EXPECT_EQ(r.err, "dibimport: Windows BMP, 0x" + std::to_string(height) + "x1\n") << height;
    }
}

TEST(Dibimport, Errors) {
    Bmp planes2 = two_by_two();
    planes2.planes = 2;
    Bmp bits0 = two_by_two();
    bits0.bitcount = 0;
    bits0.table.clear();
    bits0.rows.clear();
    Bmp bits24 = two_by_two();
    bits24.bitcount = 24;
    bits24.table.clear();
    bits24.rows.clear();
    Bmp early = two_by_two();
    early.offset = 61;
    Bmp negative = two_by_two();
    negative.width = -2;
    // Byte 14 is the first byte of the info header's size field. 20 matches neither the 40-byte
    // Windows header nor the 12-byte OS/2 header.
    std::string cbfix = two_by_two().bytes();
    cbfix[14] = 20;
    const std::string good = two_by_two().bytes();

    const std::string info = "dibimport: Windows BMP, 2x2x1\n";
    // The expected offset 67108918 for 24 bits is 54 plus 4 bytes for each of 2^24 table entries.
    // Output rows are numbered top down, so the bottom row, stored first, is row 1. A 66-byte file
    // therefore fails on row 0, and a 62-byte file on row 1. A 69-byte file has the top row's data
    // byte but not its fill, and that gives a plain read error.
    const ErrorCase cases[] = {
        {"wrong second magic byte", "BA" + good.substr(2), "dibimport: x.bmp is not a BMP file\n"},
        {"wrong first magic byte", "XM" + good.substr(2), "dibimport: x.bmp is not a BMP file\n"},
        {"empty file", "", "dibimport: x.bmp: read error\n"},
        {"one byte", "B", "dibimport: x.bmp: read error\n"},
        {"unknown cbFix", cbfix, "dibimport: x.bmp: unknown cbFix: 20\n"},
        {"two planes", planes2.bytes(), "dibimport: x.bmp: don't know how to handle cPlanes = 2\n"},
        {"bit count 0", bits0.bytes(),
         "dibimport: Windows BMP, 2x2x0\ndibimport: BMPlenrgbtable: internal error!\n"},
        {"bit count 24", bits24.bytes(),
         "dibimport: Windows BMP, 2x2x24\ndibimport: warning: offBits is 54, expected 67108918\n"
         "dibimport: x.bmp: cannot handle cBitCount: 24\n"},
        {"offset inside the table", early.bytes(),
         info + "dibimport: warning: offBits is 61, expected 62\n"
                "dibimport: x.bmp: internal error in readto()\n"},
        {"negative width", negative.bytes(),
         "dibimport: Windows BMP, -2x2x1\ndibimport: x.bmp: cannot handle width -2\n"},
        {"file ends in the data of the top row", good.substr(0, good.size() - 4),
         info + "dibimport: x.bmp: couldn't read row 0\n"},
        {"file ends in the data of the bottom row", good.substr(0, 62),
         info + "dibimport: x.bmp: couldn't read row 1\n"},
        {"file ends in the fill of the top row", good.substr(0, good.size() - 1),
         info + "dibimport: x.bmp: read error\n"},
        {"file ends in the color table", good.substr(0, 58), info + "dibimport: x.bmp: read error\n"},
        {"file ends in the info header", good.substr(0, 20), "dibimport: x.bmp: read error\n"},
    };
    TempDir dir;
    for (const ErrorCase& c : cases) {
        dir.write("x.bmp", c.file);
        // The tool gets the relative name x.bmp, so every message shows that name.
        const Result r = run_tool("dibimport", {"x.bmp"}, "", dir.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Dibimport, CommandLine) {
    const std::string good = two_by_two().bytes();
    const std::string out = expected_ppm(two_by_two());
    TempDir dir;
    const std::string path = dir.write("in.bmp", good);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out, err;
        int status;
    };
    const std::string info = "dibimport: Windows BMP, 2x2x1\n";
    const Case cases[] = {
        {"named file", {path}, "", out, info, 0},
        {"standard input", {}, good, out, info, 0},
        {"lone dash is standard input", {"-"}, good, out, info, 0},
        {"empty standard input", {}, "", "", "dibimport: standard input: read error\n", 1},
        {"not BMP on standard input", {}, "P6\n", "", "dibimport: standard input is not a BMP file\n", 1},
        {"an option", {"-x"}, good, "", usage, 1},
        {"surplus argument", {path, path}, good, "", usage, 1},
        {"missing file", {"/nonexistent/x.bmp"}, "", "", "dibimport: /nonexistent/x.bmp: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("dibimport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Dibimport, HugeHeaderSizesStopAtTheData) {
    // Sizes that would need gigabytes end with a message when the data runs out.
    Bmp b = two_by_two();
    // The file holds only 8 bytes of rows. The first row read is the bottom one, numbered height -
    // 1, which is 2147483646.
    b.width = 0x7fffffff;
    b.height = 0x7fffffff;
    Result r = run_tool("dibimport", {}, b.bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.err.find("couldn't read row 2147483646"), std::string::npos) << r.err;

    b.width = 1;
    // The smallest 32-bit value has no positive counterpart and is refused.
    b.height = -0x7fffffff - 1;
    r = run_tool("dibimport", {}, b.bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot handle height -2147483648"), std::string::npos) << r.err;

    b = two_by_two();
    // Skipping to an offset near 2 GB runs out of input first.
    b.offset = 0x7ffffff0;
    r = run_tool("dibimport", {}, b.bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dibimport: standard input: read error"), std::string::npos) << r.err;
}

// Found by fuzzing: a header of no rows but 469762053 columns had a 2.8 GB
// output row allocated. The map is written without it, within 1 GB of
// address space (the limit is left out under AddressSanitizer, whose shadow
// memory needs more).
TEST(Dibimport, WideMapOfNoRowsAllocatesNoRow) {
    Bmp b;
    b.width = 469762053;
    b.height = 0;
    b.bitcount = 1;
    b.table = ramp(2);
    // ulimit -v takes kilobytes, so 1048576 is 1 GB of address space.
    const std::string limit = sanitized_build ? "" : "ulimit -v 1048576 && ";
    // The shell sets the limit and then exec replaces itself with the tool, passed as $0. The
    // limit therefore applies to the tool, which reads "-", its standard input.
    const Result r = run_program("sh", {"-c", limit + "exec \"$0\" -", tool_path("dibimport")}, b.bytes());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(sanitizer_report(r.err)) << r.err;
    EXPECT_EQ(r.out, "P6\n469762053 0\n255\n");
}

TEST(Dibimport, EveryPrefixEndsCleanly) {
    // At 3 bits, the table holds 8 entries of 4 bytes. Five 3-bit indices are 15 bits, padded to a
    // 4-byte row.
    const Bmp b = sample(false, 3, 5, 4);
    const std::string file = b.bytes();
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Result r = run_tool("dibimport", {}, file.substr(0, n));
        EXPECT_FALSE(r.signaled) << "prefix " << n;
        EXPECT_FALSE(sanitizer_report(r.err)) << "prefix " << n;
        EXPECT_EQ(r.status, 1) << "prefix " << n;
        EXPECT_EQ(r.out, "") << "prefix " << n;
    }
    // Every single-byte corruption of the headers and table ends in 0 or 1.
    for (std::size_t i = 0; i < 14 + 40 + 32; ++i) {
        for (unsigned char v : {0x00, 0x80, 0xff}) {
            std::string bad = file;
            bad[i] = static_cast<char>(v);
            const Result r = run_tool("dibimport", {}, bad);
            EXPECT_FALSE(r.signaled) << "byte " << i << " = " << int{v};
            EXPECT_FALSE(sanitizer_report(r.err)) << "byte " << i << " = " << int{v};
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << i;
        }
    }
}

// A seeded plasma image is written by ImageMagick as palette BMPs: BMP3 for the Windows header and
// BMP2 for the OS/2 one. It is converted back to an 8-bit map as the peer's reading.
TEST(Dibimport, MatchesImageMagick) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick convert not installed";
    TempDir dir;
    struct Peer {
        const char* what;
        std::vector<std::string> make;
        const char* header;
    };
    const Peer peers[] = {
        {"Windows 8 bit", {"-colors", "200", "-type", "palette", "-compress", "none", "BMP3:p.bmp"}, "Windows BMP, 37x13x8"},
        {"Windows 4 bit", {"-colors", "14", "-type", "palette", "-compress", "none", "BMP3:p.bmp"}, "Windows BMP, 37x13x4"},
        {"Windows 1 bit", {"-monochrome", "-compress", "none", "BMP3:p.bmp"}, "Windows BMP, 37x13x1"},
        {"OS/2 8 bit", {"-colors", "100", "-type", "palette", "-compress", "none", "BMP2:p.bmp"}, "OS/2 BMP, 37x13x8"},
    };
    for (const Peer& p : peers) {
        std::vector<std::string> args = {"-seed", "4", "-size", "37x13", "plasma:fractal"};
        args.insert(args.end(), p.make.begin(), p.make.end());
        Result made = run_program("convert", args, "", dir.path());
        ASSERT_EQ(made.status, 0) << p.what << made.err;
        const Result peer = run_program("convert", {"p.bmp", "-depth", "8", "ppm:-"}, "", dir.path());
        ASSERT_EQ(peer.status, 0) << p.what << peer.err;
        const Result r = run_tool("dibimport", {"p.bmp"}, "", dir.path());
        EXPECT_EQ(r.status, 0) << p.what;
        EXPECT_EQ(r.err, std::string("dibimport: ") + p.header + "\n") << p.what;
        // Only the samples are compared, since the two tools may write the map header differently.
        // The check that cols is 37 confirms the peer's output was parsed at all.
        EXPECT_EQ(parse_map(r.out).samples, parse_map(peer.out).samples) << p.what;
        EXPECT_EQ(parse_map(peer.out).cols, 37) << p.what;
    }
}

}  // namespace
