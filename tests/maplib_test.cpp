// The image map library in-process: every variant read and written, round
// trips, malformed input, option matching, colors, histogram, bit reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"
#include "maplib/pbm.h"
#include "maplib/pgm.h"
#include "maplib/pnm.h"
#include "maplib/ppm.h"

using namespace testing_tools;

namespace {

// Exception type the error hook throws, so the tests can catch library errors where they happen
// instead of the process ending.
struct LibError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fixture for every in-process test that expects errors to be catchable. SetUp installs the
// throwing hook and resets the bit map white level before each test, because several tests change
// it. TearDown clears the hook, so the LibCore and LibTool tests run with no hook set.
class Lib : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook gets the library's message and throws it. The exception unwinds out of whatever
        // reader, writer or parser reported the error, which is what EXPECT_THROW and the catch
        // blocks below rely on.
        maplib::set_error_hook([](const std::string& m) { throw LibError(m); });
        // With 1, white bits read back as 1 and black as 0, which the bit map cases of
        // ReadsEveryVariant expect.
        pnm_pbmmaxval = 1;
    }
    void TearDown() override { maplib::set_error_hook(nullptr); }
};

// A read stream over bytes; closed by the caller.
FILE* input(const std::string& bytes) {
    static std::vector<std::string> keep;  // fmemopen does not copy
    keep.push_back(bytes);
    // The size comes from the stored string, so embedded zero bytes in raw rasters count as data.
    FILE* f = fmemopen(keep.back().data(), keep.back().size(), "rb");
    if (!f) throw std::runtime_error("fmemopen failed");
    return f;
}

// Runs write(out) into memory and returns the bytes.
template <class F>
std::string capture(F write) {
    char* buf = nullptr;
    std::size_t len = 0;
    // open_memstream sets buf and len only when the stream is flushed or closed, so the bytes are
    // taken only after the fclose below.
    FILE* f = open_memstream(&buf, &len);
    // Closed and freed also when write() unwinds through the error hook.
    struct Closer {
        FILE* f;
        // A reference, so the destructor frees the buffer the stream finally set, not the null it
        // started with.
        char*& buf;
        // Runs on both paths. After a normal return f is already closed and nulled, so only the
        // buffer is freed. That happens after the returned string has been built from it.
        ~Closer() {
            if (f) std::fclose(f);
            std::free(buf);
        }
    } closer{f, buf};
    // May throw LibError through the hook. The Closer above then closes the stream and frees its
    // buffer.
    write(f);
    std::fclose(f);
    closer.f = nullptr;
    // Built with the length so zero bytes inside raw samples are kept.
    return std::string(buf, len);
}

// Reads a whole map with the generic reader, hands its rows to maplib::Array, and flattens the
// samples row by row. For example, a raw 1 x 1 color map {1, 2, 3} gives {1, 2, 3}, and a 2 x 1
// gray map {7, 255} gives {7, 255}. The optional outputs receive the maxval and the exact format
// code.
std::vector<int> read_all_pnm(const std::string& bytes, int* maxval_out = nullptr, int* format_out = nullptr) {
    FILE* f = input(bytes);
    int cols, rows, format;
    xelval maxval;
    xel** rows_of = pnm_readpnm(f, &cols, &rows, &maxval, &format);
    // Wrapped right after the read, before any other call can throw.
    maplib::Array<xel> a(rows_of, cols, rows);
    std::fclose(f);
    if (maxval_out) *maxval_out = maxval;
    if (format_out) *format_out = format;
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (const xel& x : a[y]) {
            // format_type maps both the plain and the raw code of a family to its type, so P3 and
            // P6 both give triples. Gray and bit maps carry their value in b only.
            if (maplib::format_type(format) == PPM_TYPE) out.insert(out.end(), {x.r, x.g, x.b});
            else out.push_back(x.b);
        }
    return out;
}

// Reads one small map per variant and checks the exact format code, the maxval and the samples.
// The raw bit case has 10 bits over two bytes, so six padding bits must be skipped; its want is
// inverted because a set bit is black, read as 0. The 2-byte case uses maxval 256, the smallest
// maxval that makes samples two bytes wide. In the comment-after-a-number case, the newline ending
// the comment is the one separator before the raster byte 5. The zero-size cases need no raster
// bytes at all.
TEST_F(Lib, ReadsEveryVariant) {
    struct Case {
        const char* what;
        std::string bytes;
        int format, maxval;
        std::vector<int> want;  // b (or r g b for color maps)
    };
    const Case cases[] = {
        {"plain bit map", "P1\n3 1\n1 0 1\n", PBM_FORMAT, 1, {0, 1, 0}},
        {"plain bit map without blanks", "P1 3 1 101", PBM_FORMAT, 1, {0, 1, 0}},
        {"raw bit map, padding bits", pbm(10, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}), RPBM_FORMAT, 1,
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"plain gray map", "P2\n2 1\n15\n0 15\n", PGM_FORMAT, 15, {0, 15}},
        {"raw gray map", pgm(2, 1, 255, {7, 255}), RPGM_FORMAT, 255, {7, 255}},
        {"raw gray map, 2-byte samples", pgm(2, 1, 256, {256, 1}), RPGM_FORMAT, 256, {256, 1}},
        {"plain color map", "P3\n1 1\n65535\n1 2 65535\n", PPM_FORMAT, 65535, {1, 2, 65535}},
        {"raw color map", ppm(1, 1, 255, {1, 2, 3}), RPPM_FORMAT, 255, {1, 2, 3}},
        {"raw color map maxval 65535", ppm(1, 1, 65535, {65535, 256, 3}), RPPM_FORMAT, 65535, {65535, 256, 3}},
        {"comments and odd white space", "P2 # c1\n#c2\n 2\t1 #c3\r\n 9\n1\n2", PGM_FORMAT, 9, {1, 2}},
        {"comment right after a number", "P5 1 1 255#x\n\x05", RPGM_FORMAT, 255, {5}},
        {"zero width", "P6\n0 3\n255\n", RPPM_FORMAT, 255, {}},
        {"zero height", "P5\n3 0\n255\n", RPGM_FORMAT, 255, {}},
    };
    // A failing case is reported with ADD_FAILURE and skipped, so one thrown error does not hide
    // the checks of the remaining cases.
    for (const Case& c : cases) {
        int maxval = 0, format = 0;
        std::vector<int> got;
        try {
            got = read_all_pnm(c.bytes, &maxval, &format);
        } catch (const LibError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        EXPECT_EQ(format, c.format) << c.what;
        EXPECT_EQ(maxval, c.maxval) << c.what;
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// With the white level at 65535, pbm(2, 1, {1, 0}) reads as black 0 then white 65535, and the
// reported maxval is that white level.
TEST_F(Lib, PbmMaxvalSetsBitMapWhite) {
    pnm_pbmmaxval = 65535;
    int maxval = 0;
    EXPECT_EQ(read_all_pnm(pbm(2, 1, {1, 0}), &maxval), (std::vector<int>{0, 65535}));
    EXPECT_EQ(maxval, 65535);
}

// The family readers accept smaller classes. The color reader copies a gray value into all three
// channels and keeps the gray maxval of 100. The gray reader turns a bit map into 0 for black and
// 1 for white.
TEST_F(Lib, SmallerClassesArePromotedByFamilyReaders) {
    // color reader over a gray map and a bit map
    FILE* f = input(pgm(2, 1, 100, {0, 100}));
    int cols, rows;
    pixval maxval;
    pixel** pixels = ppm_readppm(f, &cols, &rows, &maxval);
    maplib::Array<pixel> a(pixels, cols, rows);
    std::fclose(f);
    EXPECT_EQ(maxval, 100);
    EXPECT_EQ(a[0][1], (pixel{100, 100, 100}));

    f = input(pbm(2, 1, {1, 0}));
    gray** grays = pgm_readpgm(f, &cols, &rows, &maxval);
    maplib::Array<gray> g(grays, cols, rows);
    std::fclose(f);
    EXPECT_EQ(maxval, 1);
    EXPECT_EQ(g[0][0], 0);
    EXPECT_EQ(g[0][1], 1);

    // a larger class is refused by a smaller reader
    f = input(ppm(1, 1, 255, {1, 2, 3}));
    int format;
    // Only the init call is made: the header alone is enough for the refusal.
    EXPECT_THROW(pgm_readpgminit(f, &cols, &rows, &maxval, &format), LibError);
    std::fclose(f);
    f = input(pgm(1, 1, 255, {1}));
    EXPECT_THROW(pbm_readpbminit(f, &cols, &rows, &format), LibError);
    std::fclose(f);
}

// Each malformed input must raise LibError with a message containing the given part. The bound
// cases show the limits. A width of 16777217 is refused while the later test accepts 16777216 with
// no rows. A map without columns may have 1048576 rows but not 1048577. In the raw sample case,
// byte 11 exceeds maxval 10.
TEST_F(Lib, MalformedInputIsAnError) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message_part;
    };
    const Case cases[] = {
        {"empty", "", "premature EOF"},
        {"bad magic", "P7\n1 1\n255\n", "bad magic"},
        {"not a map", "GIF89a", "bad magic"},
        {"header cut in the width", "P6\n12", "premature EOF"},
        {"header cut before maxval", "P6\n1 1\n", "premature EOF"},
        {"letters for width", "P6\nab 1\n255\n", "junk"},
        {"negative width", "P6\n-1 1\n255\n", "junk"},
        {"maxval 0", "P5\n1 1\n0\n\x00", "maxval of 0"},
        {"maxval 65536", "P5\n1 1\n65536\n\x00\x00", "too large"},
        {"width beyond int", "P5\n99999999999 1\n255\n", "too large"},
        // Found by fuzzing: no rows, so no data to measure the width by,
        // and a reader's row of a billion pixels was allocated.
        {"huge width, no rows", "P1\n999999992 0\n", "width 999999992 is too large"},
        {"width above the bound", "P4\n16777217 1\n", "width 16777217 is too large"},
        // Found by fuzzing: the whole-image readers allocated a row table
        // for 700 million rows of no columns.
        {"huge height, no columns", "P5\n0 699999999 600\n", "height 699999999 of a map without columns"},
        {"no columns, a row above the bound", "P5\n0 1048577 255\n", "height 1048577 of a map without columns"},
        {"raw sample above maxval", "P5\n2 1\n10\n\x05\x0b", "greater than maxval"},
        {"2-byte sample above maxval", pgm(1, 1, 1000, {1001}), "greater than maxval"},
        {"plain sample above maxval", "P3\n1 1\n7\n1 2 8\n", "greater than maxval"},
        {"raw raster cut short", "P6\n2 2\n255\nabcdefghi", "premature EOF"},
        {"raw bit raster cut short", "P4\n9 2\n\xff\x80\xff", "premature EOF"},
        {"plain raster cut short", "P2\n2 2\n9\n1 2 3", "premature EOF"},
        {"junk in plain raster", "P2\n2 1\n9\n1 x\n", "junk"},
        {"junk in plain bit raster", "P1\n2 1\n1 2\n", "junk"},
    };
    // Reaching the ADD_FAILURE line means the read returned normally. The samples it returned are
    // dropped.
    for (const Case& c : cases) {
        try {
            read_all_pnm(c.bytes);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const LibError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// No fixture here, so the library's own error path runs inside the darken tool. Each input must
// end with exit status 1, no signal, and stderr starting with the tool name and a colon. The
// inputs cover the same classes as above: empty, bad magic, cut header, maxval 0 and too large,
// sample 11 above maxval 10, width beyond int, and cut raw and plain rasters.
TEST(LibTool, MalformedInputEndsWithMessageAndStatus1) {
    // The same classes through a real tool: a message, status 1, no signal.
    const std::string inputs[] = {"",
                                  "P7\n1 1\n255\n",
                                  "P6\n1",
                                  "P6\n1 1\n0\n",
                                  "P6\n1 1\n70000\n",
                                  "P6\n1 1\n10\n\x0b\x00\x00",
                                  "P6\n4000000000 1\n255\n",
                                  "P6\n2 2\n255\nabc",
                                  "P3\n1 1\n255\n1 2 x"};
    for (const std::string& in : inputs) {
        // The input goes to the tool's standard input. The argument 0.5 is the darken amount.
        const Result r = run_tool("darken", {"0.5"}, in);
        EXPECT_EQ(r.status, 1) << in;
        EXPECT_FALSE(r.signaled) << in;
        // rfind from position 0 returning 0 means the message starts with that prefix.
        EXPECT_EQ(r.err.rfind("darken: ", 0), 0u) << in << " -> " << r.err;
    }
}

// From a pipe the size of the data is unknown: the whole-image readers must
// not touch memory for rows that never arrive (a row table for 400 million
// rows alone is 3.2 GB).
TEST(LibTool, LyingHeaderOnAPipeCostsOnlyWhatArrives) {
    // ASSERT, so the test stops instead of failing later on a missing report.
    ASSERT_TRUE(have_program("/usr/bin/time")) << "this check needs GNU time";
    // Three tools that read the whole image are checked against the same lying header.
    for (const char* tool : {"grayrank", "palettemake", "tagexport"}) {
        TempDir dir;
        // GNU time writes the tool's peak resident size in kilobytes (%M) to the file named after
        // -o. The header claims 1 x 400000000 pixels, but only one pixel's three bytes follow.
        const Result r = run_program("/usr/bin/time", {"-f", "%M", "-o", dir.file("peak"), tool_path(tool)},
                                     std::string("P6\n1 400000000\n255\n\x01\x02\x03"));
        EXPECT_EQ(r.status, 1) << tool;
        EXPECT_NE(r.err.find(std::string(tool) + ": premature EOF"), std::string::npos) << tool << ": " << r.err;
        // ASSERT_GT guards against a missing or unreadable report before the bound is compared.
        const long kb = time_report_kb(dir.file("peak"));
        ASSERT_GT(kb, 0) << tool;
        // (The address sanitizer writes shadow memory for the whole block.)
        if (!sanitized_build) {
            // 64 * 1024 KB is 64 MB, far below the 3.2 GB a table for the claimed rows would need.
            EXPECT_LT(kb, 64 * 1024) << tool << " peak KB";
        }
    }
}

// The file claims 100000 x 100000 color pixels but holds three raster bytes. The tool must fail
// with premature EOF and write nothing, not even its own header.
TEST(LibTool, LyingHeaderInRegularFileRefusedBeforeOutput) {
    TempDir dir;
    const std::string path = dir.write("big.ppm", "P6\n100000 100000\n255\nabc");
    const Result r = run_tool("darken", {"0.5", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");  // not even the header
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
}

// Found by fuzzing: a plain header with huge sizes in a small file made the
// whole-image readers allocate the full array before reading a sample.
TEST_F(Lib, PlainLyingHeaderInRegularFileRefusedBeforeAllocating) {
    // One directory for all cases; in.pnm is rewritten for each case.
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        bool fits;
    };
    // A case marked fits must read without error; any other case must fail with the
    // shorter-than-header message. The cases set the lowest size a plain raster may take. Gray
    // samples need a digit plus one separator between them, so "1 2 3" fits three samples and "1
    // 2" does not. Bit digits may run together, so four bytes fit four bits.
    const Case cases[] = {
        {"plain color map", "P3\n60000 60000\n255\n1 2 3\n", false},
        {"plain gray map", "P2\n60000 60000\n255\n1 2 3\n", false},
        {"plain bit map", "P1\n60000 60000\n0101\n", false},
        {"plain gray map one sample short", "P2\n3 1\n9\n1 2", false},
        {"plain gray map, single separators", "P2\n3 1\n9\n1 2 3", true},
        {"plain bit map, digits run together", "P1\n4 1\n0101", true},
        {"widest map, without rows", "P4\n16777216 0\n", true},
        {"tallest map without columns", "P5\n0 1048576 255\n", true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("in.pnm", c.bytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int cols = 0, rows = 0, format = 0;
        xelval maxval = 0;
        try {
            maplib::Array<xel> a(pnm_readpnm(f, &cols, &rows, &maxval, &format), cols, rows);
            EXPECT_TRUE(c.fits) << c.what << ": read " << cols << " x " << rows;
        } catch (const LibError& e) {
            EXPECT_FALSE(c.fits) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("shorter than the header says"), std::string::npos)
                << c.what << ": " << e.what();
        }
        // Reached on both paths, so the file is closed whether or not the read threw.
        std::fclose(f);
    }
}

// Tools that print their own message end through quit: a hook unwinds it,
// otherwise the process ends with the status given.
TEST_F(Lib, QuitGoesThroughTheHook) {
    // With the hook set, quit calls it with an empty message, so the LibError thrown carries empty
    // text.
    try {
        maplib::quit(1);
    } catch (const LibError& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // Without a hook, quit ends the process. EXPECT_EXIT runs each call in a child process and
    // checks that its exit code is the status given.
    maplib::set_error_hook(nullptr);
    EXPECT_EXIT(maplib::quit(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(maplib::quit(3), ::testing::ExitedWithCode(3), "");
}

// The bound fuzz builds set on what a run writes: checked at the header,
// for every family, and off again at 0.
TEST_F(Lib, OutputLimitRefusesLargerHeaders) {
    // Limit 12. The accepted headers are 4 x 3, which is exactly 12 pixels, and the zero-column
    // and zero-row cases. The refused ones show what is counted. 13 x 1 and 5 x 3 exceed 12
    // pixels, and 0 x 13 is refused while 0 x 12 passes, so with no columns the row count is
    // compared. INT_MAX squared must also be refused, so the product may not wrap around.
    maplib::set_output_limit(12);
    EXPECT_NO_THROW(capture([](FILE* out) { pnm_writepnminit(out, 4, 3, 255, PPM_TYPE, 0); }));
    EXPECT_NO_THROW(capture([](FILE* out) { pnm_writepnminit(out, 0, 12, 255, PGM_TYPE, 0); }));
    EXPECT_NO_THROW(capture([](FILE* out) { pnm_writepnminit(out, 7, 0, 255, PGM_TYPE, 0); }));
    // True only for a LibError naming the output limit. A write that does not throw, or a
    // different message, gives false. The auto parameter accepts each distinct lambda type.
    const auto refused = [](auto write) {
        try {
            capture(write);
        } catch (const LibError& e) {
            return std::string(e.what()).find("above the output limit") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(refused([](FILE* out) { pnm_writepnminit(out, 13, 1, 255, PPM_TYPE, 0); }));
    EXPECT_TRUE(refused([](FILE* out) { pbm_writepbminit(out, 65535, 65535, 0); }));
    EXPECT_TRUE(refused([](FILE* out) { pgm_writepgminit(out, 5, 3, 255, 1); }));
    EXPECT_TRUE(refused([](FILE* out) { pgm_writepgminit(out, 0, 13, 255, 0); }));
    EXPECT_TRUE(refused([](FILE* out) { ppm_writeppminit(out, 2147483647, 2147483647, 255, 0); }));
    maplib::set_output_limit(0);
    // With the limit at 0 the check is off, and the raw bit header is exactly the magic, the sizes
    // and a newline.
    EXPECT_EQ(capture([](FILE* out) { pbm_writepbminit(out, 65535, 65535, 0); }), "P4\n65535 65535\n");
}

// Writes a 37 x 3 color image in every family, for each maxval and for both plain and raw, then
// reads it back. The sample formulas keep every value within 0..maxval. At maxval 1 and i = 1,
// they give 7919 % 2 = 1, 1 % 2 = 1 and 1 - 1 = 0.
TEST_F(Lib, RoundTripsEveryVariantAndMaxval) {
    for (int maxval : {1, 255, 256, 65535}) {
        for (int plain : {0, 1}) {
            const int cols = 37, rows = 3;
            std::vector<pixel> img;
            for (int i = 0; i < cols * rows; ++i)
                img.push_back({static_cast<pixval>(i * 7919 % (maxval + 1)), static_cast<pixval>(i % (maxval + 1)),
                               static_cast<pixval>(maxval - i % (maxval + 1))});
            for (int type : {PBM_TYPE, PGM_TYPE, PPM_TYPE}) {
                const std::string bytes = capture([&](FILE* out) {
                    pnm_writepnminit(out, cols, rows, static_cast<xelval>(maxval), type, plain);
                    for (int y = 0; y < rows; ++y)
                        pnm_writepnmrow(out, &img[static_cast<std::size_t>(y * cols)], cols,
                                        static_cast<xelval>(maxval), type, plain);
                });
                // Only lines ending in a newline are measured; text after the last newline is not
                // checked.
                if (plain) {  // plain lines stay within 70 characters
                    std::size_t start = 0, nl;
                    while ((nl = bytes.find('\n', start)) != std::string::npos) {
                        EXPECT_LE(nl - start, 70u);
                        start = nl + 1;
                    }
                }
                // Makes white bits read back as maxval, matching the want built below for bit
                // maps.
                pnm_pbmmaxval = static_cast<xelval>(maxval);
                int got_maxval = 0, format = 0;
                const std::vector<int> got = read_all_pnm(bytes, &got_maxval, &format);
                EXPECT_EQ(maplib::format_type(format), type);
                // Plain formats use the family type as their format code and raw formats do not,
                // so equality holds exactly when plain.
                EXPECT_EQ(format == type, plain == 1);
                EXPECT_EQ(got_maxval, maxval);
                std::vector<int> want;
                // Color keeps all three channels and gray keeps b. A bit map is written from b,
                // where 0 is black and reads back as 0, and any other value is white and reads
                // back as maxval.
                for (const pixel& p : img) {
                    if (type == PPM_TYPE) want.insert(want.end(), {p.r, p.g, p.b});
                    else if (type == PGM_TYPE) want.push_back(p.b);
                    else want.push_back(p.b == 0 ? 0 : maxval);
                }
                EXPECT_EQ(got, want) << "maxval " << maxval << " plain " << plain << " type " << type;
            }
        }
    }
}

// Raw color is an 11-byte header plus six sample bytes, 17 in all; the length is given because of
// the zero byte. The 16-bit sample 0x1234 is written high byte first. Nine raw bits 100000011 fill
// 0x81 and then 0x80, with seven padding zeros. Plain bits are written as digits run together.
TEST_F(Lib, WritersProduceExactBytes) {
    const pixel row[2] = {{1, 2, 3}, {255, 0, 9}};
    EXPECT_EQ(capture([&](FILE* f) {
                  ppm_writeppminit(f, 2, 1, 255, 0);
                  ppm_writeppmrow(f, row, 2, 255, 0);
              }),
              std::string("P6\n2 1\n255\n\x01\x02\x03\xff\x00\x09", 17));
    EXPECT_EQ(capture([&](FILE* f) {
                  ppm_writeppminit(f, 2, 1, 255, 1);
                  ppm_writeppmrow(f, row, 2, 255, 1);
              }),
              "P3\n2 1\n255\n1 2 3 255 0 9\n");
    const gray g[1] = {0x1234};
    EXPECT_EQ(capture([&](FILE* f) {
                  pgm_writepgminit(f, 1, 1, 65535, 0);
                  pgm_writepgmrow(f, g, 1, 65535, 0);
              }),
              "P5\n1 1\n65535\n\x12\x34");
    const bit bits[9] = {1, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(capture([&](FILE* f) {
                  pbm_writepbminit(f, 9, 1, 0);
                  pbm_writepbmrow(f, bits, 9, 0);
              }),
              "P4\n9 1\n\x81\x80");
    EXPECT_EQ(capture([&](FILE* f) {
                  pbm_writepbminit(f, 9, 1, 1);
                  pbm_writepbmrow(f, bits, 9, 1);
              }),
              "P1\n9 1\n100000011\n");
    // pixel rows written as a bit map: b 0 is black
    const xel xr[2] = {{5, 5, 0}, {0, 0, 3}};
    // Only b decides. {5, 5, 0} is black ("1") despite its nonzero r and g, and b 3 at maxval 3 is
    // white ("0").
    EXPECT_EQ(capture([&](FILE* f) { pnm_writepnmrow(f, xr, 2, 3, PBM_TYPE, 1); }), "10\n");
}

// A white bit promoted to color at maxval 255 becomes 255 in all channels, and black stays 0. Gray
// from maxval 100 to 1000 scales 50 to 500. Gray to color at an equal maxval copies b into r and
// g. Color from 65535 to 255 rounds: 32768 * 255 / 65535 is about 127.5, giving 128, and 1 gives
// 0. Promoting color to gray is refused.
TEST_F(Lib, Promotion) {
    xel row[2] = {{0, 0, 0}, {0, 0, 1}};
    pnm_promoteformatrow(row, 2, 1, RPBM_FORMAT, 255, PPM_TYPE);
    EXPECT_EQ(row[0], (xel{0, 0, 0}));
    EXPECT_EQ(row[1], (xel{255, 255, 255}));

    xel g[2] = {{0, 0, 50}, {0, 0, 100}};
    pnm_promoteformatrow(g, 2, 100, PGM_FORMAT, 1000, RPGM_FORMAT);
    EXPECT_EQ(g[0], (xel{0, 0, 500}));
    EXPECT_EQ(g[1], (xel{0, 0, 1000}));
    pnm_promoteformatrow(g, 2, 1000, PGM_FORMAT, 1000, RPPM_FORMAT);
    EXPECT_EQ(g[1], (xel{1000, 1000, 1000}));

    xel c[1] = {{65535, 1, 32768}};
    pnm_promoteformatrow(c, 1, 65535, PPM_TYPE, 255, PPM_TYPE);  // rounds
    EXPECT_EQ(c[0], (xel{255, 0, 128}));

    xel d[1] = {{1, 2, 3}};
    EXPECT_THROW(pnm_promoteformatrow(d, 1, 255, PPM_TYPE, 255, PGM_TYPE), LibError);

    // White for a gray format sets only b. White for a color format sets all three channels to
    // maxval.
    EXPECT_EQ(pnm_whitexel(7, PPM_TYPE), (xel{7, 7, 7}));
    EXPECT_EQ(pnm_whitexel(7, RPGM_FORMAT), (xel{0, 0, 7}));
    EXPECT_EQ(pnm_whitexel(1, PBM_TYPE), (xel{0, 0, 1}));
    EXPECT_EQ(pnm_blackxel(7, PPM_TYPE), (xel{0, 0, 0}));
}

// An argument matches when it is a prefix of the keyword at least minlen characters long, dash
// included. So "-v" meets minlen 2 but not 3. A longer argument, a lone "-", or a letter that
// differs fails.
TEST(LibCore, KeyMatch) {
    struct Case {
        const char* arg;
        const char* keyword;
        int minlen;
        bool want;
    };
    const Case cases[] = {
        {"-v", "-verbose", 2, true},       {"-verbose", "-verbose", 2, true},
        {"-verbosex", "-verbose", 2, false}, {"-", "-verbose", 2, false},
        {"-ve", "-verbose", 3, true},      {"-v", "-verbose", 3, false},
        {"-x", "-verbose", 2, false},      {"-vr", "-verbose", 2, false},
    };
    for (const Case& c : cases) EXPECT_EQ(pm_keymatch(c.arg, c.keyword, c.minlen) != 0, c.want) << c.arg;
}

// Names ignore case and may contain spaces, and their values scale to the maxval: yellow at maxval
// 1 is {1, 1, 0}. Hex forms scale by digit count per channel, as in "#fff000fff" at 65535. The
// rgb: form allows a different digit count for each channel. The rgbi: form takes fractions of
// maxval, so 0.5 at 100 gives 50.
TEST_F(Lib, ParseColor) {
    struct Case {
        const char* text;
        pixval maxval;
        pixel want;
    };
    const Case cases[] = {
        {"red", 255, {255, 0, 0}},          {"White", 255, {255, 255, 255}},
        {"black", 65535, {0, 0, 0}},        {"yellow", 1, {1, 1, 0}},
        {"light blue", 255, {173, 216, 230}}, {"grey", 255, {190, 190, 190}},
        {"gray50", 255, {127, 127, 127}},   {"orange", 255, {255, 165, 0}},
        {"#f00", 255, {255, 0, 0}},         {"#102030", 255, {16, 32, 48}},
        {"#fff000fff", 65535, {65535, 0, 65535}}, {"#ffff00008000", 65535, {65535, 0, 32768}},
        {"rgb:ff/80/0", 255, {255, 128, 0}}, {"rgb:f/ffff/00", 255, {255, 255, 0}},
        {"rgbi:1/0.5/0", 100, {100, 50, 0}}, {"red", 1000, {1000, 0, 0}},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(ppm_parsecolor(c.text, c.maxval), c.want) << c.text;
        } catch (const LibError& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
    // Each refused text must appear in double quotes in the message. The cases are an unknown
    // name, wrong hex lengths and digits, too few channels, an intensity above 1, and five hex
    // digits.
    for (const char* bad : {"nosuchcolor", "#12", "#ggg", "rgb:1/2", "rgbi:2/0/0", "rgb:12345/0/0", ""}) {
        try {
            ppm_parsecolor(bad, 255);
            ADD_FAILURE() << bad << " accepted";
        } catch (const LibError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos) << e.what();
        }
    }
}

// The ten pixels hold G five times, R four times and B once. The histogram lists the colors in
// order of first appearance with their counts, and the hash built from it maps each color back to
// its index.
TEST_F(Lib, ColorHistogramHashAndLookup) {
    // 5 x 2 with three colors; first appearance order, counts.
    const pixel R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 65535};
    maplib::Array<pixel> img(5, 2);
    const pixel px[10] = {G, G, R, G, B, R, R, R, G, G};
    for (int i = 0; i < 10; ++i) img[i / 5][static_cast<std::size_t>(i % 5)] = px[i];
    int n = 0;
    // ColorHistFree releases the histogram on every exit, including a failed ASSERT.
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> chv(ppm_computecolorhist(img.rows(), 5, 2, 256, &n));
    ASSERT_TRUE(chv);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(chv.get()[0].color, G);
    EXPECT_EQ(chv.get()[0].value, 5);
    EXPECT_EQ(chv.get()[1].color, R);
    EXPECT_EQ(chv.get()[1].value, 4);
    EXPECT_EQ(chv.get()[2].color, B);
    EXPECT_EQ(chv.get()[2].value, 1);

    std::unique_ptr<ColorHash, maplib::ColorHashFree> hash(ppm_colorhisttocolorhash(chv.get(), n));
    EXPECT_EQ(ppm_lookupcolor(hash.get(), &R), 1);
    EXPECT_EQ(ppm_lookupcolor(hash.get(), &B), 2);
    const pixel other{1, 2, 3};
    EXPECT_EQ(ppm_lookupcolor(hash.get(), &other), -1);

    // above maxcolors: null
    EXPECT_EQ(ppm_computecolorhist(img.rows(), 5, 2, 2, &n), nullptr);
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> exact(ppm_computecolorhist(img.rows(), 5, 2, 3, &n));
    EXPECT_TRUE(exact);
}

// r = x and g = y % 50 give 300 * 50 = 15000 distinct colors. Each appears 200 / 50 = 4 times, and
// each lookup must return its own histogram index.
TEST_F(Lib, ColorHistogramManyColors) {
    // Enough colors to make the hash grow several times.
    const int cols = 300, rows = 200;
    maplib::Array<pixel> img(cols, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            img[y][static_cast<std::size_t>(x)] = {static_cast<pixval>(x), static_cast<pixval>(y % 50), 7};
    int n = 0;
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> chv(ppm_computecolorhist(img.rows(), cols, rows, 1 << 20, &n));
    ASSERT_TRUE(chv);
    EXPECT_EQ(n, 300 * 50);
    std::unique_ptr<ColorHash, maplib::ColorHashFree> hash(ppm_colorhisttocolorhash(chv.get(), n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(chv.get()[i].value, 4);
        ASSERT_EQ(ppm_lookupcolor(hash.get(), &chv.get()[i].color), i);
    }
}

// pm_bitread returns the number of bytes it took from the stream. Four bits from 0xA5 take one
// byte, 0xA, and the next four, 0x5, are already held. One bit of 0x0F takes a byte and leaves
// seven held. Sixteen bits then need two more bytes, and all four bytes are used, so the stream is
// at its end.
TEST_F(Lib, BitReaderTakesBytesOnlyWhenNeeded) {
    FILE* f = input(std::string("\xA5\x0F\xFF\x80", 4));
    BitReader* r = pm_bitinit(f, "r");
    ASSERT_NE(r, nullptr);
    unsigned long v = 0;
    EXPECT_EQ(pm_bitread(r, 4, &v), 1);
    EXPECT_EQ(v, 0xAu);
    EXPECT_EQ(pm_bitread(r, 4, &v), 0);  // already held
    EXPECT_EQ(v, 0x5u);
    EXPECT_EQ(pm_bitread(r, 1, &v), 1);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(pm_bitread(r, 16, &v), 2);  // 7 held + 9 more
    EXPECT_EQ(v, 0x1FFFu);  // 0001111 11111111 1
    EXPECT_EQ(pm_bitfini(r), 0);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);

    // a read that needs no new byte leaves the stream where it was
    f = input("\xF0\x42");
    r = pm_bitinit(f, "r");
    EXPECT_EQ(pm_bitread(r, 3, &v), 1);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(pm_bitfini(r), 0);
    EXPECT_EQ(std::fgetc(f), 0x42);
    std::fclose(f);

    f = input("\x01");
    r = pm_bitinit(f, "r");
    EXPECT_EQ(pm_bitread(r, 8, &v), 1);
    // -1 signals that no byte was left to supply the bit. A null stream gives no reader at all.
    EXPECT_EQ(pm_bitread(r, 1, &v), -1);  // end of data
    EXPECT_EQ(pm_bitfini(r), 0);
    std::fclose(f);
    EXPECT_EQ(pm_bitinit(nullptr, "r"), nullptr);
}

// Reading 12 34 big-endian gives 0x1234, and little-endian gives 0x3412. Both 80 00 00 01
// big-endian and 01 00 00 80 little-endian give 0x80000001. All 12 bytes are then used, so the
// next read returns -1.
TEST_F(Lib, ByteOrderAndUnknownSize) {
    FILE* f = input(std::string("\x12\x34\x12\x34\x80\x00\x00\x01\x01\x00\x00\x80", 12));
    std::int16_t s;
    std::int32_t l;
    EXPECT_EQ(pm_readbigshort(f, &s), 0);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(pm_readlittleshort(f, &s), 0);
    EXPECT_EQ(s, 0x3412);
    EXPECT_EQ(pm_readbiglong(f, &l), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(l), 0x80000001u);
    EXPECT_EQ(pm_readlittlelong(f, &l), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(l), 0x80000001u);
    EXPECT_EQ(pm_readbigshort(f, &s), -1);
    std::fclose(f);

    // Writers follow the same orders: 0xBEEF becomes BE EF, 0x01020304 becomes 01 02 03 04, and
    // 0x0102 little-endian becomes 02 01.
    const std::string w = capture([](FILE* out) {
        pm_writebigshort(out, static_cast<std::int16_t>(0xBEEF));
        pm_writebiglong(out, 0x01020304);
        pm_writelittleshort(out, 0x0102);
    });
    EXPECT_EQ(w, std::string("\xBE\xEF\x01\x02\x03\x04\x02\x01", 8));

    std::string big(200000, 'x');
    big[123456] = 'y';
    f = input(big);
    // One byte is consumed first. The unknown-size reader starts at the current position, so
    // 199999 bytes remain, and the 'y' moves from index 123456 to 123455.
    std::fgetc(f);
    long count = 0;
    const std::vector<unsigned char> all = pm_read_unknown_size(f, &count);
    std::fclose(f);
    EXPECT_EQ(count, 199999);
    ASSERT_EQ(all.size(), 199999u);
    EXPECT_EQ(all[123455], 'y');

    // The number of bits is the fewest that hold the maxval, so 256 needs 9. The reverse gives 2
    // to the bits, minus 1.
    EXPECT_EQ(pm_maxvaltobits(1), 1);
    EXPECT_EQ(pm_maxvaltobits(255), 8);
    EXPECT_EQ(pm_maxvaltobits(256), 9);
    EXPECT_EQ(pm_maxvaltobits(65535), 16);
    EXPECT_EQ(pm_bitstomaxval(8), 255);
    EXPECT_EQ(pm_bitstomaxval(16), 65535);
}

TEST_F(Lib, AllocationRefusesAbsurdSizes) {
    // A negative count must be refused. SIZE_MAX / 2 * 3 overflows size_t, and the product must be
    // refused rather than wrap.
    EXPECT_THROW(pm_allocrow(-1, 6), LibError);
    EXPECT_THROW(maplib::mul_size(SIZE_MAX / 2, 3), LibError);
    maplib::Row<pixel> empty(0);  // zero width is a valid row
    EXPECT_EQ(empty.size(), 0u);
}

}  // namespace

namespace {

// A 3 x 2 color map with samples 1 through 18, so the last pixel of the second row is {16, 17,
// 18}.
TEST_F(Lib, ArrayAdoptsReaderResultInOneExpression) {
    FILE* f = input(ppm(3, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    // Starting at -1 makes it show if the array took the sizes before the reader set them.
    int cols = -1, rows = -1;
    pixval maxval;
    // The sizes are set by the reader, an argument of the same call.
    maplib::Array<pixel> a(ppm_readppm(f, &cols, &rows, &maxval), cols, rows);
    std::fclose(f);
    EXPECT_EQ(a.cols(), 3);
    EXPECT_EQ(a.height(), 2);
    EXPECT_EQ(a[1][2], (pixel{16, 17, 18}));
}

}  // namespace
