/*
 * Checks the irisimport tool against SGI files assembled field by field. Sgi holds every header
 * field, with defaults for a valid 1x1 8-bit gray image, and writes the 512-byte header followed
 * by verbatim samples or by run-length rows with their start and length tables. gray, color,
 * rle_gray and with derive variants of it. run_cases writes each file to a fresh temporary
 * directory, passes its path as the last argument, and compares the status, both output streams
 * and whether a signal occurred. The tests cover sample order and range mapping, the order of
 * header checks, options, RLE decoding and table layouts, cut and mutated files, and files written
 * by the convert program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // Either marker anywhere in standard error counts as a report.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// Appends the low 16 bits of v, high byte first.
void be16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xff);
    s += static_cast<char>(v & 0xff);
}
// Writes the high half first.
void be32(std::string& s, std::uint32_t v) {
    be16(s, v >> 16);
    be16(s, v & 0xffff);
}

// An SGI file assembled from named fields.
struct Sgi {
    // The defaults make a valid file, and each test changes only the fields needed to reach one
    // branch.
    unsigned magic = 474;
    // Storage 0 is verbatim and 1 is RLE. Both fields are written as single bytes, so a bpc of
    // 0xff arrives as the byte the precision case expects to be reported as -1.
    int storage = 0, bpc = 1;
    unsigned dimension = 2, xsize = 1, ysize = 1, zsize = 1;
    // Both are signed and are written as their 32-bit two's-complement pattern, so negative values
    // and INT32_MIN reach the file as given.
    std::int32_t pixmin = 0, pixmax = 255;
    std::string name = "test";
    std::int32_t colormap = 0;

    // Same layout as the one irisexport must write: magic at 0, storage 2, bpc 3, dimension 4,
    // sizes at 6 to 11, pixmin 12, pixmax 16, four zero bytes, name at 24..103, colormap 104, and
    // zero padding up to 512.
    std::string header() const {
        std::string s;
        be16(s, magic);
        s += static_cast<char>(storage);
        s += static_cast<char>(bpc);
        be16(s, dimension);
        be16(s, xsize);
        be16(s, ysize);
        be16(s, zsize);
        be32(s, static_cast<std::uint32_t>(pixmin));
        be32(s, static_cast<std::uint32_t>(pixmax));
        s.append(4, '\0');
        std::string n = name;
        // A name of 80 or more bytes leaves no zero byte at the end of the field; the reader
        // prints only 79 of them, as one Options case checks.
        n.resize(80, '\0');
        s += n;
        be32(s, static_cast<std::uint32_t>(colormap));
        s.append(404, '\0');
        return s;
    }

    // Verbatim: values channel after channel, stored row 0 first.
    std::string verbatim(const std::vector<int>& values) const {
        std::string s = header();
        for (int v : values) {
            // Any bpc other than 1 writes 2 bytes per value, including invalid values such as 3 or
            // 0xff.
            if (bpc == 1) s += static_cast<char>(v);
            else be16(s, static_cast<unsigned>(v));
        }
        return s;
    }

    // RLE: one encoded row (elements) per table entry, laid out after the
    // tables in table order.
    std::string rle(const std::vector<std::vector<int>>& rows) const {
        std::string s = header();
        // Data begins after both tables, 4 bytes per start plus 4 per length; with 3 rows it
        // begins at 536.
        std::uint32_t at = static_cast<std::uint32_t>(512 + 8 * rows.size());
        std::string data;
        std::vector<std::uint32_t> lengths;
        for (const auto& r : rows) {
            // Starts go straight into the header string as the rows are encoded, while lengths
            // wait in a vector because their table comes after all the starts.
            be32(s, at);
            std::string e;
            for (int v : r) {
                if (bpc == 1) e += static_cast<char>(v);
                else be16(e, static_cast<unsigned>(v));
            }
            // Lengths count bytes, so a row of 3 two-byte elements has length 6.
            lengths.push_back(static_cast<std::uint32_t>(e.size()));
            at += static_cast<std::uint32_t>(e.size());
            data += e;
        }
        for (std::uint32_t l : lengths) be32(s, l);
        // rle does not look at zsize: callers list the rows channel by channel, each channel's
        // rows bottom first, in the order the tables use.
        return s + data;
    }
};

Sgi gray(unsigned x, unsigned y, int bpc = 1) {
    Sgi s;
    s.xsize = x;
    s.ysize = y;
    s.bpc = bpc;
    // pixmax spans the whole sample width: 255 for 1 byte, 65535 for 2.
    s.pixmax = bpc == 1 ? 255 : 65535;
    return s;
}

Sgi color(unsigned x, unsigned y, int bpc = 1) {
    Sgi s = gray(x, y, bpc);
    // A color image has dimension 3 and three channels.
    s.dimension = 3;
    s.zsize = 3;
    return s;
}

template <class F>
Sgi with(Sgi s, F change) {
    change(s);
    return s;
}

const std::string usage = "usage: irisimport [-verbose] [sgifile]\n";
const std::string pgm_msg = "irisimport: writing PGM image\n";
const std::string ppm_msg = "irisimport: writing PPM image\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string file;  // given as a named file (RLE needs to seek)
    std::string out, err;
    int status;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A fresh TempDir for each case keeps one case's file from reaching the next. The path
        // goes after any options.
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.push_back(dir.write("in.sgi", c.file));
        const Result r = run_tool("irisimport", args);
        // A crash would also give a nonzero status, so the absence of a signal is checked on its
        // own.
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Verbatim files store the rows of each channel bottom first. In the 2x2 color case, channel 0 is
// stored as {1,2} then {3,4}, so the top output row is (3,13,23),(4,14,24). With four channels,
// the fourth channel's 7 and 8 are skipped. Dimension 1 reads xsize values per channel and ignores
// ysize, so {1..6} with three channels gives (1,3,5),(2,4,6).
TEST(Irisimport, Verbatim) {
    // Samples are shifted by pixmin and clamped to maxval = pixmax - pixmin. With pixmin 10 and
    // pixmax 265, the value 11 becomes 1, 5 becomes 0, and 266 becomes 255. With pixmin -5, 0
    // becomes 5. When pixmax is not above pixmin, maxval falls back to the width's full range, 255
    // or 65535. The last case gives 4 values where zsize 5 needs 5.
    run_cases({
        {"gray rows come out top first", {}, gray(3, 2).verbatim({1, 2, 3, 4, 5, 6}),
         pgm(3, 2, 255, {4, 5, 6, 1, 2, 3}), pgm_msg, 0},
        {"two-byte values are big-endian", {}, gray(2, 1, 2).verbatim({0x1234, 0xfffe}),
         pgm(2, 1, 65535, {0x1234, 0xfffe}), pgm_msg, 0},
        {"color: channels 0, 1, 2 of one stored row", {},
         color(2, 2).verbatim({1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}),
         ppm(2, 2, 255, {3, 13, 23, 4, 14, 24, 1, 11, 21, 2, 12, 22}), ppm_msg, 0},
        {"dimension 3 with one channel is gray", {}, with(gray(2, 1), [](Sgi& s) { s.dimension = 3; }).verbatim({7, 8}),
         pgm(2, 1, 255, {7, 8}), pgm_msg, 0},
        {"dimension 2 reads one channel whatever zsize says", {},
         with(gray(2, 1), [](Sgi& s) { s.zsize = 3; }).verbatim({7, 8}), pgm(2, 1, 255, {7, 8}), pgm_msg, 0},
        {"dimension 1 is a single row whatever ysize says", {},
         with(gray(3, 1), [](Sgi& s) { s.dimension = 1; s.ysize = 9; }).verbatim({1, 2, 3}),
         pgm(3, 1, 255, {1, 2, 3}), pgm_msg, 0},
        {"dimension 1 with three channels is one color row", {},
         with(gray(2, 1), [](Sgi& s) { s.dimension = 1; s.ysize = 4; s.zsize = 3; }).verbatim({1, 2, 3, 4, 5, 6}),
         ppm(2, 1, 255, {1, 3, 5, 2, 4, 6}), ppm_msg, 0},
        {"four channels: the first three are used", {},
         with(color(1, 2), [](Sgi& s) { s.zsize = 4; }).verbatim({1, 2, 3, 4, 5, 6, 7, 8}),
         ppm(1, 2, 255, {2, 4, 6, 1, 3, 5}), "irisimport: 4-channel image, using only first 3 channels\n" + ppm_msg, 0},
        {"zsize 0 in dimension 3 is taken as 3", {},
         with(color(1, 1), [](Sgi& s) { s.zsize = 0; }).verbatim({1, 2, 3}), ppm(1, 1, 255, {1, 2, 3}),
         "irisimport: 0-channel image, using only first 3 channels\n" + ppm_msg, 0},
        {"pixmin is subtracted; maxval is pixmax - pixmin", {},
         with(gray(3, 1), [](Sgi& s) { s.pixmin = 10; s.pixmax = 265; }).verbatim({10, 11, 200}),
         pgm(3, 1, 255, {0, 1, 190}), pgm_msg, 0},
        {"below pixmin is 0, above pixmax is maxval", {},
         with(gray(4, 1, 2), [](Sgi& s) { s.pixmin = 10; s.pixmax = 265; }).verbatim({5, 265, 266, 60000}),
         pgm(4, 1, 255, {0, 255, 255, 255}), pgm_msg, 0},
        {"negative pixmin", {}, with(gray(2, 1), [](Sgi& s) { s.pixmin = -5; s.pixmax = 250; }).verbatim({0, 250}),
         pgm(2, 1, 255, {5, 255}), pgm_msg, 0},
        {"no range, 1 byte: maxval 255", {}, with(gray(2, 1), [](Sgi& s) { s.pixmin = 7; s.pixmax = 7; }).verbatim({0, 255}),
         pgm(2, 1, 255, {0, 255}), pgm_msg, 0},
        {"negative range, 2 bytes: maxval 65535", {},
         with(gray(2, 1, 2), [](Sgi& s) { s.pixmin = 100; s.pixmax = 3; }).verbatim({0, 65535}),
         pgm(2, 1, 65535, {0, 65535}), pgm_msg, 0},
        {"range of exactly 65535", {}, with(gray(1, 1, 2), [](Sgi& s) { s.pixmin = -1; s.pixmax = 65534; }).verbatim({65534}),
         pgm(1, 1, 65535, {65535}), pgm_msg, 0},
        {"empty picture", {}, gray(0, 0).verbatim({}), pgm(0, 0, 255, {}), pgm_msg, 0},
        {"channels beyond the third of a dimension-1 file are read too", {},
         with(gray(1, 1), [](Sgi& s) { s.dimension = 1; s.zsize = 5; }).verbatim({1, 2, 3, 4}), "",
         "irisimport: premature EOF\n", 1},
    });
}

// Most cases break two header fields, where the second would trip a later check. The message
// expected shows the order of the checks: magic before compression, compression before precision,
// and precision before colormap.
TEST(Irisimport, HeaderChecksInOrder) {
    // Ranges above 65535 fail, including INT32_MAX - INT32_MIN, which overflows 32 bits. A header
    // cut anywhere, even one byte short of 512, gives premature EOF, and a short verbatim body
    // gives empty output.
    run_cases({
        {"bad magic", {}, with(gray(1, 1), [](Sgi& s) { s.magic = 0xda01; s.storage = 9; }).verbatim({1}), "",
         "irisimport: bad magic number - not an SGI image\n", 1},
        {"compression", {}, with(gray(1, 1), [](Sgi& s) { s.storage = 2; s.bpc = 3; }).verbatim({1}), "",
         "irisimport: unknown compression type\n", 1},
        {"precision as a signed byte", {}, with(gray(1, 1), [](Sgi& s) { s.bpc = 0xff; s.colormap = 1; }).verbatim({1}), "",
         "irisimport: illegal precision value -1 (only 1-2 allowed)\n", 1},
        {"precision 0", {}, with(gray(1, 1), [](Sgi& s) { s.bpc = 0; }).header(), "",
         "irisimport: illegal precision value 0 (only 1-2 allowed)\n", 1},
        {"colormap", {}, with(gray(1, 1), [](Sgi& s) { s.colormap = 3; s.dimension = 7; }).verbatim({1}), "",
         "irisimport: unsupported non-normal pixel data\n", 1},
        {"two channels", {}, with(color(1, 1), [](Sgi& s) { s.zsize = 2; }).verbatim({1, 2}), "",
         "irisimport: don't know how to interpret 2-channel image\n", 1},
        {"dimension 4", {}, with(gray(1, 1), [](Sgi& s) { s.dimension = 4; }).verbatim({1}), "",
         "irisimport: illegal dimension value 4 (only 1-3 allowed)\n", 1},
        {"dimension 0", {}, with(gray(1, 1), [](Sgi& s) { s.dimension = 0; }).verbatim({1}), "",
         "irisimport: illegal dimension value 0 (only 1-3 allowed)\n", 1},
        {"dimension 1 with no channel", {}, with(gray(1, 1), [](Sgi& s) { s.dimension = 1; s.zsize = 0; }).verbatim({1}), "",
         "irisimport: 0-channel image, nothing to read\n", 1},
        {"dimension 1 with two channels", {}, with(gray(1, 1), [](Sgi& s) { s.dimension = 1; s.zsize = 2; }).verbatim({1, 2}),
         "", "irisimport: don't know how to interpret 2-channel image\n", 1},
        {"range above 65535", {}, with(gray(1, 1), [](Sgi& s) { s.pixmin = -1; s.pixmax = 65535; }).verbatim({1}), "",
         "irisimport: pixel values too large - try reconfiguring with PGM_BIGGRAYS\n    or without PPM_PACKCOLORS\n", 1},
        {"range that overflows 32 bits", {},
         with(gray(1, 1), [](Sgi& s) { s.pixmin = INT32_MIN; s.pixmax = INT32_MAX; }).verbatim({1}), "",
         "irisimport: pixel values too large - try reconfiguring with PGM_BIGGRAYS\n    or without PPM_PACKCOLORS\n", 1},
        {"empty file", {}, "", "", "irisimport: premature EOF\n", 1},
        {"header cut in the reserved area", {}, gray(1, 1).header().substr(0, 300), "", "irisimport: premature EOF\n", 1},
        {"header cut in the last reserved byte", {}, gray(1, 1).header().substr(0, 511), "", "irisimport: premature EOF\n", 1},
        {"verbatim data cut short: nothing written", {}, gray(3, 2).verbatim({1, 2, 3, 4, 5}), "",
         "irisimport: premature EOF\n", 1},
    });
}

TEST(Irisimport, Options) {
    // Verbose mode prints the raster size, the compression and the name in quotes before the usual
    // message.
    const Sgi s = with(color(2, 1), [](Sgi& x) { x.name = "a picture"; });
    const std::string file = s.verbatim({1, 2, 3, 4, 5, 6});
    const std::string out = ppm(2, 1, 255, {1, 3, 5, 2, 4, 6});
    const std::string verbose = "irisimport: raster size 2x1, 3 channels\nirisimport: compression: 0 = none\n"
                                "irisimport: Image name: \"a picture\"\n" + ppm_msg;
    run_cases({
        {"-verbose", {"-verbose"}, file, out, verbose, 0},
        {"-v is -verbose", {"-v"}, file, out, verbose, 0},
        {"-nov turns it off again", {"-v", "-nov"}, file, out, ppm_msg, 0},
        {"-noverbose in full", {"-v", "-noverbose"}, file, out, ppm_msg, 0},
        {"-no is too short", {"-no"}, file, "", usage, 1},
        {"unknown option", {"-x"}, file, "", usage, 1},
        {"the name stops at the 80th byte", {"-v"},
         with(gray(1, 1), [](Sgi& x) { x.name = std::string(80, 'n'); }).verbatim({9}), pgm(1, 1, 255, {9}),
         "irisimport: raster size 1x1, 1 channels\nirisimport: compression: 0 = none\nirisimport: Image name: \"" +
             std::string(79, 'n') + "\"\n" + pgm_msg,
         0},
        {"RLE in the compression message", {"-v"},
         with(gray(1, 1), [](Sgi& x) { x.storage = 1; }).rle({{1, 9, 0}}), pgm(1, 1, 255, {9}),
         "irisimport: raster size 1x1, 1 channels\nirisimport: compression: 1 = RLE\nirisimport: Image name: \"test\"\n" +
             pgm_msg,
         0},
    });

    // Standard input, and a surplus argument.
    Result r = run_tool("irisimport", {}, file);
    // With no file argument, or with a lone dash, the tool reads standard input, which works here
    // because a verbatim file needs no seeking.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, out);
    r = run_tool("irisimport", {"-"}, file);
    EXPECT_EQ(r.out, out);
    // A second file argument is a usage error, and nothing is written to standard output.
    r = run_tool("irisimport", {"-", "extra"}, file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(r.out, "");
}

Sgi rle_gray(unsigned x, unsigned y, int bpc = 1) {
    // Storage 1 selects RLE.
    return with(gray(x, y, bpc), [](Sgi& s) { s.storage = 1; });
}

TEST(Irisimport, RunLength) {
    // A 3x1 color RLE image, whose three table entries are channels 0, 1 and 2 of its single row.
    const Sgi c = with(color(3, 1), [](Sgi& s) { s.storage = 1; });
    // In the color case, channel 2's row {0x81,3,2,4,0} is a literal 3 followed by two 4s, giving
    // pixels (1,2,3),(1,2,4),(1,2,4). With 2-byte elements only the low byte of a control counts:
    // 0xff02 repeats 0x1234 twice, 0x8081 is a literal of one value, and 0x0100 ends the row. With
    // pixmin 100 and pixmax 200, 150 becomes 50 and 50 becomes 0. A run that needs more room than
    // the row has left, a short literal run, or a missing 0 fails the whole file before any
    // output. For rows with 2 rows, the tables take 16 bytes, so a cut at 520 keeps only the
    // starts.
    run_cases({
        {"replicate and literal runs", {}, rle_gray(5, 1).rle({{2, 7, 0x83, 1, 2, 3, 0}}),
         pgm(5, 1, 255, {7, 7, 1, 2, 3}), pgm_msg, 0},
        {"rows bottom first", {}, rle_gray(2, 2).rle({{2, 1, 0}, {2, 9, 0}}), pgm(2, 2, 255, {9, 9, 1, 1}), pgm_msg, 0},
        {"color channels from the tables", {}, c.rle({{3, 1, 0}, {3, 2, 0}, {0x81, 3, 2, 4, 0}}),
         ppm(3, 1, 255, {1, 2, 3, 1, 2, 4, 1, 2, 4}), ppm_msg, 0},
        {"two-byte elements: the control counts by its low byte", {},
         rle_gray(3, 1, 2).rle({{0xff02, 0x1234, 0x8081, 0xabcd, 0x0100}}), pgm(3, 1, 65535, {0x1234, 0x1234, 0xabcd}),
         pgm_msg, 0},
        {"runs ending early leave zeros", {}, rle_gray(4, 1).rle({{1, 5, 0}}), pgm(4, 1, 255, {5, 0, 0, 0}), pgm_msg, 0},
        {"elements after the 0 count are ignored", {}, rle_gray(1, 1).rle({{1, 5, 0, 0x85, 1}}), pgm(1, 1, 255, {5}),
         pgm_msg, 0},
        {"a row longer than 2 x xsize + 2 elements", {}, rle_gray(1, 1).rle({{1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
         pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"pixmin applies to RLE rows", {},
         with(rle_gray(2, 1), [](Sgi& s) { s.pixmin = 100; s.pixmax = 200; }).rle({{0x82, 150, 50, 0}}),
         pgm(2, 1, 100, {50, 0}), pgm_msg, 0},
        {"run past the row's end", {}, rle_gray(2, 1).rle({{3, 5, 0}}), "",
         "irisimport: RLE error: too much input data (space left 2, need 3)\n", 1},
        {"second run past the end", {}, rle_gray(3, 1).rle({{2, 5, 0x82, 1, 2, 0}}), "",
         "irisimport: RLE error: too much input data (space left 1, need 2)\n", 1},
        {"short literal run", {}, rle_gray(4, 1).rle({{0x84, 1, 2}}), "",
         "irisimport: RLE error: not enough data for literal run (data left 2, need 4)\n", 1},
        {"replicate run without its value", {}, rle_gray(4, 1).rle({{2}}), "",
         "irisimport: RLE error: not enough data for replicate run\n", 1},
        {"no terminating 0", {}, rle_gray(2, 1).rle({{2, 5}}), "", "irisimport: RLE error: no terminating 0-byte\n", 1},
        {"empty encoded row", {}, rle_gray(2, 1).rle({{}}), "", "irisimport: RLE error: no terminating 0-byte\n", 1},
        {"a bad row anywhere fails before any output", {}, rle_gray(1, 3).rle({{1, 1, 0}, {1, 2, 0}, {2, 3, 0}}), "",
         "irisimport: RLE error: too much input data (space left 1, need 2)\n", 1},
        {"zsize 0 in dimension 3: tables of three channels", {},
         with(c, [](Sgi& s) { s.zsize = 0; }).rle({{3, 1, 0}, {3, 2, 0}, {3, 3, 0}}), ppm(3, 1, 255, {1, 2, 3, 1, 2, 3, 1, 2, 3}),
         "irisimport: 0-channel image, using only first 3 channels\n" + ppm_msg, 0},
        {"tables cut short", {}, rle_gray(1, 2).rle({{1, 1, 0}, {1, 2, 0}}).substr(0, 520), "",
         "irisimport: premature EOF\n", 1},
    });
}

TEST(Irisimport, RunLengthLayouts) {
    // Odd length with 2-byte elements: the last byte is dropped, so the row
    // ends at the 0 element before it.
    {
        // With a single table entry the length field begins at 516, and byte 519 is its lowest
        // byte.
        std::string f = rle_gray(2, 1, 2).rle({{2, 0x0102, 0, 0x85}});
        f[512 + 4 + 3] = 7;  // length 8 -> 7: three elements and a byte
        TempDir dir;
        const Result r = run_tool("irisimport", {dir.write("odd.sgi", f)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, pgm(2, 1, 65535, {0x0102, 0x0102}));
    }
    {
        // Length 5: one element and a half; the half goes, leaving no 0.
        std::string f = rle_gray(2, 1, 2).rle({{2, 0x0102, 0}});
        f[512 + 4 + 3] = 5;
        TempDir dir;
        const Result r = run_tool("irisimport", {dir.write("odd.sgi", f)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "irisimport: RLE error: no terminating 0-byte\n");
    }
    {
        // Four stored channels: the tables span all four (16 entries for 2
        // rows), and rows may lie anywhere, shared or out of order.
        Sgi s = with(color(2, 2), [](Sgi& x) { x.storage = 1; x.zsize = 4; });
        std::string f = s.header();
        // Four channels × 2 rows give 8 entries per table, so the data begins at 512 + 32 + 32 =
        // 576.
        const std::uint32_t base = 512 + 8 * 8;
        // Encoded rows: A = {2,10,0} at base, B = {0x82,1,2,0} at base + 3.
        const std::uint32_t a = base, b = base + 3;
        // Entries go channel by channel, row 0 first: channel 0 is B then A, channel 1 is A then
        // B, and channels 2 and 3 are A for both rows. Channel 3 needs its entries even though it
        // is never shown.
        for (std::uint32_t start : {b, a, a, b, a, a, a, a}) be32(f, start);
        for (std::uint32_t len : {4u, 3u, 3u, 4u, 3u, 3u, 3u, 3u}) be32(f, len);
        // 3 bytes of A followed by 4 of B, matching the starts base and base + 3 and the lengths 3
        // and 4.
        f += std::string("\x02\x0a\x00", 3) + std::string("\x82\x01\x02\x00", 4);
        TempDir dir;
        const Result r = run_tool("irisimport", {dir.write("four.sgi", f)});
        EXPECT_EQ(r.status, 0) << r.err;
        // Stored row 1 (the top) is A, B, A; row 0 is B, A, A.
        EXPECT_EQ(r.out, ppm(2, 2, 255, {10, 1, 10, 10, 2, 10, 1, 10, 10, 2, 10, 10}));
        EXPECT_EQ(r.err, "irisimport: 4-channel image, using only first 3 channels\n" + ppm_msg);
    }
    {
        // Offsets and lengths beyond the file end with premature EOF.
        std::string f = rle_gray(1, 1).rle({{1, 1, 0}});
        std::string far = f;
        far[512] = '\x7f';  // start 0x7f000208
        std::string longer = f;
        longer[512 + 4] = '\x40';  // length 0x40000003: 1 GiB claimed
        TempDir dir;
        // Both files must end with premature EOF and empty output.
        for (const std::string& bad : {far, longer}) {
            const Result r = run_tool("irisimport", {dir.write("bad.sgi", bad)});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "irisimport: premature EOF\n");
            EXPECT_EQ(r.out, "");
        }
    }
    {
        // A pipe cannot seek: the first row fails.
        const Result r = run_tool("irisimport", {}, rle_gray(1, 1).rle({{1, 1, 0}}));
        EXPECT_EQ(r.status, 1);
        // 520 is the only row's start: 512 plus one start entry and one length entry.
        EXPECT_EQ(r.err, "irisimport: seek error for offset 520\n");
        EXPECT_EQ(r.out, "");
    }
}

// Every prefix of a valid file, and files with bytes changed, end with
// status 0 or 1 and never a signal.
TEST(Irisimport, TruncatedAndCorruptedInput) {
    // 9 encoded rows, 3 channels × 3 rows. Each decodes to k, k+1 and then three 7s, which fills
    // exactly the 5 columns.
    const Sgi c = with(color(5, 3), [](Sgi& s) { s.storage = 1; });
    std::vector<std::vector<int>> rows;
    for (int k = 0; k < 9; ++k) rows.push_back({0x82, k, k + 1, 3, 7, 0});
    const std::string rle = c.rle(rows);
    // 3 × 2 pixels × 3 channels of 2-byte values make 36 bytes after the header.
    const std::string verbatim = color(3, 2, 2).verbatim(std::vector<int>(18, 0x1234));
    TempDir dir;
    for (const std::string* f : {&rle, &verbatim}) {
        // Every proper prefix, from the empty file to one byte short, must fail with premature EOF
        // and write nothing.
        for (std::size_t n = 0; n < f->size(); ++n) {
            const Result r = run_tool("irisimport", {dir.write("cut.sgi", f->substr(0, n))});
            EXPECT_FALSE(r.signaled) << n;
            EXPECT_EQ(r.status, 1) << n;
            EXPECT_EQ(r.out, "") << n;
            EXPECT_EQ(r.err, "irisimport: premature EOF\n") << n;
        }
    }
    // Byte changes in the header, tables and rows.
    std::uint32_t seed = 2463534242u;
    // xorshift32 with a fixed seed, so the same 300 mutated files are tried on every run.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int i = 0; i < 300; ++i) {
        std::string f = rle;
        for (int k = 0; k < 3; ++k) {
            // Odd iterations change only bytes after the header, in the tables and rows; even
            // iterations may change any byte, header included.
            const std::size_t at = i % 2 ? 512 + next() % (f.size() - 512) : next() % f.size();
            f[at] = static_cast<char>(next());
        }
        const Result r = run_tool("irisimport", {dir.write("bad.sgi", f)});
        EXPECT_FALSE(r.signaled) << i;
        // A mutated file may be accepted or rejected; the test fails only on a signal, another
        // status, or a sanitizer report.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << i;
        EXPECT_FALSE(sanitizer_report(r.err)) << i << ": " << r.err;
        if (r.status == 1) {
            // A rejected file must leave standard output empty.
            EXPECT_EQ(r.out, "") << i;
        }
    }
}

// Files written by ImageMagick read back as the picture it was given.
TEST(Irisimport, ReadsImageMagickFiles) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    struct Peer {
        const char* what;
        std::string map;
        std::string compress;
    };
    std::vector<int> c8, c16, g8;
    for (int i = 0; i < 7 * 5 * 3; ++i) c8.push_back(i % 9 < 4 ? 200 : (i * 37) % 256);
    for (int i = 0; i < 7 * 5 * 3; ++i) c16.push_back((i * 4099 + 3) % 65536);
    for (int i = 0; i < 7 * 5; ++i) g8.push_back(i < 12 ? 9 : i * 7);
    const Peer peers[] = {
        {"RLE 8-bit color", ppm(7, 5, 255, c8), "RLE"},
        {"verbatim 8-bit color", ppm(7, 5, 255, c8), "None"},
        {"RLE 16-bit color (written verbatim by the peer)", ppm(7, 5, 65535, c16), "RLE"},
        {"verbatim 16-bit color", ppm(7, 5, 65535, c16), "None"},
        {"RLE 8-bit gray", pgm(7, 5, 255, g8), "RLE"},
        {"verbatim 8-bit gray", pgm(7, 5, 255, g8), "None"},
    };
    for (const Peer& p : peers) {
        const std::string in = dir.write("in.pnm", p.map);
        const std::string sgi = dir.file("peer.sgi");
        // -compress RLE or None selects the storage of the SGI file that convert writes.
        const Result w = run_program("convert", {in, "-compress", p.compress, "sgi:" + sgi});
        ASSERT_EQ(w.status, 0) << p.what << w.err;
        const Result r = run_tool("irisimport", {sgi});
        ASSERT_EQ(r.status, 0) << p.what << r.err;
        const Map got = parse_map(r.out);
        const Map want = parse_map(p.map);
        EXPECT_EQ(got.cols, want.cols) << p.what;
        EXPECT_EQ(got.rows, want.rows) << p.what;
        // The maxval read from the peer's file must equal the input's, 255 or 65535.
        EXPECT_EQ(got.maxval, want.maxval) << p.what;
        EXPECT_EQ(got.samples, want.samples) << p.what;
        // Only whether each map is a color map is compared, not the exact kind character.
        EXPECT_EQ(got.kind == '6', want.kind == '6') << p.what;
    }
}

}  // namespace
