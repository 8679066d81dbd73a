// lzwimport: GIF files assembled here from named fields, with an LZW
// encoder of our own; ImageMagick's GIFs and its decoding as a peer.
#include <gtest/gtest.h>

#include <random>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// A run on damaged input ends with a map or a message: no signal, no hang
// (timeout's 124), no sanitizer report (which also exits with 1).
::testing::AssertionResult ends_cleanly(const Result& r) {
    // A signal, or any status other than 0 and 1 (timeout's 124 included), fails the run.
    if (r.signaled || (r.status != 0 && r.status != 1))
        return ::testing::AssertionFailure() << "status " << r.status << " " << r.err;
    // Sanitizer reports are caught by their text, since their exit status alone looks like an
    // ordinary failure.
    if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << r.err;
    return ::testing::AssertionSuccess();
}

using Table = Palette;

// Expected on standard error, with status 1, when the command line is rejected.
const std::string usage = "usage: lzwimport [-verbose] [-comments] [-image N] [GIFfile]\n";

// The color map of indices in stream order.
std::string expect_ppm(int w, int h, const std::vector<int>& indices, const Table& t, bool interlaced = false) {
    std::vector<int> rows(static_cast<std::size_t>(h));
    // For an interlaced image, order gives the image row of each stream row; otherwise stream rows
    // are image rows.
    const std::vector<int> order = interlaced ? gif_interlace_order(h) : std::vector<int>{};
    // Zero-filled, so pixels past the end of indices stay 0, 0, 0. Callers pass every pixel
    // wherever index 0 is not black.
    std::vector<int> samples(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int stream_row = static_cast<int>(i) / w;
        const int y = interlaced ? order[static_cast<std::size_t>(stream_row)] : stream_row;
        const int x = static_cast<int>(i) % w;
        // Each index must be below the table's size.
        const Rgb c = t[static_cast<std::size_t>(indices[i])];
        const std::size_t at = static_cast<std::size_t>((y * w + x) * 3);
        samples[at] = c.r;
        samples[at + 1] = c.g;
        samples[at + 2] = c.b;
    }
    // Always a color map at maxval 255, so it fits only the cases where the tool writes PPM.
    return ppm(w, h, 255, samples);
}

// four has non-gray entries, so images using it come out as color maps; bw lists white first.
const Table four = {{10, 20, 30}, {200, 100, 50}, {0, 0, 255}, {7, 7, 9}};
const Table bw = {{255, 255, 255}, {0, 0, 0}};
// Sixteen grays from 0 to 255 in steps of 17.
const Table gray16 = [] {
    Table t;
    for (int i = 0; i < 16; ++i) t.push_back({i * 17, i * 17, i * 17});
    return t;
}();

std::vector<int> pattern(std::size_t n, int colors, unsigned seed) {
    // mt19937's sequence is fixed by the standard, so one seed gives the same pixels everywhere
    // and failures reproduce.
    std::mt19937 gen(seed);
    std::vector<int> v(n);
    // Runs and repeats, so that strings grow long, plus noise.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = (gen() % 4 == 0) ? static_cast<int>(gen() % static_cast<unsigned>(colors))
                                : static_cast<int>((i / 7 + i / 97) % static_cast<std::size_t>(colors));
    return v;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Every case runs even after an earlier one fails; each message carries the case's label.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result r = run_tool("lzwimport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// The output kind follows the table. Black and white gives PBM, where 1 is black, so the bits
// follow the table's order. Tables of grays alone give PGM, and one non-gray entry gives PPM.
TEST(Lzwimport, OutputClassFollowsTheTable) {
    const std::vector<int> px = {0, 1, 1, 0, 1, 0};
    const Table light = {{200, 200, 200}, {100, 100, 100}};
    Table gray_but_one = gray16;
    gray_but_one[15] = {255, 255, 254};  // never used by the pixels
    // In gray16, indices 0, 5, 15 and 3 are the grays 0, 85, 255 and 51.
    const std::vector<int> g = {0, 5, 15, 3};
    // A local table replaces the global one for its image. With no table at all, every pixel comes
    // out black in a color map, and -verbose names the kind UNKNOWN!.
    run_cases({
        {"black and white: bit map (white first)", {}, gif_header(bw) + gif_image(3, 2, px) + ";",
         pbm(3, 2, {0, 1, 1, 0, 1, 0}), "", 0},
        {"black and white: bit map (black first)", {}, gif_header({{0, 0, 0}, {255, 255, 255}}) + gif_image(3, 2, px) + ";",
         pbm(3, 2, {1, 0, 0, 1, 0, 1}), "", 0},
        {"two other grays: gray map, not lost to black and white", {}, gif_header(light) + gif_image(3, 2, px) + ";",
         pgm(3, 2, 255, {200, 100, 100, 200, 100, 200}), "", 0},
        {"16 grays: gray map at 255", {}, gif_header(gray16) + gif_image(2, 2, g, 4) + ";",
         pgm(2, 2, 255, {0, 85, 255, 51}), "", 0},
        {"one color entry anywhere: color map", {}, gif_header(gray_but_one) + gif_image(2, 2, g, 4) + ";",
         ppm(2, 2, 255, {0, 0, 0, 85, 85, 85, 255, 255, 254, 51, 51, 51}), "", 0},
        {"local table wins over the global one", {}, gif_header(bw) + gif_image(3, 2, px, 2, four) + ";",
         expect_ppm(3, 2, px, four), "", 0},
        {"color table of four", {}, gif_header(four) + gif_image(3, 2, {0, 1, 2, 3, 2, 1}) + ";",
         expect_ppm(3, 2, {0, 1, 2, 3, 2, 1}, four), "", 0},
        {"no table at all: black color map", {"-verbose"}, gif_header({}) + gif_image(2, 1, {1, 0}) + ";",
         ppm(2, 1, 255, {0, 0, 0, 0, 0, 0}),
         "lzwimport: reading 2 by 1 GIF image\nlzwimport: writing a UNKNOWN! file\n", 0},
    });
}

TEST(Lzwimport, HeaderAndBlockErrors) {
    // A 1 by 1 image of index 1, which is black under bw.
    const std::string ok_image = gif_image(1, 1, {1});
    // A bad magic, version, descriptor or table stops the run with status 1 and no output, and
    // code sizes 12 and 255 are rejected. An -image beyond the count reports how many images were
    // found, while 0 or a negative number selects none and succeeds with empty output. A zero byte
    // between blocks is reported and skipped. Bytes after the ';' trailer are never read. Without
    // a trailer, the image is written before the end of file fails the run.
    run_cases({
        {"empty input", {}, "", "", "lzwimport: error reading magic number\n", 1},
        {"short magic", {}, "GIF8", "", "lzwimport: error reading magic number\n", 1},
        {"not a GIF", {}, "PNG89a" + std::string(7, '\0'), "", "lzwimport: not a GIF file\n", 1},
        {"version 88a", {}, gif_header(bw, 0, "88a") + ok_image + ";", "",
         "lzwimport: bad version number, not '87a' or '89a'\n", 1},
        {"version 87a is read", {}, gif_header(bw, 0, "87a") + ok_image + ";", pbm(1, 1, {1}), "", 0},
        {"screen descriptor cut", {}, gif_header(bw).substr(0, 10), "", "lzwimport: failed to read screen descriptor\n",
         1},
        {"global table cut", {}, gif_header(four).substr(0, 20), "", "lzwimport: bad colormap\n", 1},
        {"local table cut", {}, gif_header(bw) + gif_image(1, 1, {1}, 2, four).substr(0, 15), "",
         "lzwimport: bad colormap\n", 1},
        {"descriptor cut", {}, gif_header(bw) + ",abc", "", "lzwimport: couldn't read left/top/width/height\n", 1},
        {"no code size byte", {}, gif_header(bw) + ok_image.substr(0, 10), "",
         "lzwimport: EOF / read error on image data\n", 1},
        {"no trailer and no image", {}, gif_header(bw), "", "lzwimport: EOF / read error on image data\n", 1},
        {"extension label missing", {}, gif_header(bw) + "!", "",
         "lzwimport: OF / read error on extention function code\n", 1},
        {"code size 12", {}, gif_header(bw) + gif_image_block(1, 1, 12, gif_sub_blocks("\x01\x02")) + ";", "",
         "lzwimport: error reading image\n", 1},
        {"code size 255", {}, gif_header(bw) + gif_image_block(1, 1, 255, gif_sub_blocks("\x01\x02")) + ";", "",
         "lzwimport: error reading image\n", 1},
        {"no images", {}, gif_header(bw) + ";", "", "lzwimport: only 0 image found in file\n", 1},
        {"second of one", {"-image", "2"}, gif_header(bw) + ok_image + ";", "",
         "lzwimport: only 1 image found in file\n", 1},
        {"third of two", {"-image", "3"}, gif_header(bw) + ok_image + ok_image + ";", "",
         "lzwimport: only 2 images found in file\n", 1},
        {"image 0 selects none", {"-image", "0"}, gif_header(bw) + ok_image + ";", "", "", 0},
        {"negative image selects none", {"-image", "-4"}, gif_header(bw) + ok_image + ";", "", "", 0},
        {"bogus zero byte between blocks", {}, gif_header(bw) + std::string(1, '\0') + ok_image + ";", pbm(1, 1, {1}),
         "lzwimport: bogus character 0x00, ignoring\n", 0},
        {"bogus byte after the trailer is never read", {}, gif_header(bw) + ok_image + ";x", pbm(1, 1, {1}), "", 0},
        {"missing trailer: image written, then the end of file is an error", {}, gif_header(bw) + ok_image,
         pbm(1, 1, {1}), "lzwimport: EOF / read error on image data\n", 1},
    });
}

TEST(Lzwimport, CommandLine) {
    TempDir dir;
    // A 2 by 1 image, black then white.
    const std::string gif = gif_header(bw) + gif_image(2, 1, {1, 0}) + ";";
    const std::string path = dir.write("a.gif", gif);
    const std::string out = pbm(2, 1, {1, 0});
    // The file may be named, given as a lone dash, or left to standard input. Options may be
    // shortened to two characters such as -i. A second file, an unknown option, or -image without
    // an integer gives the usage line.
    run_cases({
        {"standard input", {}, gif, out, "", 0},
        {"named file", {path}, "", out, "", 0},
        {"lone dash is standard input", {"-"}, gif, out, "", 0},
        {"options shortened to two letters", {"-i", "1", "-c", "-v", path}, "", out,
         "lzwimport: reading 2 by 1 GIF image\nlzwimport: writing a PBM file\n", 0},
        {"surplus argument", {path, path}, "", "", usage, 1},
        {"unknown option", {"-x", path}, "", "", usage, 1},
        {"one letter is too short", {"-v", "-i"}, gif, "", usage, 1},
        {"-image without a number", {"-image"}, gif, "", usage, 1},
        {"-image with text", {"-image", "two"}, gif, "", usage, 1},
        {"missing file", {"/nonexistent/a.gif"}, "", "", "lzwimport: /nonexistent/a.gif: No such file or directory\n",
         1},
    });
}

TEST(Lzwimport, AspectWarnings) {
    const std::string rest = gif_image(1, 1, {1}) + ";";
    const std::string out = pbm(1, 1, {1});
    // The warning follows (aspect + 15) / 64. 49 gives 64 / 64, which is square. 1 gives 0.25,
    // fixed by x scale 4, and 113 gives 2, fixed by y scale 2. Aspect 0 gives no warning at all.
    run_cases({
        {"aspect 0", {}, gif_header(bw, 0) + rest, out, "", 0},
        {"aspect 49 is square", {}, gif_header(bw, 49) + rest, out, "", 0},
        {"aspect 1: x scale 4", {}, gif_header(bw, 1) + rest, out,
         "lzwimport: warning - non-square pixels; to fix do a 'resize -xscale 4'\n", 0},
        {"aspect 113: y scale 2", {}, gif_header(bw, 113) + rest, out,
         "lzwimport: warning - non-square pixels; to fix do a 'resize -yscale 2'\n", 0},
        // (2 + 15) / 64 = 0.265625; 1 / that = 3.76470588...
        {"aspect 2: six digits", {}, gif_header(bw, 2) + rest, out,
         "lzwimport: warning - non-square pixels; to fix do a 'resize -xscale 3.76471'\n", 0},
    });
}

TEST(Lzwimport, ExtensionsAndComments) {
    // A comment extension of two sub-blocks: the count and bytes of ab without their terminator,
    // then a complete sub-block chain for c.
    const std::string comment = "!\xfe" + gif_sub_blocks("ab") .substr(0, 3) + gif_sub_blocks("c");
    const std::string rest = gif_image(1, 1, {1}) + ";";
    const std::string out = pbm(1, 1, {1});
    // Unknown, plain text and application extensions are named on standard error even without
    // options. Graphic control is silent, with or without a sub-block. Comments print only with
    // -comments or -verbose, one line per sub-block, and are cut at a zero byte. An extension cut
    // short ends its skipping with an error; the block loop then meets the end of file and fails
    // the run.
    run_cases({
        {"unknown label reported without -verbose", {}, gif_header(bw) + "!\x02" + gif_sub_blocks("xyz") + rest, out,
         "lzwimport: got a 'UNKNOWN (0x02)' extension\n", 0},
        {"plain text", {}, gif_header(bw) + "!\x01" + gif_sub_blocks(std::string(300, 'p')) + rest, out,
         "lzwimport: got a 'Plain Text Extension' extension\n", 0},
        {"application", {}, gif_header(bw) + "!\xff" + gif_sub_blocks("NETSCAPE2.0", 255, false) +
                                gif_sub_blocks(std::string("\x01\x00\x00", 3)) + rest,
         out, "lzwimport: got a 'Application Extension' extension\n", 0},
        {"graphic control is silent", {}, gif_header(bw) + "!\xf9" + gif_sub_blocks(std::string("\x05\x00\x00\x01", 4)) + rest,
         out, "", 0},
        {"graphic control with no sub-block", {}, gif_header(bw) + "!\xf9" + std::string(1, '\0') + rest, out, "", 0},
        {"comment silent by default", {}, gif_header(bw) + comment + rest, out, "", 0},
        {"two comment sub-blocks, two lines", {"-comments"}, gif_header(bw) + comment + rest, out,
         "lzwimport: gif comment: ab\nlzwimport: gif comment: c\n", 0},
        {"comment text stops at a zero byte", {"-comments"},
         gif_header(bw) + "!\xfe" + gif_sub_blocks(std::string("hi\0there", 8)) + rest, out, "lzwimport: gif comment: hi\n", 0},
        {"verbose shows comments", {"-verbose"}, gif_header(bw) + comment + rest, out,
         "lzwimport: gif comment: ab\nlzwimport: gif comment: c\nlzwimport: reading 1 by 1 GIF image\n"
         "lzwimport: writing a PBM file\n",
         0},
        {"extension cut short: its skipping ends, then the block loop meets the end", {},
         gif_header(bw) + "!\x02\x05" "ab", "",
         "lzwimport: got a 'UNKNOWN (0x02)' extension\nlzwimport: error in reading DataBlock\n"
         "lzwimport: EOF / read error on image data\n",
         1},
        {"extension without terminator", {}, gif_header(bw) + "!\x02\x02" "ab", "",
         "lzwimport: got a 'UNKNOWN (0x02)' extension\nlzwimport: error in getting DataBlock size\n"
         "lzwimport: EOF / read error on image data\n",
         1},
    });
}

TEST(Lzwimport, ImageSelection) {
    const std::vector<int> a = {0, 1, 2, 3}, b = {3, 3, 2, 2, 1, 1};
    // Two images over four with an unknown extension between them. Its message appears in every
    // run, because the whole file is read.
    const std::string gif = gif_header(four) + gif_image(2, 2, a) + "!\x02" + gif_sub_blocks("x") + gif_image(3, 2, b) + ";";
    // The -verbose order shows that the tool writes the selected image and then keeps reading,
    // decoding later images and discarding them. So a later image with code size 13 fails the run
    // after the first map is already out.
    run_cases({
        {"first by default", {}, gif, expect_ppm(2, 2, a, four), "lzwimport: got a 'UNKNOWN (0x02)' extension\n", 0},
        {"second, first skipped", {"-verbose", "-image", "2"}, gif, expect_ppm(3, 2, b, four),
         "lzwimport: skipping image...\nlzwimport: got a 'UNKNOWN (0x02)' extension\n"
         "lzwimport: reading 3 by 2 GIF image\nlzwimport: writing a PPM file\n",
         0},
        {"later images are decoded and discarded", {"-verbose"}, gif, expect_ppm(2, 2, a, four),
         "lzwimport: reading 2 by 2 GIF image\nlzwimport: writing a PPM file\n"
         "lzwimport: got a 'UNKNOWN (0x02)' extension\nlzwimport: skipping image...\n",
         0},
        {"a broken later image still fails the run after the output", {},
         gif_header(four) + gif_image(2, 2, a) + gif_image_block(1, 1, 13, gif_sub_blocks("x")) + ";", expect_ppm(2, 2, a, four),
         "lzwimport: error reading image\n", 1},
    });
}

TEST(Lzwimport, Interlace) {
    // Row r of the image is colored r; stream order is the interlace order.
    const Table rows_table = [] {
        Table t;
        for (int i = 0; i < 16; ++i) t.push_back({i, 100 + i, 200});
        return t;
    }();
    for (int h : {1, 2, 3, 4, 5, 8, 9, 13}) {
        std::vector<int> stream;
        for (int y : gif_interlace_order(h))
            for (int x = 0; x < 3; ++x) stream.push_back(y);
        std::vector<int> rows_in_order;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x) rows_in_order.push_back(y);
        const Result r = run_tool("lzwimport", {}, gif_header(rows_table) + gif_image(3, h, stream, 4, {}, true) + ";");
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_EQ(r.out, expect_ppm(3, h, rows_in_order, rows_table)) << h;
    }
    // Height 3 by hand: stream rows go to 0, 2, 1.
    const Result r = run_tool("lzwimport", {"-verbose"}, gif_header(four) + gif_image(1, 3, {1, 2, 3}, 2, {}, true) + ";");
    EXPECT_EQ(r.out, ppm(1, 3, 255, {200, 100, 50, 7, 7, 9, 0, 0, 255}));
    EXPECT_EQ(r.err, "lzwimport: reading 1 by 3 interlaced GIF image\nlzwimport: writing a PPM file\n");
}

// Long streams: the code width grows to 12 bits and the table fills, with
// and without a clear code when it is full, and sub-blocks of any size.
TEST(Lzwimport, LongStreamsAndSubBlockSizes) {
    Table t256;
    // All 256 entries, with blue running opposite to red.
    for (int i = 0; i < 256; ++i) t256.push_back({i, (i * 7) & 255, 255 - i});
    const int w = 200, h = 150;
    // 30000 pixels over all 256 indices.
    const std::vector<int> px = pattern(static_cast<std::size_t>(w * h), 256, 1);
    const std::string want = expect_ppm(w, h, px, t256);
    for (bool clear : {true, false}) {
        const std::string data = lzw_encode(px, 8, clear);
        // The same code stream is split into sub-blocks of 255 down to 1 byte, so codes straddle
        // sub-block boundaries.
        for (std::size_t block : {255u, 254u, 100u, 3u, 2u, 1u}) {
            const std::string gif = gif_header(t256) + gif_image_block(w, h, 8, gif_sub_blocks(data, block)) + ";";
            const Result r = run_tool("lzwimport", {}, gif);
            EXPECT_EQ(r.status, 0) << clear << " " << block << r.err;
            EXPECT_TRUE(r.out == want) << "clear " << clear << " block " << block;
        }
    }
    // Other code sizes, up to 11 (12-bit codes from the start).
    for (int s : {2, 3, 7, 9, 11}) {
        const int colors = 4;
        // The indices stay below 4 at every code size, so only the code widths change.
        const std::vector<int> v = pattern(5000, colors, static_cast<unsigned>(s));
        const std::string gif = gif_header(four) + gif_image_block(100, 50, s, gif_sub_blocks(lzw_encode(v, s))) + ";";
        const Result r = run_tool("lzwimport", {}, gif);
        EXPECT_EQ(r.status, 0) << s << r.err;
        EXPECT_TRUE(r.out == expect_ppm(100, 50, v, four)) << "code size " << s;
    }
}

TEST(Lzwimport, CodeStreamsByHand) {
    // Code size 2: clear 4, end 5, first free entry 6, codes 3 bits wide.
    auto gif = [](int w, int h, const std::vector<std::pair<int, int>>& codes, const Table& t = four) {
        return gif_header(t) + gif_image_block(w, h, 2, gif_sub_blocks(gif_pack_codes(codes))) + ";";
    };
    // In the loop case, clear, 7, 6 and 0 define entries 6 and 7, leaving 8 as the next free
    // entry, so the last two codes are 4 bits wide. With code size 9, clear and end are 512 and
    // 513 and codes are 10 bits. Leftover codes are reported, and the unread data terminator then
    // reaches the block loop as a bogus zero byte.
    run_cases({
        // Code 6 arrives before it is defined: the string of 1 plus its own first index.
        {"KwKwK", {}, gif(3, 1, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}), expect_ppm(3, 1, {1, 1, 1}, four), "", 0},
        {"clear codes before the first code are passed over", {},
         gif(2, 1, {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {3, 3}, {5, 3}}), expect_ppm(2, 1, {2, 3}, four), "", 0},
        {"clear mid-stream restarts the table", {},
         gif(4, 1, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {0, 3}, {5, 3}}), expect_ppm(4, 1, {1, 2, 3, 0}, four), "",
         0},
        // The end code comes after two of six pixels: the rest are index 0.
        {"short data: unreached pixels are index 0", {}, gif(3, 2, {{4, 3}, {1, 3}, {1, 3}, {5, 3}}),
         expect_ppm(3, 2, {1, 1, 0, 0, 0, 0}, four), "", 0},
        {"more data than pixels", {}, gif(2, 1, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}),
         expect_ppm(2, 1, {1, 2}, four),
         "lzwimport: too much input data, ignoring extra...\nlzwimport: bogus character 0x00, ignoring\n", 0},
        // Index 300 lies beyond the table planes; code size 9 makes it a root code.
        {"index beyond 256 is index 0", {},
         gif_header(four) + gif_image_block(2, 1, 9, gif_sub_blocks(gif_pack_codes({{512, 10}, {300, 10}, {1, 10}, {513, 10}}))) +
             ";",
         expect_ppm(2, 1, {0, 1}, four), "", 0},
        // Self-reference: after a clear the first code is the undefined 6;
        // code 6 again defines entry 6 with prefix 6, and the third 6 loops.
        {"entry that is its own prefix", {}, gif(10, 1, {{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}), "",
         "lzwimport: circular table entry BIG ERROR\n", 1},
        // Entry 6 gets prefix 7 and entry 7 prefix 6: a loop of two.
        {"loop through two entries", {}, gif(20, 1, {{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}, {5, 4}}), "",
         "lzwimport: circular table entry BIG ERROR\n", 1},
        // Two codes then the terminator with no end code: the next code
        // would start past the data.
        {"data runs out without an end code", {}, gif(3, 1, {{4, 3}, {1, 3}}), "",
         "lzwimport: ran off the end of my bits\n", 1},
    });
}

// Without a terminator or trailer after the end code, the map is still written, and reading on for
// the terminator ends in three messages and status 1.
TEST(Lzwimport, EndOfDataHandling) {
    const std::string codes = gif_pack_codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});  // 12 bits, end code inside
    // The end code is met before the terminator is read: the rest is skipped.
    run_cases({
        {"sub-blocks after the end code are skipped", {},
         gif_header(four) + gif_image_block(2, 1, 2, gif_sub_blocks(codes, 255, false) + gif_sub_blocks("junk")) + ";",
         expect_ppm(2, 1, {1, 2}, four), "", 0},
        {"end code but no terminator before the end of file", {},
         gif_header(four) + gif_image_block(2, 1, 2, gif_sub_blocks(codes, 255, false)), expect_ppm(2, 1, {1, 2}, four),
         "lzwimport: error in getting DataBlock size\nlzwimport: missing EOD in data stream (common occurence)\n"
         "lzwimport: EOF / read error on image data\n",
         1},
        // Extra data in more sub-blocks: what the decoder has not taken is
        // left to the block loop, which passes its bytes over one by one
        // (count 1, the last data byte 0x14, the terminator) and still
        // finds the second image.
        {"too much data, then a second image", {},
         gif_header(four) +
             gif_image_block(1, 1, 2,
                         gif_sub_blocks(gif_pack_codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}, {1, 3}, {5, 3}}), 1)) +
             gif_image(1, 1, {3}) + ";",
         expect_ppm(1, 1, {1}, four),
         "lzwimport: too much input data, ignoring extra...\nlzwimport: bogus character 0x01, ignoring\n"
         "lzwimport: bogus character 0x14, ignoring\nlzwimport: bogus character 0x00, ignoring\n",
         0},
        // After the end code nothing more is read for that image.
        {"a short image reads nothing past its end code", {},
         gif_header(four) + gif_image(2, 2, {1}) + gif_image(1, 1, {2}) + ";", expect_ppm(2, 2, {1, 0, 0, 0}, four), "", 0},
    });
}

TEST(Lzwimport, ShortInterlacedDataLeavesUnreachedRowsAtIndexZero) {
    // Height 10, interlaced: stream rows go to 0, 8, 4; then two pixels of row 2.
    std::vector<int> stream(3 * 2, 1);
    stream.push_back(2);
    stream.push_back(2);
    // Ten rows of two pixels. Rows 1, 3, 5, 7 and 9 belong to the last pass and stay at index 0.
    std::vector<int> want(20, 0);
    for (int y : {0, 8, 4})
        for (int x = 0; x < 2; ++x) want[static_cast<std::size_t>(y * 2 + x)] = 1;
    want[2 * 2] = want[2 * 2 + 1] = 2;
    // One pixel of row 6, the next row of the pass; its second stays index 0.
    stream.push_back(3);
    want[6 * 2] = 3;
    const Result r = run_tool("lzwimport", {}, gif_header(four) + gif_image(2, 10, stream, 2, {}, true) + ";");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expect_ppm(2, 10, want, four));
}

TEST(Lzwimport, EmptyImagesAreMaps) {
    // An image with zero width or height still writes a header-only map of that size.
    run_cases({
        // An empty stream is a clear and an end code; after a clear the
        // first code is handed out as it comes, the end code included.
        // The data terminator is left unread, so the block loop meets it.
        {"zero width", {}, gif_header(four) + gif_image(0, 3, {}) + ";", ppm(0, 3, 255, {}),
         "lzwimport: too much input data, ignoring extra...\nlzwimport: bogus character 0x00, ignoring\n", 0},
        {"zero height", {}, gif_header(four) + gif_image(4, 0, {}) + ";", ppm(4, 0, 255, {}),
         "lzwimport: too much input data, ignoring extra...\nlzwimport: bogus character 0x00, ignoring\n", 0},
    });
}

// A tiny file that claims the largest image must fail or finish without
// touching memory for pixels the data never reaches.
TEST(Lzwimport, HugeClaimedSize) {
    // 65535 by 65535 is 4294836225 pixels, but the data holds only a clear and one index with no
    // end code. The decoder therefore runs out of bits, and nothing reaches standard output.
    const Result r = run_tool("lzwimport", {},
                              gif_header(bw) + gif_image_block(65535, 65535, 2, gif_sub_blocks(gif_pack_codes({{4, 3}, {1, 3}})), {},
                                                       false) +
                                  ";");
    EXPECT_TRUE(ends_cleanly(r));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lzwimport: ran off the end of my bits\n");
    EXPECT_EQ(r.out, "");
}

// A valid file with every kind of block; each prefix and each single-byte
// change must end with a message or a map, never a signal or a hang.
std::string rich_gif() {
    const std::vector<int> a = pattern(24 * 10, 4, 5), b = pattern(9 * 7, 16, 6);
    // Aspect byte 1, a comment, a graphic control, an interlaced 24 by 10 image, plain text, a 9
    // by 7 image with its own 16-gray table, and an application extension.
    return gif_header(four, 1) + "!\xfe" + gif_sub_blocks("a comment") + "!\xf9" + gif_sub_blocks(std::string("\x04\0\0\0", 4)) +
           gif_image(24, 10, a, 2, {}, true, 17) + "!\x01" + gif_sub_blocks("text") + gif_image(9, 7, b, 4, gray16) +
           "!\xff" + gif_sub_blocks("APP") + ";";
}

TEST(Lzwimport, EveryPrefixEndsCleanly) {
    const std::string gif = rich_gif();
    // Prefixes are run both for the first image and with -image 2, so damage reaches whichever
    // image is decoded for output.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-image", "2"}}) {
        const Result full = run_tool("lzwimport", args, gif);
        // The whole file must succeed first, so later failures come from cutting it.
        ASSERT_EQ(full.status, 0) << full.err;
        for (std::size_t n = 0; n < gif.size(); ++n) {
            // Under timeout, a hang ends after 20 seconds with status 124, which ends_cleanly
            // rejects.
            std::vector<std::string> cmd = {"20", tool_path("lzwimport")};
            cmd.insert(cmd.end(), args.begin(), args.end());
            const Result r = run_program("timeout", cmd, gif.substr(0, n));
            EXPECT_TRUE(ends_cleanly(r)) << "prefix " << n;
        }
    }
}

TEST(Lzwimport, CorruptedBytesEndCleanly) {
    const std::string gif = rich_gif();
    // A fixed seed gives the same corrupted files on every run.
    std::mt19937 gen(7);
    for (std::size_t i = 0; i < gif.size(); ++i) {
        std::string bad = gif;
        // Byte i gets a random value, which may equal the old one. Every third file also changes
        // the byte at (i * 7) mod size.
        bad[i] = static_cast<char>(gen() & 255);
        if (i % 3 == 0) bad[(i * 7) % gif.size()] = static_cast<char>(gen() & 255);
        const Result r = run_program("timeout", {"20", tool_path("lzwimport"), "-verbose"}, bad);
        EXPECT_TRUE(ends_cleanly(r)) << "byte " << i;
    }
}

// ImageMagick writes the GIFs and reports their pixels.
TEST(Lzwimport, AgreesWithImageMagick) {
    // Skipped when convert is missing.
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir dir;
    struct Peer {
        const char* name;
        std::vector<std::string> make;
    };
    // Five GIFs: 256 colors, 200 interlaced colors, a 16-level gray gradient, a monochrome
    // checkerboard, and a red square with a blue rectangle.
    const Peer peers[] = {
        {"plasma256.gif", {"-size", "123x77", "plasma:fractal", "-colors", "256"}},
        {"plasma_il.gif", {"-size", "123x77", "plasma:fractal", "-colors", "200", "-interlace", "GIF"}},
        {"gray.gif", {"-size", "64x33", "gradient:black-white", "-colorspace", "Gray", "-colors", "16"}},
        {"mono.gif", {"-size", "41x19", "pattern:checkerboard", "-monochrome"}},
        {"few.gif", {"-size", "30x30", "xc:red", "-fill", "blue", "-draw", "rectangle 3,3 12,20"}},
    };
    for (const Peer& p : peers) {
        std::vector<std::string> args = p.make;
        args.push_back(dir.file(p.name));
        ASSERT_EQ(run_program("convert", args).status, 0) << p.name;
        const Result mine = run_tool("lzwimport", {dir.file(p.name)});
        ASSERT_EQ(mine.status, 0) << p.name << mine.err;
        // convert dumps its own decoding as raw 8-bit RGB bytes, three per pixel, with no header.
        const Result theirs = run_program("convert", {dir.file(p.name), "-depth", "8", "rgb:-"});
        ASSERT_EQ(theirs.status, 0) << p.name;
        const Map m = parse_map(mine.out);
        std::string rgb;
        // Expands the tool's map to the same RGB bytes. Color maps give three samples, gray maps
        // repeat one, and bit maps turn 1 into black 0 and 0 into white 255. Each sample is cast
        // to one byte to match convert's 8-bit output.
        for (std::size_t i = 0; i < m.samples.size();) {
            if (m.kind == '6' || m.kind == '3') {
                rgb += static_cast<char>(m.samples[i++]);
                rgb += static_cast<char>(m.samples[i++]);
                rgb += static_cast<char>(m.samples[i++]);
            } else {
                int v = m.samples[i++];
                if (m.kind == '4' || m.kind == '1') v = v ? 0 : 255;
                rgb += std::string(3, static_cast<char>(v));
            }
        }
        // Comparing with == rather than EXPECT_EQ keeps the large byte strings out of the failure
        // report.
        EXPECT_TRUE(rgb == theirs.out) << p.name << " kind " << m.kind;
    }
}

}  // namespace
