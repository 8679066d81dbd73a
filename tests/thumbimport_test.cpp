/*
 * Runs thumbimport, which turns an XV thumbnail into a binary P6 map, and checks its output,
 * messages and status. The thumbnail holds the magic P7 332, lines up to #END_OF_COMMENTS, a width
 * height maxval line, then one byte per pixel. Each pixel byte splits into three bits of red,
 * three of green and two of blue, mapped through the rg and bl level tables. The case table covers
 * header parsing and errors, and EveryByteValue checks all 256 colors. EveryPrefixEndsCleanly
 * feeds truncated and altered files to make sure every failure is status 1 and never a signal or
 * sanitizer report.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // Either marker on stderr means the run tripped a sanitizer check, even when the exit status
    // looks like an ordinary failure.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

const std::string usage = "usage: thumbimport [xvminipic]\n";
// Magic, one comment and the end marker; thumb appends the dimension line and the raw pixel bytes
// after it.
const std::string head = "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n";

std::string thumb(const std::string& dims, const std::string& pixels) { return head + dims + "\n" + pixels; }

// Levels by hand: red and green (n * 255) / 7, blue n * 85.
const int rg[8] = {0, 36, 72, 109, 145, 182, 218, 255};
// Blue has only two bits, so its four levels step by 85.
const int bl[4] = {0, 85, 170, 255};

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Thumbimport, Cases) {
    // Built with an explicit length of 5 so every given byte is kept.
    const std::string five("\xff\xe0\x1c\x03\x25", 5);
    const std::string five_out = ppm(5, 1, 255, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 36, 36, 85});
    // A comment line of 602 bytes including its newline, to check that a long line is skipped
    // whole and the end marker after it is still found.
    const std::string long_comment = "#" + std::string(600, 'c') + "\n";
    // When pixel data runs short, the header and every complete row still reach stdout before the
    // error. For 2 x 2 that is 11 header bytes plus one 6-byte row. With zero columns or zero
    // rows, or a width the data cannot fill, only the header appears.
    const Case cases[] = {
        {"the edge colors", {}, thumb("5 1 255", five), five_out, "", 0},
        {"2 x 1 with a free comment", {}, "P7 332\nanything at all\n#END_OF_COMMENTS\n2 1 255\n\x01\x80",
         ppm(2, 1, 255, {0, 0, 85, 145, 0, 0}), "", 0},
        {"rows in order", {}, thumb("1 2 255", "\x20\x04"), ppm(1, 2, 255, {36, 0, 0, 0, 36, 0}), "", 0},
        {"bytes after the last row ignored", {}, thumb("5 1 255", five + "junk"), five_out, "", 0},
        {"magic followed by more text", {}, "P7 332 extra\n#END_OF_COMMENTS\n1 1 255\n\xff",
         ppm(1, 1, 255, {255, 255, 255}), "", 0},
        {"long comment lines arrive in pieces", {}, "P7 332\n" + long_comment + "#END_OF_COMMENTS\n1 1 255\n\x03",
         ppm(1, 1, 255, {0, 0, 255}), "", 0},
        {"end marker with more after it", {}, "P7 332\n#END_OF_COMMENTS and more\n1 1 255\n\x03",
         ppm(1, 1, 255, {0, 0, 255}), "", 0},
        {"dimension line with extra blanks", {}, thumb("  2\t1   255 trailing", std::string(2, '\0')),
         ppm(2, 1, 255, {0, 0, 0, 0, 0, 0}), "", 0},
        {"zero rows", {}, thumb("7 0 255", ""), ppm(7, 0, 255, {}), "", 0},
        {"zero columns, many rows", {}, thumb("0 2000000000 255", ""), "P6\n0 2000000000\n255\n", "", 0},
        {"lone dash is a file name", {"-"}, thumb("5 1 255", five), five_out, "", 0},
        {"bad magic", {}, "P7 331\n#END_OF_COMMENTS\n1 1 255\n\x00", "",
         "thumbimport: bad magic number - not a XV thumbnail picture\n", 1},
        {"a map is not a thumbnail", {}, ppm(1, 1, 255, {1, 2, 3}), "",
         "thumbimport: bad magic number - not a XV thumbnail picture\n", 1},
        {"builtin before the end marker", {}, "P7 332\n#BUILTIN:STOP\n#END_OF_COMMENTS\n1 1 255\n\x00", "",
         "thumbimport: cannot convert builtin XV thumbnail pictures\n", 1},
        {"builtin as the dimension line", {}, thumb("#BUILTIN:STOP", ""), "",
         "thumbimport: error parsing dimension info\n", 1},
        {"two numbers", {}, thumb("2 1", "\x00\x00"), "", "thumbimport: error parsing dimension info\n", 1},
        {"bogus maxval", {}, thumb("2 1 15", "\x00\x00"), "", "thumbimport: bogus XV thumbnail maxval\n", 1},
        {"negative width", {}, thumb("-2 1 255", "\x00\x00"), "", "thumbimport: invalid dimensions -2 x 1\n", 1},
        {"empty input", {}, "", "", "thumbimport: unexpected EOF\n", 1},
        {"no end marker", {}, "P7 332\n#comment\n", "", "thumbimport: unexpected EOF\n", 1},
        {"no dimension line", {}, head, "", "thumbimport: unexpected EOF\n", 1},
        {"ends in the second row", {}, thumb("2 2 255", "\xff\xe0\x03"), 
         ppm(2, 2, 255, {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0}).substr(0, 11 + 6),
         "thumbimport: unexpected EOF\n", 1},
        {"huge width, little data", {}, thumb("2000000000 1 255", "abc"), "P6\n2000000000 1\n255\n",
         "thumbimport: unexpected EOF\n", 1},
        {"surplus argument", {"a", "b"}, "", "", usage, 1},
        {"missing file", {"/nonexistent/t"}, "", "", "thumbimport: /nonexistent/t: No such file or directory\n", 1},
    };
    // Each case sends c.in on standard input unless args name a file, and all three results must
    // match exactly.
    for (const Case& c : cases) {
        const Result r = run_tool("thumbimport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// The 16 x 16 thumbnail holds each byte value once and is read from a named file rather than
// standard input.
TEST(Thumbimport, EveryByteValue) {
    std::string pixels;
    std::vector<int> samples;
    for (int i = 0; i < 256; ++i) {
        pixels += static_cast<char>(i);
        // i >> 5 picks red, bits 2 to 4 pick green and the low two bits pick blue. For i = 37 that
        // gives red rg[1] = 36, green rg[9 & 7] = rg[1] = 36 and blue bl[1] = 85.
        samples.insert(samples.end(), {rg[i >> 5], rg[(i >> 2) & 7], bl[i & 3]});
    }
    TempDir dir;
    const std::string path = dir.write("all.thumb", thumb("16 16 255", pixels));
    const Result r = run_tool("thumbimport", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ppm(16, 16, 255, samples));
}

TEST(Thumbimport, EveryPrefixEndsCleanly) {
    const std::string file = thumb("3 2 255", "\x01\x02\x03\x04\x05\x06");
    // n stops one short of the size, so even the longest prefix lacks the last pixel byte and must
    // fail with status 1.
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Result r = run_tool("thumbimport", {}, file.substr(0, n));
        EXPECT_FALSE(r.signaled) << "prefix " << n;
        EXPECT_FALSE(sanitizer_report(r.err)) << "prefix " << n;
        EXPECT_EQ(r.status, 1) << "prefix " << n;
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
        // A NUL, newline, digit or minus in any position may break the header, change a dimension
        // or only alter a pixel. So success or the error status is accepted, and only a crash or a
        // sanitizer report fails the test.
        for (char v : {'\0', '\n', '9', '-'}) {
            std::string bad = file;
            bad[i] = v;
            const Result r = run_tool("thumbimport", {}, bad);
            EXPECT_FALSE(r.signaled) << "byte " << i;
            EXPECT_FALSE(sanitizer_report(r.err)) << "byte " << i;
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << i;
        }
    }
}

}  // namespace
