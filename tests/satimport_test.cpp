/*
 * Runs the satimport tool on record files built with the spot_* helpers, then checks its P5
 * output, its stderr lines and its exit status. run_on writes each file as scene.dat in a fresh
 * TempDir and puts that name after the given arguments, so the file is always the last positional
 * argument. The window is half-open: it covers lines Firstline up to Lastline - 1 and columns
 * Firstcol up to Lastcol - 1. A Lastcol of 0, or one past the line, is taken as the line length.
 * The last test feeds in every truncated prefix and every byte with its top bit flipped, and it
 * checks only that the tool ends with status 0 or 1.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // Both strings begin the reports that AddressSanitizer and UndefinedBehaviorSanitizer print. A
    // match means a status of 1 came from the sanitizer and not from one of the tool's own
    // messages.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// This whole text is compared with stderr whenever the argument count is wrong, and the trailing
// newline is part of it.
const std::string usage =
    "Usage: satimport [-1|2|3] [Firstcol Firstline Lastcol Lastline] input_file\n";

// A fresh TempDir for each call keeps cases from seeing each other's files. The file name is
// relative, so the tool runs with dir.path() as its directory and gets nothing on standard input.
Result run_on(const std::vector<std::string>& args, const std::string& file) {
    TempDir dir;
    dir.write("scene.dat", file);
    std::vector<std::string> all = args;
    all.push_back("scene.dat");
    return run_tool("satimport", all, "", dir.path());
}

TEST(Satimport, DefaultsOnAPanchromaticScene) {
    // With no window arguments the tool uses the full line width and 3000 lines. Exactly 3000 line
    // records therefore fill the map, and no padding warning appears.
    std::string file = spot_header_record(false);
    std::string expected = "P5\n6 3000\n255\n";
    for (int line = 1; line <= 3000; ++line) {
        file += spot_line_record(line, 1, spot_pixels(line, 1, 6), 6);
        expected += spot_pixels(line, 1, 6);
        if (line % 1000 == 0) file += spot_other_record("skipped whole");
    }
    const Result r = run_on({}, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "6 pixels wide\n");
    EXPECT_EQ(r.out, expected);
}

TEST(Satimport, BandOfAMultispectralScene) {
    // The tool has to step over both the leading other record and the extra header bytes by their
    // record lengths before it reaches the first line record.
    std::string file = spot_other_record("volume") + spot_header_record(true, "more header bytes");
    // Lines 1 .. 3 fall in the window, but its header declares 3 - 1 rows.
    std::string expected = "P5\n3000 2\n255\n";
    for (int line = 1; line <= 5; ++line) {
        for (int band = 1; band <= 3; ++band) {
            file += spot_line_record(line, band, spot_pixels(line, band, 3000), 3000);
            if (band == 2 && line <= 2) expected += spot_pixels(line, band, 3000);
        }
    }
    // Reading stops at line 5, before this truncated record.
    file += "\x00\x00\x00\x01\xED\xED";
    const Result r = run_on({"-2", "0", "1", "0", "3"}, file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Color image, 3000 pixels wide\n");
    // The sizes are compared first and equality goes through EXPECT_TRUE, so a mismatch does not
    // print two strings of about 6000 bytes.
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);

    // With only the band argument: the default 3000 lines, padded.
    const Result all = run_on({"-3"}, file.substr(0, file.size() - 6));
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err,
              "Color image, 3000 pixels wide\n"
              "satimport: warning: 5 of 3000 lines found, the rest written as zero rows\n");
    std::string band3 = "P5\n3000 3000\n255\n";
    for (int line = 1; line <= 5; ++line) band3 += spot_pixels(line, 3, 3000);
    // The 3000 declared rows minus the 5 found leave 2995 rows of 3000 zero bytes each.
    band3 += std::string(2995u * 3000u, '\0');
    // As above, the strings of about 9 MB are compared without being printed.
    EXPECT_EQ(all.out.size(), band3.size());
    EXPECT_TRUE(all.out == band3);
}

TEST(Satimport, Windows) {
    std::string file = spot_header_record(false);
    for (int line = 1; line <= 60; ++line) file += spot_line_record(line, 1, spot_pixels(line, 1, 400), 400);
    file += spot_line_record(61, 1, std::string(10, 'x'), 10);  // past the window: never reached

    // Lines 1 .. 49 fill the 49 rows declared; line 50 would be one too many.
    std::string expected = "P5\n200 49\n255\n";
    for (int line = 1; line <= 49; ++line) expected += spot_pixels(line, 1, 400).substr(100, 200);
    // Firstcol 100 and Lastcol 300 keep columns 100 to 299, so the 400-byte lines are cut on both
    // sides to 200 columns.
    Result r = run_on({"100", "1", "300", "50"}, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "400 pixels wide\n");
    EXPECT_EQ(r.out, expected);

    // Lastcol beyond the line length is cut to it.
    expected = "P5\n10 2\n255\n" + spot_pixels(3, 1, 400).substr(390) + spot_pixels(4, 1, 400).substr(390);
    r = run_on({"-1", "390", "3", "9999", "5"}, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);

    // A later line with less data than the window gets zeros past its end.
    std::string uneven = spot_line_record(1, 1, "ABCDEFGH", 8) + spot_line_record(2, 1, "abcd", 8);
    r = run_on({"2", "1", "0", "3"}, uneven);
    EXPECT_EQ(r.status, 0);
    // The expected string gets an explicit length of 23 because it holds NUL bytes: 11 header
    // bytes plus two 6-byte rows.
    EXPECT_EQ(r.out, std::string("P5\n6 2\n255\nCDEFGHcd\0\0\0\0", 23));

    // Lines of another band are left out; the file ends before the window is full.
    std::string mixed = spot_line_record(1, 2, "zzzz", 4) + spot_line_record(1, 1, "abcd", 4) +
                        spot_line_record(2, 1, "efgh", 4);
    r = run_on({"1", "1", "0", "5"}, mixed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "4 pixels wide\nsatimport: warning: 2 of 4 lines found, the rest written as zero rows\n");
    EXPECT_EQ(r.out, std::string("P5\n3 4\n255\nbcdfgh\0\0\0\0\0\0", 23));
}

// Each case runs the tool with args and file, and expects status 1 with exactly out on stdout and
// err on stderr.
struct ErrorCase {
    const char* what;
    std::vector<std::string> args;
    std::string file, out, err;
};

TEST(Satimport, Errors) {
    // This is one complete line record with 8 data bytes. Most cases cut it at different points,
    // so that each read step reports its own EOF message.
    const std::string line1 = spot_line_record(1, 1, "abcdefgh", 8);
    const std::string head = spot_header_record(false);
    // The tool refuses line records shorter than 120, a zero length and a negative length before
    // it reads any data. 0xfffffff0 shows the length is read as a signed 32-bit value and printed
    // as -16. The window is checked once the first line gives the line length, but before the P5
    // header, since stdout stays empty. The column ranges in the messages end at Lastcol - 1.
    const ErrorCase cases[] = {
        {"ends in the record header", {}, line1.substr(0, 6), "", "satimport: EOF / read error reading a record\n"},
        {"ends in the image header", {}, head.substr(0, 14), "", "satimport: EOF / read error reading header\n"},
        {"ends in the image header id", {}, head.substr(0, 60), "", "satimport: EOF / read error reading header\n"},
        {"ends in the line header", {}, line1.substr(0, 20), "", "satimport: EOF / read error reading line header\n"},
        {"ends before the line ender", {}, line1.substr(0, 12 + 20 + 8 + 20), "",
         "satimport: EOF / read error reading line ender\n"},
        {"line record shorter than 120", {}, spot_record(0xED, 0xED, std::string(200, 'a'), 119), "",
         "satimport: bad image line record length 119\n"},
        {"header record shorter than what it holds", {}, spot_record(0x3F, 0xC0, std::string(100, 'a'), 67), "",
         "satimport: bad image header record length 67\n"},
        {"record length 0 would seek back for ever", {}, spot_record(0x11, 0x22, "", 0), "",
         "satimport: bad record length 0\n"},
        {"negative record length", {}, spot_record(0x11, 0x22, "", 0xfffffff0), "",
         "satimport: bad record length -16\n"},
        {"window of width 0", {"5", "1", "5", "3"}, line1, "",
         "satimport: window has no columns: Firstcol 5, Lastcol 5 (line length 8)\n"},
        {"Firstcol beyond the line", {"9", "1", "0", "3"}, line1, "",
         "satimport: window has no columns: Firstcol 9, Lastcol 8 (line length 8)\n"},
        {"Lastline before Firstline", {"0", "5", "0", "4"}, line1, "",
         "satimport: window has no lines: Firstline 5, Lastline 4\n"},
        {"negative Firstcol", {"-3", "1", "4", "3"}, line1, "",
         "satimport: window columns -3 to 3 lie outside the 8 bytes of line data\n"},
        {"line length beyond the data", {}, spot_line_record(1, 1, "abcdefgh", 20), "",
         "satimport: window columns 0 to 19 lie outside the 8 bytes of line data\n"},
        {"huge record length, short file", {}, spot_record(0xED, 0xED, line1.substr(12), 0x7fffffff), "",
         "satimport: EOF / read error reading line ender\n"},
    };
    for (const ErrorCase& c : cases) {
        const Result r = run_on(c.args, c.file);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }

    // A fatal error after the header leaves what was written.
    const std::string cut = line1 + spot_line_record(2, 1, "ijklmnop", 8).substr(0, 30);
    const Result r = run_on({}, cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "P5\n8 3000\n255\nabcdefgh");
    EXPECT_EQ(r.err, "8 pixels wide\nsatimport: EOF / read error reading line header\n");
}

// A file that ends after its last whole record ends normally, also when no
// line record came: nothing is written then. A window of no lines declares
// and writes no rows.
TEST(Satimport, NormalEndsWithoutRows) {
    const std::string line1 = spot_line_record(1, 1, "abcdefgh", 8);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file, out, err;
    };
    // A header with other records prints nothing, not even the width line, which appears only once
    // a line record is read. Firstline equal to Lastline is accepted, unlike Lastline before
    // Firstline, and yields a map of 0 rows.
    const Case cases[] = {
        {"empty file", {}, "", "", ""},
        {"only other records", {}, spot_header_record(false) + spot_other_record("x"), "", ""},
        {"window of no lines", {"0", "1", "0", "1"}, line1 + spot_line_record(2, 1, "ijklmnop", 8), "P5\n8 0\n255\n",
         "8 pixels wide\n"},
    };
    for (const Case& c : cases) {
        const Result r = run_on(c.args, c.file);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Satimport, CommandLine) {
    // The file holds two 4-byte lines and no header record. The cases vary only the arguments
    // placed before the file name.
    const std::string file = spot_line_record(1, 1, "abcd", 4) + spot_line_record(2, 1, "efgh", 4);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the file name follows
        std::string out_start;
        int status;
    };
    // Zero, one, four or five arguments before the file are accepted, and any other count prints
    // the usage. A lone 2 is taken as a band that no line has, so 14 header bytes are followed by
    // zero rows. Non-numbers read as 0: x 1x y 2 gives Firstcol 0, Firstline 1, Lastcol the line
    // length and Lastline 2, which is the single row abcd.
    const Case cases[] = {
        {"file only", {}, "P5\n4 3000\n255\nabcdefgh", 0},
        {"band", {"-1"}, "P5\n4 3000\n255\nabcdefgh", 0},
        {"band that matches no line", {"2"}, std::string("P5\n4 3000\n255\n\0\0", 16), 0},
        {"window", {"1", "1", "3", "3"}, "P5\n2 2\n255\nbcfg", 0},
        {"band and window", {"-1", "1", "2", "3", "3"}, "P5\n2 1\n255\nfg", 0},
        {"not numbers count as 0", {"x", "1x", "y", "2"}, "P5\n4 1\n255\nabcd", 0},
        {"two arguments before the file", {"-1", "0"}, "", 1},
        {"three arguments before the file", {"-1", "0", "1"}, "", 1},
        {"six arguments before the file", {"-1", "0", "1", "0", "3", "9"}, "", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_on(c.args, file);
        EXPECT_EQ(r.status, c.status) << c.what << r.err;
        // Only the start of stdout is compared, because the default window writes 3000 rows.
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(r.out, "") << c.what;
            EXPECT_EQ(r.err, usage) << c.what;
        }
    }
    // With no arguments at all there is not even a file name, and the tool prints the usage.
    Result r = run_tool("satimport", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
    // A file that cannot be opened is reported with the fopen error text, and stdout stays empty.
    r = run_tool("satimport", {"/nonexistent/scene.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fopen: No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

TEST(Satimport, EveryPrefixEndsCleanly) {
    const std::string file = spot_other_record("vol") + spot_header_record(true) + spot_line_record(1, 1, "abcdef", 6) +
                             spot_line_record(1, 2, "ghijkl", 6) + spot_line_record(2, 1, "mnopqr", 6);
    // Every prefix length from 0 through the whole file is run with the window 0 1 0 3, which asks
    // for two rows of the 6-byte lines.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const Result r = run_on({"0", "1", "0", "3"}, file.substr(0, n));
        EXPECT_FALSE(r.signaled) << "prefix " << n;
        EXPECT_FALSE(sanitizer_report(r.err)) << "prefix " << n;
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "prefix " << n;
        // Either no line record was reached, or the whole declared map came.
        if (r.status == 0) {
            EXPECT_TRUE(r.out.empty() || r.out.size() == 11u + 2 * 6) << "prefix " << n;
        }
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
        std::string bad = file;
        // XOR with 0x80 flips only the top bit of one byte per run, which turns small lengths and
        // counts into large or negative ones. Only how the run ends is checked, not its output.
        bad[i] = static_cast<char>(bad[i] ^ 0x80);
        const Result r = run_on({"0", "1", "0", "3"}, bad);
        EXPECT_FALSE(r.signaled) << "byte " << i;
        EXPECT_FALSE(sanitizer_report(r.err)) << "byte " << i;
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << i;
    }
}

}  // namespace
