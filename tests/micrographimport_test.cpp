/*
 * Runs the micrographimport tool on Zeiss files built in memory and compares its exit status,
 * standard output and standard error with expected values. Each image starts from four_by_three or
 * is built by hand, is turned into file bytes by Zeiss::bytes, and is fed to run_tool on standard
 * input or by path. The expected PGM or PPM text comes from the pgm and ppm helpers. The Cases
 * table covers the gray or color choice, option parsing and size errors. The last test cuts or
 * corrupts a file and asks only that the tool end with status 1 (or 0), without a signal or a
 * sanitizer report.
 */
#include <gtest/gtest.h>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // Matches anywhere in standard error, so a report printed next to the tool's own message still
    // counts.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// Expected on standard error, with status 1, for every option or argument list the tool rejects.
const std::string usage = "usage: micrographimport [-pgm|-ppm] [Zeissfile]\n";

// Twelve samples for a 4 x 3 image, running from 0x00 up to 0xfe and 0xff so the top of the byte
// range reaches the output.
Zeiss four_by_three() {
    Zeiss z;
    z.cols = 4;
    z.rows = 3;
    // The length is passed because the literal starts with a zero byte; built from the pointer
    // alone, the string would be empty.
    z.data = std::string("\x00\x07\x10\x20\x30\x40\x50\x60\x70\x80\xfe\xff", 12);
    return z;
}

std::vector<int> data_samples(const Zeiss& z) {
    std::vector<int> s;
    // The cast through unsigned char keeps bytes 0x80 and up as 128..255; a plain char could make
    // them negative.
    for (char c : z.data) s.push_back(static_cast<unsigned char>(c));
    return s;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Micrographimport, Cases) {
    const Zeiss gray = four_by_three();
    const std::vector<int> bytes = data_samples(gray);
    std::vector<int> tripled;
    // A color image of gray input repeats each sample three times, e.g. byte 0x10 becomes 16 16
    // 16.
    for (int b : bytes) tripled.insert(tripled.end(), {b, b, b});

    Zeiss mapped = four_by_three();
    mapped.red[7] = 8;  // one entry off identity makes a color image
    std::vector<int> mapped_out;
    // Only sample 7 changes, and only in red: it becomes 8 7 7, while every other byte stays gray.
    for (int b : bytes) mapped_out.insert(mapped_out.end(), {b == 7 ? 8 : b, b, b});

    Zeiss colors = four_by_three();
    // Gives each channel its own table, e.g. byte 0x20 = 32 maps to red 96, green 16, blue 223, so
    // mixing up channels shows in the output.
    for (int i = 0; i < 256; ++i) {
        colors.blue[i] = 255 - i;
        colors.red[i] = (i * 3) % 256;
        colors.green[i] = i / 2;
    }
    std::vector<int> colors_out;
    for (int b : bytes) colors_out.insert(colors_out.end(), {(b * 3) % 256, b / 2, 255 - b});

    Zeiss wide;  // a 300 x 1 image whose size needs both bytes of the field
    // 300 is 0x012C, so neither byte of the field is zero and a wrong byte order gives a different
    // size.
    wide.cols = 300;
    wide.rows = 1;
    std::vector<int> wide_out;
    for (int i = 0; i < 300; ++i) {
        // i % 251 keeps each sample a byte yet lets neighbours differ, so a wrong column count
        // shifts visible values.
        wide.data += static_cast<char>(i % 251);
        wide_out.push_back(i % 251);
    }

    Zeiss mismatch;
    mismatch.cols = mismatch.rows = 10;
    // 10 x 10 asks for 100 bytes but only 99 follow, so the size check must refuse it.
    mismatch.data = std::string(99, 'a');
    Zeiss no_cols = four_by_three();
    no_cols.cols = 0;
    Zeiss no_rows = four_by_three();
    no_rows.rows = 0;
    Zeiss big = four_by_three();
    // 65535 x 65535 far exceeds the 12 data bytes; the expected message reports the 12 bytes
    // actually present.
    big.cols = big.rows = 65535;

    // Progress messages go to standard error even on success.
    const std::string gray_msg = "micrographimport: writing PGM file, 3 rows 4 columns\n";
    const std::string color_msg = "micrographimport: writing PPM file, 3 rows 4 columns\n";
    // The same message for an empty file, 100 zero bytes and even 1024 zero bytes.
    const std::string small = "micrographimport: Input file not in Zeiss format (too small)\n";
    // Each row gives arguments, standard input, expected standard output, standard error and exit
    // status; every failing row expects nothing on standard output.
    const Case cases[] = {
        {"identity tables give gray", {}, gray.bytes(), pgm(4, 3, 255, bytes), gray_msg, 0},
        {"-ppm on identity tables", {"-ppm"}, gray.bytes(), ppm(4, 3, 255, tripled), color_msg, 0},
        {"one table entry off identity", {}, mapped.bytes(), ppm(4, 3, 255, mapped_out), color_msg, 0},
        {"-pgm takes the bytes as they are", {"-pgm"}, mapped.bytes(), pgm(4, 3, 255, bytes), gray_msg, 0},
        {"tables map red, green and blue", {}, colors.bytes(), ppm(4, 3, 255, colors_out), color_msg, 0},
        {"the last option wins", {"-pgm", "-ppm"}, gray.bytes(), ppm(4, 3, 255, tripled), color_msg, 0},
        {"options may be shortened to 3", {"-pp"}, gray.bytes(), ppm(4, 3, 255, tripled), color_msg, 0},
        {"lone dash is standard input", {"-"}, gray.bytes(), pgm(4, 3, 255, bytes), gray_msg, 0},
        {"size fields are little-endian", {}, wide.bytes(), pgm(300, 1, 255, wide_out),
         "micrographimport: writing PGM file, 1 rows 300 columns\n", 0},
        {"exactly 1024 bytes", {}, std::string(1024, '\0'), "", small, 1},
        {"shorter than the trailer", {}, std::string(100, '\0'), "", small, 1},
        {"empty input", {}, "", "", small, 1},
        {"size disagrees with the file", {}, mismatch.bytes(), "",
         "micrographimport: Hmm, 10 rows, 10 cols, 99 total image size\n", 1},
        {"size far beyond the file", {}, big.bytes(), "",
         "micrographimport: Hmm, 65535 rows, 65535 cols, 12 total image size\n", 1},
        {"cols 0", {}, no_cols.bytes(), "", "micrographimport: invalid cols: 0\n", 1},
        {"rows 0", {}, no_rows.bytes(), "", "micrographimport: invalid rows: 0\n", 1},
        {"option too short", {"-p"}, gray.bytes(), "", usage, 1},
        {"unknown option", {"-pbm"}, gray.bytes(), "", usage, 1},
        {"surplus argument", {"-", "x"}, gray.bytes(), "", usage, 1},
        {"missing file", {"/nonexistent/z"}, "", "", "micrographimport: /nonexistent/z: No such file or directory\n", 1},
    };
    // Each case is a separate process; c.what names the failing row in the report.
    for (const Case& c : cases) {
        const Result r = run_tool("micrographimport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Passes the file by path instead of standard input; only status and output are checked.
TEST(Micrographimport, NamedFile) {
    TempDir dir;
    const Zeiss z = four_by_three();
    const Result r = run_tool("micrographimport", {dir.write("image.zeiss", z.bytes())});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pgm(4, 3, 255, data_samples(z)));
}

// Every proper prefix of a valid file must be refused with status 1 and no output, never by a
// signal or a sanitizer abort.
TEST(Micrographimport, EveryPrefixEndsCleanly) {
    Zeiss z = four_by_three();
    // One red entry off identity, so the full file would be written as color.
    z.red[3] = 99;
    const std::string file = z.bytes();
    // n stops one short of the full size, so the complete file is never run in this loop.
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Result r = run_tool("micrographimport", {}, file.substr(0, n));
        EXPECT_FALSE(r.signaled) << "prefix " << n;
        EXPECT_FALSE(sanitizer_report(r.err)) << "prefix " << n;
        EXPECT_EQ(r.status, 1) << "prefix " << n;
        EXPECT_EQ(r.out, "") << "prefix " << n;
    }
    // Any size field value: a message or a correct image, nothing else.
    for (std::size_t i = 776 + 12; i < 780 + 12; ++i) {
        // Bytes 776 to 779 after the 12 data bytes each get four values, 16 runs in all; status 0
        // and 1 both pass, only a crash or sanitizer report fails.
        for (unsigned char v : {0x00, 0x01, 0x80, 0xff}) {
            std::string bad = file;
            bad[i] = static_cast<char>(v);
            const Result r = run_tool("micrographimport", {}, bad);
            EXPECT_FALSE(r.signaled) << "byte " << i;
            EXPECT_FALSE(sanitizer_report(r.err)) << "byte " << i;
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << i;
        }
    }
}

}  // namespace
