/*
 * Checks the irisexport tool against SGI output built byte for byte here. be16 and be32 write
 * big-endian fields, header builds the expected 512-byte header, and one_row_rle wraps one encoded
 * row in its one-entry start and length tables. Each test feeds a PNM map through run_tool and
 * compares the exit status, standard output and standard error. The tests cover the run-length
 * encoder's choice of runs, header fields and options, table offsets across several channels, and
 * round trips through irisimport and, when it is installed, through the external convert program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Appends the low 16 bits of v, most significant byte first, and drops any higher bits; 0x1234
// gives the bytes 0x12 then 0x34.
void be16(std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xff);
    s += static_cast<char>(v & 0xff);
}
// Writes the high half first, so 520 becomes the bytes 00 00 02 08.
void be32(std::string& s, std::uint32_t v) {
    be16(s, v >> 16);
    be16(s, v & 0xffff);
}
// at() throws std::out_of_range when fewer than two bytes remain, so an output that is too short
// fails the test instead of being read past its end.
unsigned get16(const std::string& s, std::size_t at) {
    return (static_cast<unsigned char>(s.at(at)) << 8) | static_cast<unsigned char>(s.at(at + 1));
}
// get16 returns unsigned, so shifting its result left by 16 keeps the full 32-bit value unsigned.
std::uint32_t get32(const std::string& s, std::size_t at) { return (get16(s, at) << 16) | get16(s, at + 2); }

// The 512-byte header the writer must give.
std::string header(int storage, int bpc, int dimension, int x, int y, int z, int pixmax,
                   const std::string& name = "no name") {
    // The layout is magic at 0, storage 2, bpc 3, dimension 4, the x, y and z sizes at 6, 8 and
    // 10, the minimum at 12, pixmax at 16, four zero bytes, the name at 24..103, colormap at 104,
    // then padding.
    std::string s;
    be16(s, 474);
    s += static_cast<char>(storage);
    s += static_cast<char>(bpc);
    be16(s, static_cast<unsigned>(dimension));
    be16(s, static_cast<unsigned>(x));
    be16(s, static_cast<unsigned>(y));
    be16(s, static_cast<unsigned>(z));
    // Every expected header carries 0 in the minimum field.
    be32(s, 0);
    be32(s, static_cast<std::uint32_t>(pixmax));
    s.append(4, '\0');
    std::string n = name;
    // The name is cut, or padded with zero bytes, to exactly 80 bytes; the -i case passes a
    // 79-byte name so that one zero byte still follows it.
    n.resize(80, '\0');
    s += n;
    be32(s, 0);
    // 404 zero bytes take the header from 108 bytes to 512.
    s.append(404, '\0');
    return s;
}

// RLE file of one channel and one row: the header, the two one-entry tables
// and the encoded row.
std::string one_row_rle(const std::vector<int>& elements, int bpc, int x, int pixmax) {
    // Elements take one byte or two big-endian bytes according to bpc, so with bpc 2 the control
    // element 129 becomes 00 81.
    std::string row;
    for (int e : elements) {
        if (bpc == 1) row += static_cast<char>(e);
        else be16(row, static_cast<unsigned>(e));
    }
    // Storage 1 is RLE, with dimension 2, a single row and a single channel.
    std::string s = header(1, bpc, 2, x, 1, 1, pixmax);
    // The row starts after the header and both tables, at 512 + 4 + 4 = 520, and its length entry
    // counts bytes, not elements.
    be32(s, 520);
    be32(s, static_cast<std::uint32_t>(row.size()));
    return s + row;
}

std::vector<int> repeat(int n, int v) { return std::vector<int>(static_cast<std::size_t>(n), v); }
std::vector<int> counting(int from, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i);
    return v;
}
// a is taken by value, so the result is a copy of it with b appended.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Irisexport, RunEncoding) {
    // Each case pairs a row of input values with the elements expected for it. A count with 128
    // added starts a literal run of that many values, a plain count repeats the value that follows
    // it, and a 0 ends the row.
    struct Enc {
        const char* what;
        std::vector<int> values;
        std::vector<int> elements;
    };
    // At the start of a run, two equal values already begin a replicate run ({5,5,1}). A literal
    // run takes in pairs ({1,2,2,3} and {1,2,1,2,2}) and stops only before three equal values
    // ({1,2,2,2} gives 129,1 then 3,2). Either kind holds at most 127 values: 200 equal values
    // split into 127 + 73, and 130 counting values give 255 (that is 128 + 127) and then 131 (128
    // + 3).
    const Enc encs[] = {
        {"three equal values", {5, 5, 5}, {3, 5, 0}},
        {"all different", {1, 2, 3}, {131, 1, 2, 3, 0}},
        {"two equal inside a literal run", {1, 2, 2, 3}, {132, 1, 2, 2, 3, 0}},
        {"200 equal values", repeat(200, 9), {127, 9, 73, 9, 0}},
        {"a literal run stops before three equal", {1, 2, 2, 2}, {129, 1, 3, 2, 0}},
        {"two equal start a replicate run", {5, 5, 1}, {2, 5, 129, 1, 0}},
        {"a lone value", {7}, {129, 7, 0}},
        {"two equal at the end stay literal", {1, 2, 1, 2, 2}, {133, 1, 2, 1, 2, 2, 0}},
        {"127 literal values at most", counting(0, 130), join(join({255}, counting(0, 127)), {131, 127, 128, 129, 0})},
        {"127 equal then a lone one", repeat(128, 4), {127, 4, 129, 4, 0}},
    };
    for (const Enc& e : encs) {
        const int n = static_cast<int>(e.values.size());
        // At maxval 255 each input row becomes a file with 1-byte elements.
        const Result r = run_tool("irisexport", {}, pgm(n, 1, 255, e.values));
        EXPECT_EQ(r.status, 0) << e.what << r.err;
        EXPECT_EQ(r.out, one_row_rle(e.elements, 1, n, 255)) << e.what;
    }
    // Two-byte elements, control elements included, big-endian.
    Result r = run_tool("irisexport", {}, pgm(4, 1, 4660, {4660, 4660, 4660, 1}));
    // 4660 is 0x1234, which is above 255, so the header gets bpc 2 and pixmax 4660.
    EXPECT_EQ(r.out, one_row_rle({3, 0x1234, 129, 1, 0}, 2, 4, 4660));
    // An empty row is its 0 element.
    r = run_tool("irisexport", {}, pgm(0, 1, 255, {}));
    // A row with no columns still gets a table entry, of length 1, for its lone 0.
    EXPECT_EQ(r.out, one_row_rle({0}, 1, 0, 255));
}

TEST(Irisexport, HeaderAndVariants) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, out, err;
        int status;
    };
    // A bit map input prints this note even in the case that then fails for being too wide.
    const std::string bit_msg = "irisexport: promoting PBM to PGM\n";
    // Values are appended in the order given; the expected order in each case already puts the
    // bottom row first and the channels one after another.
    auto verbatim = [](std::string h, const std::vector<int>& values, int bpc) {
        for (int v : values) {
            if (bpc == 1) h += static_cast<char>(v);
            else be16(h, static_cast<unsigned>(v));
        }
        return h;
    };
    // 100 bytes, of which the header keeps the first 79 and a zero byte.
    const std::string long_name(100, 'x');
    // Options may be shortened (-verb, -v, -ve, -r), and RLE is used when neither storage option
    // is given. In the color case the bottom input row holds the pixels (7,8,9) and (10,11,12), so
    // channel 0 is 7,10 followed by 1,4 from the top row, and channels 1 and 2 follow the same
    // way. A bit map's 1 becomes 0 and its 0 becomes 65535.
    const Case cases[] = {
        {"gray 255: bpc 1, dimension 2, rows bottom first", {"-verbatim"}, pgm(2, 2, 255, {1, 2, 3, 4}),
         verbatim(header(0, 1, 2, 2, 2, 1, 255), {3, 4, 1, 2}, 1), "", 0},
        {"maxval 256: bpc 2", {"-verbatim"}, pgm(2, 1, 256, {256, 1}),
         verbatim(header(0, 2, 2, 2, 1, 1, 256), {256, 1}, 2), "", 0},
        {"color: dimension 3, channels one after the other", {"-verb"},
         ppm(2, 2, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         verbatim(header(0, 1, 3, 2, 2, 3, 15), {7, 10, 1, 4, 8, 11, 2, 5, 9, 12, 3, 6}, 1), "", 0},
        {"16-bit color", {"-v"}, ppm(1, 1, 65535, {65535, 256, 2}),
         verbatim(header(0, 2, 3, 1, 1, 3, 65535), {65535, 256, 2}, 2), "", 0},
        {"bit map: 16-bit gray of 0 and 65535", {"-v"}, pbm(3, 1, {1, 0, 1}),
         verbatim(header(0, 2, 2, 3, 1, 1, 65535), {0, 65535, 0}, 2), bit_msg, 0},
        {"bit map, RLE", {}, pbm(3, 1, {0, 0, 0}), one_row_rle({3, 65535, 0}, 2, 3, 65535), bit_msg, 0},
        {"empty rows, verbatim", {"-v"}, pgm(0, 2, 255, {}), header(0, 1, 2, 0, 2, 1, 255), "", 0},
        {"plain input", {"-v"}, pgm(2, 1, 9, {9, 0}, true), verbatim(header(0, 1, 2, 2, 1, 1, 9), {9, 0}, 1), "", 0},
        {"image name", {"-v", "-imagename", "moon"}, pgm(1, 1, 255, {1}),
         verbatim(header(0, 1, 2, 1, 1, 1, 255, "moon"), {1}, 1), "", 0},
        {"-i, and a name of 100 keeps 79", {"-v", "-i", long_name}, pgm(1, 1, 255, {1}),
         verbatim(header(0, 1, 2, 1, 1, 1, 255, long_name.substr(0, 79)), {1}, 1), "", 0},
        {"the last of -verbatim and -rle wins", {"-v", "-r"}, pgm(1, 1, 255, {5}), one_row_rle({129, 5, 0}, 1, 1, 255),
         "", 0},
        {"-rle then -verbatim", {"-rle", "-ve"}, pgm(1, 1, 255, {5}),
         verbatim(header(0, 1, 2, 1, 1, 1, 255), {5}, 1), "", 0},
        {"lone dash is standard input", {"-"}, pgm(1, 1, 255, {5}), one_row_rle({129, 5, 0}, 1, 1, 255), "", 0},
        {"-imagename without a name", {"-imagename"}, pgm(1, 1, 255, {5}), "",
         "usage: irisexport [-verbatim|-rle] [-imagename <name>] [pnmfile]\n", 1},
        {"unknown option", {"-x"}, pgm(1, 1, 255, {5}), "",
         "usage: irisexport [-verbatim|-rle] [-imagename <name>] [pnmfile]\n", 1},
        {"surplus argument", {"-", "more"}, pgm(1, 1, 255, {5}), "",
         "usage: irisexport [-verbatim|-rle] [-imagename <name>] [pnmfile]\n", 1},
        {"too wide for the 16-bit fields", {}, pbm(65536, 1, std::vector<int>(65536, 0)), "",
         "irisexport: promoting PBM to PGM\nirisexport: image of 65536 x 1 is too large for SGI (at most 65535 x 65535)\n",
         1},
        {"too tall", {}, pgm(1, 65536, 1, std::vector<int>(65536, 0)), "",
         "irisexport: image of 1 x 65536 is too large for SGI (at most 65535 x 65535)\n", 1},
        {"a bad last row: nothing written", {}, std::string("P5\n2 2\n255\n\x01\x02\x03", 14), "",
         "irisexport: premature EOF", 1},
    };
    // The last case gives 14 bytes, where a 2x2 map needs 11 header bytes and 4 samples, and it
    // expects empty output: nothing may be written before all rows have been read.
    for (const Case& c : cases) {
        const Result r = run_tool("irisexport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Failing cases check only that standard error begins with the expected text; anything
        // after it is not compared.
        if (c.status == 0) EXPECT_EQ(r.err, c.err) << c.what;
        else EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.what << ": " << r.err;
    }
    // 65535 fits.
    const Result r = run_tool("irisexport", {}, pbm(65535, 1, std::vector<int>(65535, 1)));
    // 65535 columns is the largest width the 16-bit field can hold, and xsize sits at byte 6 of
    // the header.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get16(r.out, 6), 65535u);
}

TEST(Irisexport, TablesAndOffsets) {
    // 3 channels, 10 rows, 2 columns; input row i has value 10 * k + i in
    // channel k, so that every encoded row is {2, v, 0}, 3 bytes.
    std::vector<int> samples;
    // Samples go row by row, then column, then channel, which is the interleaved order of a PPM.
    for (int i = 0; i < 10; ++i)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k) samples.push_back(10 * k + i);
    const Result r = run_tool("irisexport", {"-imagename", "t"}, ppm(2, 10, 255, samples));
    ASSERT_EQ(r.status, 0) << r.err;
    // Storage RLE, dimension 3, three channels, 2 columns and 10 rows.
    ASSERT_EQ(r.out.substr(0, 512), header(1, 1, 3, 2, 10, 3, 255, "t"));
    // 752 = 512 + 30 four-byte starts + 30 four-byte lengths, and each of the 3 × 10 encoded rows
    // takes 3 bytes.
    ASSERT_EQ(r.out.size(), 752u + 30 * 3);
    for (std::size_t e = 0; e < 30; ++e) {
        // Entry e is channel e / 10 and stored row e % 10. For example, e = 13 is channel 1,
        // stored row 3, which is input row 6, with value 16.
        const std::uint32_t start = get32(r.out, 512 + 4 * e);
        // Rows are laid out in table order with no gaps.
        EXPECT_EQ(start, 752 + 3 * e) << e;
        // The length table follows the 30 start entries, 120 bytes further on.
        EXPECT_EQ(get32(r.out, 512 + 120 + 4 * e), 3u) << e;
        const int k = static_cast<int>(e / 10), stored = static_cast<int>(e % 10);
        const int v = 10 * k + (9 - stored);  // stored row 0 is the bottom
        EXPECT_EQ(r.out.substr(start, 3), std::string({'\x02', static_cast<char>(v), '\0'})) << e;
    }
    // Lengths in bytes for 2-byte elements, rows back to back.
    const Result w = run_tool("irisexport", {}, pgm(3, 2, 1000, {1, 2, 3, 7, 7, 7}));
    ASSERT_EQ(w.status, 0);
    EXPECT_EQ(get32(w.out, 512), 528u);
    EXPECT_EQ(get32(w.out, 516), 528u + 6);
    EXPECT_EQ(get32(w.out, 520), 6u);   // {3, 7, 0}
    EXPECT_EQ(get32(w.out, 524), 10u);  // {131, 1, 2, 3, 0}
    // 6 + 10 bytes of encoded rows follow the tables.
    EXPECT_EQ(w.out.size(), 528u + 16);
}

// A named PNM map that serves as input to the round-trip and convert tests.
struct Picture {
    const char* what;
    std::string map;
};

std::vector<Picture> pictures() {
    std::vector<int> c8, c16, g16;
    // Positions with i % 7 < 3 repeat 100 and the rest vary, so the rows mix equal and differing
    // values. The 8-bit gray picture reuses the first 36 of these samples.
    for (int i = 0; i < 9 * 4 * 3; ++i) c8.push_back(i % 7 < 3 ? 100 : (i * 53) % 256);
    for (int i = 0; i < 9 * 4 * 3; ++i) c16.push_back(i % 5 < 2 ? 40000 : (i * 7919) % 65536);
    for (int i = 0; i < 9 * 4; ++i) g16.push_back(i < 10 ? 300 : i * 1000);
    return {
        {"8-bit color", ppm(9, 4, 255, c8)},
        {"16-bit color", ppm(9, 4, 65535, c16)},
        {"8-bit gray", pgm(9, 4, 255, std::vector<int>(c8.begin(), c8.begin() + 36))},
        {"16-bit gray", pgm(9, 4, 65535, g16)},
        {"gray at maxval 17", pgm(2, 2, 17, {17, 0, 3, 3})},
    };
}

// Every picture is written in both storages and read back from a named file, and irisimport must
// reproduce the input map byte for byte, maxval included.
TEST(Irisexport, RoundTripThroughIrisimport) {
    TempDir dir;
    for (const Picture& p : pictures()) {
        for (const char* storage : {"-rle", "-verbatim"}) {
            const Result w = run_tool("irisexport", {storage}, p.map);
            ASSERT_EQ(w.status, 0) << p.what << w.err;
            const Result r = run_tool("irisimport", {dir.write("rt.sgi", w.out)});
            EXPECT_EQ(r.status, 0) << p.what << storage << r.err;
            EXPECT_EQ(r.out, p.map) << p.what << storage;
        }
    }
    // A bit map comes back as a gray map of 0 and 65535.
    const Result w = run_tool("irisexport", {}, pbm(4, 2, {1, 0, 0, 1, 0, 0, 0, 0}));
    const Result r = run_tool("irisimport", {dir.write("bits.sgi", w.out)});
    EXPECT_EQ(r.out, pgm(4, 2, 65535, {0, 65535, 65535, 0, 65535, 65535, 65535, 65535}));
}

// A picture of several megabytes: the stored rows fill more than one block
// of memory, and every row must still come back where it was.
TEST(Irisexport, LargePictureRoundTrip) {
    // 1501 × 1000 × 3 samples at 2 bytes each come to about 9 MB in verbatim storage, which is
    // above the 8 MiB checked below.
    const int cols = 1501, rows = 1000;
    std::vector<int> samples;
    std::uint32_t seed = 7;
    for (int i = 0; i < cols * rows * 3; ++i) {
        // A linear congruential step from a fixed seed makes the same picture on every run, and
        // seed >> 16 yields values from 0 to 65535.
        seed = seed * 1664525u + 1013904223u;
        // Runs of equal values now and then, so both run kinds occur.
        samples.push_back(i % 11 < 3 ? 1000 : static_cast<int>(seed >> 16));
    }
    const std::string map = ppm(cols, rows, 65535, samples);
    TempDir dir;
    for (const char* storage : {"-rle", "-verbatim"}) {
        const Result w = run_tool("irisexport", {storage}, map);
        ASSERT_EQ(w.status, 0) << storage << w.err;
        ASSERT_GT(w.out.size(), std::size_t{8} << 20) << storage;
        const Result r = run_tool("irisimport", {dir.write("big.sgi", w.out)});
        EXPECT_EQ(r.status, 0) << storage << r.err;
        // EXPECT_TRUE on == keeps gtest from printing two multi-megabyte strings when the check
        // fails.
        EXPECT_TRUE(r.out == map) << storage;
    }
}

TEST(Irisexport, ReadByImageMagick) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    TempDir dir;
    for (const Picture& p : pictures()) {
        const Map want = parse_map(p.map);
        for (const char* storage : {"-rle", "-verbatim"}) {
            const Result w = run_tool("irisexport", {storage}, p.map);
            ASSERT_EQ(w.status, 0) << p.what;
            const std::string sgi = dir.write("out.sgi", w.out);
            // The peer gives its maps at the depth of the file; compare
            // after scaling both to 16 bits.
            const Result r = run_program("convert", {sgi, "-depth", "16", want.kind == '6' ? "ppm:-" : "pgm:-"});
            ASSERT_EQ(r.status, 0) << p.what << storage << r.err;
            const Map got = parse_map(r.out);
            ASSERT_EQ(got.cols, want.cols) << p.what;
            ASSERT_EQ(got.rows, want.rows) << p.what;
            ASSERT_EQ(got.samples.size(), want.samples.size()) << p.what;
            // The file carries no maxval beyond its byte width: 8-bit files
            // are read as 0..255.
            const int file_max = want.maxval > 255 ? 65535 : 255;
            for (std::size_t i = 0; i < want.samples.size(); ++i) {
                const long expect = (static_cast<long>(want.samples[i]) * 65535 + file_max / 2) / file_max;
                EXPECT_EQ(got.samples[i], expect) << p.what << storage << " sample " << i;
            }
        }
    }
}

}  // namespace
