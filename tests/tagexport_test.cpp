/*
 * Runs tagexport on PBM, PGM and PPM maps and checks the TIFF bytes it writes. Tiff and parse_tiff
 * read the first image directory into a map keyed by tag. num, text and has answer the field
 * checks, and raster rebuilds the uncompressed strips. The tests cover the sample layout chosen
 * for each input kind, the field each option sets, color map contents and scaling, and refused
 * input. They also check that file and pipe output agree and, where the tools are installed,
 * decoding by tiffinfo, ImageMagick convert and tiff2rgba for every picture in pictures() with
 * every option set in compressions().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// The first directory of a classic TIFF file, read by hand so that field
// checks need no outside program.
struct Tiff {
    // parse_tiff sets this from the byte order mark, and u and sample16 read multi-byte values in
    // this order.
    bool little = true;
    // One directory entry: type is the TIFF field type, text is filled for type 2, and nums is
    // filled for every other type.
    struct Field {
        int type = 0;
        std::vector<std::uint32_t> nums;
        std::string text;
    };
    // Keyed by tag number; a tag that appears twice keeps its last entry.
    std::map<int, Field> fields;
    // The whole TIFF file; u reads values from it and raster cuts the strips out of it.
    std::string file;

    // Reads an n-byte unsigned value at offset at, and throws when the read would pass the end. In
    // a little-endian file the bytes 2A 00 read with n = 2 take index 1 first, giving 0x002A = 42.
    std::uint32_t u(std::size_t at, int n) const {
        if (at + static_cast<std::size_t>(n) > file.size()) throw std::runtime_error("offset outside the file");
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(file[at + static_cast<std::size_t>(little ? n - 1 - i : i)]);
            v = (v << 8) | b;
        }
        return v;
    }
    bool has(int tag) const { return fields.count(tag) != 0; }
    // Returns only the first value. It throws both for an absent tag and for a text field, whose
    // nums stays empty.
    std::uint32_t num(int tag) const {
        const auto it = fields.find(tag);
        if (it == fields.end() || it->second.nums.empty())
            throw std::runtime_error("no field " + std::to_string(tag));
        return it->second.nums[0];
    }
    // fields.at throws std::out_of_range for an absent tag.
    std::string text(int tag) const { return fields.at(tag).text; }
    // The strips one after the other; with no compression, the raster.
    // FillOrder 2 stores each byte's bits in reverse.
    std::string raster() const {
        // Offsets from tag 273 and byte counts from tag 279 are paired by index. at or substr
        // throws when there are fewer counts than offsets or an offset lies past the end of the
        // file.
        const Field& off = fields.at(273);
        const Field& len = fields.at(279);
        std::string out;
        for (std::size_t i = 0; i < off.nums.size(); ++i) out += file.substr(off.nums[i], len.nums.at(i));
        if (has(266) && num(266) == 2) {
            for (char& c : out) {
                unsigned v = static_cast<unsigned char>(c), r = 0;
                // Bit b moves to bit 7 - b, so 0x5f becomes 0xfa.
                for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
                c = static_cast<char>(r);
            }
        }
        return out;
    }
    // A sample of a 16-bit raster in the file's byte order.
    int sample16(const std::string& raster, std::size_t i) const {
        // Sample i occupies bytes 2i and 2i + 1; in a little-endian file, FF 7F gives 0x7FFF =
        // 32767.
        const auto a = static_cast<unsigned char>(raster.at(2 * i));
        const auto b = static_cast<unsigned char>(raster.at(2 * i + 1));
        return little ? a | (b << 8) : (a << 8) | b;
    }
};

// Throws std::runtime_error for anything that is not a classic TIFF header. It reads only the
// first directory: a 2-byte entry count, then 12-byte entries holding tag, type, count and
// value-or-offset.
Tiff parse_tiff(const std::string& file) {
    Tiff t;
    t.file = file;
    if (file.size() < 8) throw std::runtime_error("no TIFF header");
    if (file.compare(0, 2, "II") == 0) t.little = true;
    else if (file.compare(0, 2, "MM") == 0) t.little = false;
    else throw std::runtime_error("bad byte order mark");
    if (t.u(2, 2) != 42) throw std::runtime_error("not classic TIFF");
    const std::size_t ifd = t.u(4, 4);
    const std::uint32_t n = t.u(ifd, 2);
    for (std::uint32_t e = 0; e < n; ++e) {
        const std::size_t at = ifd + 2 + 12 * e;
        const int tag = static_cast<int>(t.u(at, 2));
        Tiff::Field f;
        f.type = static_cast<int>(t.u(at + 2, 2));
        const std::uint32_t count = t.u(at + 4, 4);
        // Type 3 values take 2 bytes and type 4 values take 4; any other type is read as one byte
        // per value.
        const std::size_t size = f.type == 3 ? 2 : f.type == 4 ? 4 : 1;
        // Values of up to 4 bytes sit in the entry itself.
        const std::size_t data = std::size_t{count} * size <= 4 ? at + 8 : t.u(at + 8, 4);
        if (f.type == 2) {
            f.text = file.substr(data, count);
            // One trailing NUL is dropped, so that text() compares equal to plain strings.
            if (!f.text.empty() && f.text.back() == '\0') f.text.pop_back();
        } else {
            for (std::size_t i = 0; i < count; ++i) f.nums.push_back(t.u(data + i * size, static_cast<int>(size)));
        }
        t.fields[tag] = f;
    }
    return t;
}

// Each int is narrowed to a char, so values from 0x80 up keep their byte pattern.
std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// 17 x 17 distinct colors at maxval 1023: more than 256.
std::string many_colors() {
    std::vector<int> s;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) s.insert(s.end(), {x * 60, y * 60, 1023 - x - y});
    // Pixel (0, 0) is made white so that the scaling check can expect 255 in all three samples. It
    // stays distinct from every other pixel, whose blue is below 1023.
    s[0] = s[1] = s[2] = 1023;
    return ppm(17, 17, 1023, s);
}

// The status check does not stop the test, so a failed run still reaches parse_tiff, whose
// exception on non-TIFF output fails the test.
Tiff run_ok(const std::vector<std::string>& args, const std::string& in, std::string* err = nullptr) {
    const Result r = run_tool("tagexport", args, in);
    EXPECT_EQ(r.status, 0) << r.err;
    if (err) *err = r.err;
    return parse_tiff(r.out);
}

TEST(Tagexport, Kinds) {
    struct Case {
        const char* what;
        std::string in;
        int bits, spp, photometric;
        std::string raster;  // uncompressed strips
        bool colormap;
        std::string err;
    };
    const std::string map_msg = "tagexport: computing colormap...\n";
    // Rows are packed into whole bytes with zero padding, the first sample in the high bits. In
    // the bit map a black 1 becomes bit 0, so 1010000011 gives 0x5f and then 0x00 after padding.
    // Gray 3 packs 3 0 1 2 as 11 00 01 10 = 0xc6. A PPM whose colors are all gray keeps the gray
    // kind with a color map, and its samples are the gray values 15 and 5 in one byte.
    const Case cases[] = {
        {"bit map 10 columns: 2 bytes a row, black is 0",
         pbm(10, 2, {1, 0, 1, 0, 0, 0, 0, 0, 1, 1, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 1, 1, 1,
         bytes({0x5f, 0x00, 0xff, 0x80}), false, ""},
        {"gray 255: one byte a pixel", pgm(3, 1, 255, {0, 128, 255}), 8, 1, 1, bytes({0, 128, 255}), false, ""},
        {"gray 15: two samples a byte, first high", pgm(3, 1, 15, {1, 15, 8}), 4, 1, 1, bytes({0x1f, 0x80}), false, ""},
        {"gray 3: four samples a byte", pgm(5, 1, 3, {3, 0, 1, 2, 3}), 2, 1, 1, bytes({0xc6, 0xc0}), false, ""},
        // 0, 63, 127 in 7 bits: 0000000 0111111 1111111, then 3 zero bits.
        {"gray 100: 7 bits rescaled by 127/100, packed", pgm(3, 1, 100, {0, 50, 100}), 7, 1, 1, bytes({0x00, 0xff, 0xf8}),
         false, ""},
        // 5 bits: 31, 1, 16 -> 11111 00001 10000 0.
        {"gray 31: 5 bits across bytes", pgm(3, 1, 31, {31, 1, 16}), 5, 1, 1, bytes({0xf8, 0x60}), false, ""},
        {"gray 1: one bit", pgm(3, 1, 1, {1, 0, 1}), 1, 1, 1, bytes({0xa0}), false, ""},
        {"color, 2 colors: palette of indices", ppm(3, 1, 255, {0, 0, 0, 255, 0, 0, 0, 0, 0}), 8, 1, 3, bytes({0, 1, 0}),
         true, map_msg + "tagexport: 2 colors found\n"},
        {"color, all gray: gray kind with a ColorMap", ppm(2, 1, 15, {15, 15, 15, 5, 5, 5}), 4, 1, 1, bytes({0xf5}), true,
         map_msg + "tagexport: 2 colors found\n"},
        {"one color is a palette", ppm(1, 1, 255, {1, 2, 3}), 8, 1, 3, bytes({0}), true, map_msg + "tagexport: 1 colors found\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        // With -none the strips are the raw samples that raster() returns.
        const Tiff t = run_ok({"-none"}, c.in, &err);
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(t.num(258), static_cast<std::uint32_t>(c.bits)) << c.what;
        EXPECT_EQ(t.num(277), static_cast<std::uint32_t>(c.spp)) << c.what;
        EXPECT_EQ(t.num(262), static_cast<std::uint32_t>(c.photometric)) << c.what;
        EXPECT_EQ(t.num(259), 1u) << c.what;
        EXPECT_EQ(t.has(320), c.colormap) << c.what;
        EXPECT_EQ(t.raster(), c.raster) << c.what;
    }
}

TEST(Tagexport, Fields) {
    TempDir dir;
    const std::string path = dir.write("in.pbm", pbm(10, 1, std::vector<int>(10, 1)));
    // The file path is given as an argument and nothing comes on standard input, so the defaults
    // are checked without options.
    Tiff t = run_ok({path}, "");
    EXPECT_EQ(t.num(256), 10u);
    EXPECT_EQ(t.num(257), 1u);
    EXPECT_EQ(t.num(274), 1u);
    EXPECT_EQ(t.num(259), 5u) << "LZW by default";
    EXPECT_EQ(t.num(266), 1u) << "fill order 1 by default";
    EXPECT_EQ(t.num(278), 4096u) << "8192 / 2 bytes";
    EXPECT_EQ(t.num(284), 1u);
    // Tag 269 holds the input name as given: the path here, Standard Input with no argument, and -
    // for a lone dash.
    EXPECT_EQ(t.text(269), path);
    EXPECT_EQ(t.text(270), "converted PNM file");
    EXPECT_FALSE(t.has(292));
    EXPECT_FALSE(t.has(317));
    EXPECT_FALSE(t.has(320));

    t = run_ok({}, pgm(1, 1, 255, {7}));
    EXPECT_EQ(t.text(269), "Standard Input");
    t = run_ok({"-"}, pgm(1, 1, 255, {7}));
    EXPECT_EQ(t.text(269), "-");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        int tag;
        long value;  // -1: field absent
    };
    const std::string bits = pbm(8, 2, std::vector<int>(16, 0));
    const std::string gray = pgm(4, 2, 255, {1, 2, 3, 4, 5, 6, 7, 8});
    // Options may be given as any unambiguous prefix. Tag 292 sums 1 for -2d and 4 for -fill, and
    // it appears only with -g3. A predictor is written only with LZW. Rows per strip is 8192
    // divided by the bytes in a row, at least 1: 4-byte gray rows give 2048, 51-byte RGB rows give
    // 160, and a 9000-byte row gives 1.
    const Case cases[] = {
        {"-none", {"-n"}, bits, 259, 1},
        {"-packbits", {"-pa"}, bits, 259, 32773},
        {"-lzw", {"-none", "-lz"}, bits, 259, 5},
        {"-g3", {"-g3"}, bits, 259, 3},
        {"-g4", {"-g4"}, bits, 259, 4},
        {"last compression wins", {"-g4", "-none"}, bits, 259, 1},
        {"-lsb2msb", {"-ls"}, bits, 266, 2},
        {"last fill order wins", {"-lsb2msb", "-ms"}, bits, 266, 1},
        {"-g3 alone sets no options", {"-g3"}, bits, 292, -1},
        {"-g3 -2d", {"-g3", "-2"}, bits, 292, 1},
        {"-g3 -fill", {"-g3", "-f"}, bits, 292, 4},
        {"-g3 -2d -fill", {"-2d", "-fill", "-g3"}, bits, 292, 5},
        {"-2d without -g3", {"-2d"}, bits, 292, -1},
        {"-predictor 2 with LZW", {"-pr", "2"}, gray, 317, 2},
        {"-predictor 1 with LZW", {"-predictor", "1"}, gray, 317, 1},
        {"-predictor with -packbits", {"-predictor", "2", "-packbits"}, gray, 317, -1},
        {"-rowsperstrip", {"-r", "7"}, gray, 278, 7},
        {"-rowsperstrip with a sign", {"-rowsperstrip", "+3"}, gray, 278, 3},
        {"default rows per strip", {}, gray, 278, 2048},
        {"rows longer than 8192 bytes: 1 row a strip", {}, pgm(9000, 1, 255, std::vector<int>(9000, 1)), 278, 1},
        {"RGB rows of 3 x cols bytes", {}, many_colors(), 278, 8192 / 51},
    };
    for (const Case& c : cases) {
        const Tiff f = run_ok(c.args, c.in);
        // A value of -1 marks a field that must be absent.
        if (c.value < 0) {
            EXPECT_FALSE(f.has(c.tag)) << c.what;
        } else {
            EXPECT_EQ(f.num(c.tag), static_cast<std::uint32_t>(c.value)) << c.what;
        }
    }
}

TEST(Tagexport, ColorMapAndScaling) {
    // Black and red, red first: entries follow the order of first appearance.
    std::string err;
    // Red appears first, so it is index 0 and black is index 1. The map holds three blocks of 256
    // entries, red then green then blue, and unused entries stay 0.
    Tiff t = run_ok({"-none"}, ppm(3, 1, 100, {100, 0, 0, 0, 0, 0, 100, 0, 0}), &err);
    const auto& cmap = t.fields.at(320).nums;
    ASSERT_EQ(cmap.size(), 3u * 256);
    EXPECT_EQ(cmap[0], 65535u);
    EXPECT_EQ(cmap[1], 0u);
    EXPECT_EQ(cmap[256], 0u);
    EXPECT_EQ(cmap[257], 0u);
    EXPECT_EQ(cmap[512], 0u);
    EXPECT_EQ(cmap[513], 0u);
    for (std::size_t i = 2; i < 256; ++i) EXPECT_EQ(cmap[i] | cmap[256 + i] | cmap[512 + i], 0u) << i;
    EXPECT_EQ(t.raster(), bytes({0, 1, 0}));

    // A component of 50 at maxval 100 is 50 * 65535 / 100 = 32767.
    t = run_ok({"-none"}, ppm(1, 1, 100, {50, 1, 100}));
    EXPECT_EQ(t.fields.at(320).nums[0], 32767u);
    // 1 * 65535 / 100 truncates to 655.
    EXPECT_EQ(t.fields.at(320).nums[256], 655u);
    EXPECT_EQ(t.fields.at(320).nums[512], 65535u);

    // More than 256 colors: RGB with 8-bit samples scaled from 1023.
    t = run_ok({"-none"}, many_colors(), &err);
    EXPECT_EQ(err, "tagexport: computing colormap...\n"
                   "tagexport: Too many colors - proceeding to write a 24-bit RGB file.\n"
                   "tagexport: If you want an 8-bit palette file, try doing a 'palettize 256'.\n");
    EXPECT_EQ(t.num(262), 2u);
    EXPECT_EQ(t.num(277), 3u);
    EXPECT_EQ(t.num(258), 8u);
    EXPECT_FALSE(t.has(320));
    const std::string raster = t.raster();
    ASSERT_EQ(raster.size(), 17u * 17 * 3);
    // (1023,1023,1023) -> 255; (60, 0, 1022) -> 14, 0, 254.
    EXPECT_EQ(raster.substr(0, 6), bytes({255, 255, 255, 14, 0, 254}));

    // Gray above 8 bits: 16-bit samples scaled to 65535.
    t = run_ok({"-none"}, pgm(3, 1, 1000, {0, 500, 1000}));
    EXPECT_EQ(t.num(258), 16u);
    const std::string r16 = t.raster();
    ASSERT_EQ(r16.size(), 6u);
    EXPECT_EQ(t.sample16(r16, 0), 0);
    // 500 * 65535 / 1000 is 32767.5, truncated.
    EXPECT_EQ(t.sample16(r16, 1), 32767);
    EXPECT_EQ(t.sample16(r16, 2), 65535);

    // An all-gray color map above 8 bits: 16 bits, ColorMap of 2^16 entries.
    t = run_ok({"-none"}, ppm(2, 1, 65535, {65535, 65535, 65535, 1, 1, 1}));
    EXPECT_EQ(t.num(258), 16u);
    EXPECT_EQ(t.fields.at(320).nums.size(), 3u * 65536);
    // The samples hold the gray values themselves, not indices in order of first appearance, as
    // 65535 and 1 show.
    EXPECT_EQ(t.sample16(t.raster(), 0), 65535);
    EXPECT_EQ(t.sample16(t.raster(), 1), 1);
}

TEST(Tagexport, Errors) {
    const std::string usage =
        "usage: tagexport [-none|-packbits|-lzw|-g3|-g4] [-msb2lsb|-lsb2msb] [-2d] [-fill] [-predictor n] "
        "[-rowsperstrip n] [pnmfile]\n";
    const std::string in = pgm(1, 1, 255, {0});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, err;
    };
    // The predictor must be 1 or 2 and rows per strip must be positive, each with its value
    // present. -p, -l and -g each match more than one option. Maps with no rows or no columns are
    // refused before any output.
    const Case cases[] = {
        {"predictor 3", {"-predictor", "3"}, in, usage},
        {"predictor 0", {"-predictor", "0"}, in, usage},
        {"predictor not a number", {"-predictor", "x"}, in, usage},
        {"predictor missing", {"-predictor"}, in, usage},
        {"rows per strip 0", {"-rowsperstrip", "0"}, in, usage},
        {"rows per strip negative", {"-rowsperstrip", "-4"}, in, usage},
        {"rows per strip missing", {"-rowsperstrip"}, in, usage},
        {"-p is ambiguous", {"-p"}, in, usage},
        {"-l is ambiguous", {"-l"}, in, usage},
        {"-g is too short", {"-g"}, in, usage},
        {"unknown option", {"-x"}, in, usage},
        {"two files", {"-", "-"}, in, usage},
        {"missing file", {"/nonexistent/in.pgm"}, "", "tagexport: /nonexistent/in.pgm: No such file or directory\n"},
        {"empty picture", {}, pgm(0, 0, 255, {}), "tagexport: cannot write an image of 0 x 0 pixels as TIFF\n"},
        {"no rows", {}, pgm(3, 0, 255, {}), "tagexport: cannot write an image of 3 x 0 pixels as TIFF\n"},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("tagexport", c.args, c.in);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // Truncated input: the library's message, and no output.
    Result r = run_tool("tagexport", {}, "P6\n2 2\n255\nabc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
    // libtiff refuses fax compression of 8-bit samples: a failed write, not success.
    r = run_tool("tagexport", {"-g4"}, pgm(2, 1, 255, {1, 2}));
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    // The message is searched for rather than compared whole, because other text may come before
    // it.
    EXPECT_NE(r.err.find("tagexport: failed a scanline write on row 0\n"), std::string::npos) << r.err;
}

// A seekable standard output goes straight through libtiff; a pipe through
// memory. Both give the same file.
TEST(Tagexport, FileAndPipeOutputAgree) {
    TempDir dir;
    const std::string in = dir.write("in.ppm", many_colors());
    const std::string out = dir.file("out.tif");
    // sh -c gets the tool, the input and the output paths as $0, $1 and $2, so stdout is a regular
    // file here, while run_tool captures through a pipe.
    const Result f = run_program("sh", {"-c", "\"$0\" -packbits \"$1\" > \"$2\"", tool_path("tagexport"), in, out});
    ASSERT_EQ(f.status, 0) << f.err;
    const Result p = run_tool("tagexport", {"-packbits", in});
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(read_file(out), p.out);
    EXPECT_EQ(parse_tiff(p.out).num(256), 17u);
    // /dev/null seeks but holds nothing: written through memory, no error.
    const Result n = run_program("sh", {"-c", "\"$0\" \"$1\" > /dev/null", tool_path("tagexport"), in});
    EXPECT_EQ(n.status, 0) << n.err;
    EXPECT_EQ(n.err.find("error"), std::string::npos) << n.err;
}

// Pictures for the decoding checks, with the samples the TIFF file must hold.
struct Picture {
    const char* what;
    std::string map;
    // Bit maps decode to 0 and 1 per sample and are the only pictures given the fax codings.
    bool bilevel;
    int bits;                 // of the TIFF samples
    std::vector<int> expect;  // r, g, b per pixel at `bits` (palette: 16-bit entries)
    bool palette;
};

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    std::vector<int> bitv, expect;
    // A pattern over 13 x 3 pixels. A black PBM bit is expected back as sample 0 in all three
    // channels, and white as 1.
    for (int i = 0; i < 13 * 3; ++i) bitv.push_back((i * 7 + i / 13) % 3 == 0);
    for (int b : bitv) expect.insert(expect.end(), 3, b ? 0 : 1);
    out.push_back({"bit map", pbm(13, 3, bitv), true, 1, expect, false});
    for (int maxval : {3, 7, 15, 31, 63, 100, 255, 1000, 65535}) {
        // The smallest bit count whose all-ones value reaches maxval: 100 gives 7 and 1000 gives
        // 16.
        int bits = 1;  // bits of the maxval, 16 above 8
        while ((1L << bits) - 1 < maxval) ++bits;
        if (bits > 8) bits = 16;
        const long smax = (1L << bits) - 1;
        std::vector<int> s;
        expect.clear();
        for (int i = 0; i < 13 * 3; ++i) {
            const int v = static_cast<int>((static_cast<long>(i) * 131 + 17) % (maxval + 1));
            s.push_back(v);
            // The sample is stretched to the full range of those bits and truncated: 50 at maxval
            // 100 becomes 50 * 127 / 100 = 63.
            expect.insert(expect.end(), 3, static_cast<int>(v * smax / maxval));
        }
        out.push_back({"gray map", pgm(13, 3, maxval, s), false, bits, expect, false});
    }
    // All-gray color map, maxval 15.
    std::vector<int> s;
    expect.clear();
    for (int i = 0; i < 13 * 3; ++i) {
        // Maxval 15 already fills 4 bits, so the gray values themselves are expected.
        const int v = i % 16;
        s.insert(s.end(), 3, v);
        expect.insert(expect.end(), 3, v);
    }
    out.push_back({"all-gray color map", ppm(13, 3, 15, s), false, 4, expect, false});
    // Palette: 5 colors at maxval 200.
    const int colors[5][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {10, 20, 30}, {200, 200, 0}};
    s.clear();
    expect.clear();
    for (int i = 0; i < 13 * 3; ++i) {
        // (i * 3) % 5 steps through all five colors.
        const int* c = colors[(i * 3) % 5];
        for (int k = 0; k < 3; ++k) {
            s.push_back(c[k]);
            // Palette pictures are compared through their 16-bit color map entries: 200 becomes
            // 65535 and 10 becomes 3276.
            expect.push_back(c[k] * 65535 / 200);
        }
    }
    out.push_back({"palette", ppm(13, 3, 200, s), false, 16, expect, true});
    // RGB: more than 256 colors, maxval 1023.
    const Map m = parse_map(many_colors());
    expect.clear();
    // RGB samples are scaled from 1023 down to 8 bits, truncated.
    for (int v : m.samples) expect.push_back(v * 255 / 1023);
    out.push_back({"RGB", many_colors(), false, 8, expect, false});
    return out;
}

std::vector<std::vector<std::string>> compressions(const Picture& p) {
    // Every picture gets these five option sets. LZW with predictor 2 is added only for 8- or
    // 16-bit samples, and the fax codings only for bit maps.
    std::vector<std::vector<std::string>> out = {
        {"-none"}, {"-packbits"}, {"-lzw"}, {"-lzw", "-lsb2msb"}, {"-none", "-rowsperstrip", "2"}};
    if (p.bits == 8 || p.bits == 16) out.push_back({"-lzw", "-predictor", "2"});
    if (p.bilevel) {
        out.push_back({"-g3"});
        out.push_back({"-g3", "-2d", "-fill"});
        out.push_back({"-g4"});
        out.push_back({"-g4", "-lsb2msb"});
    }
    return out;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    // Each argument is followed by a space, for use in failure messages.
    for (const std::string& a : args) s += a + " ";
    return s;
}

// ImageMagick decodes every kind (7-bit samples included) to 16-bit samples;
// libtiff's tiffinfo must accept every file.
TEST(Tagexport, DecodedByPeers) {
    const bool tiffinfo = have_program("tiffinfo"), convert = have_program("convert");
    if (!tiffinfo && !convert) GTEST_SKIP() << "neither tiffinfo (libtiff-tools) nor convert (imagemagick) installed";
    TempDir dir;
    // Each output overwrites t.tif in the same TempDir.
    for (const Picture& p : pictures()) {
        for (const auto& args : compressions(p)) {
            const std::string what = std::string(p.what) + " " + joined(args);
            const Result r = run_tool("tagexport", args, p.map);
            ASSERT_EQ(r.status, 0) << what << r.err;
            const std::string path = dir.write("t.tif", r.out);
            if (tiffinfo) {
                const Result info = run_program("tiffinfo", {path});
                EXPECT_EQ(info.status, 0) << what;
                EXPECT_EQ(info.err, "") << what;
                EXPECT_NE(info.out.find("converted PNM file"), std::string::npos) << what;
            }
            if (!convert) continue;
            const Result d = run_program("convert", {path, "-depth", "16", "ppm:-"});
            ASSERT_EQ(d.status, 0) << what << d.err;
            const Map m = parse_map(d.out);
            ASSERT_EQ(m.maxval, 65535) << what;
            ASSERT_EQ(m.samples.size(), p.expect.size()) << what;
            const long smax = (1L << p.bits) - 1;
            for (std::size_t i = 0; i < p.expect.size(); ++i) {
                // Back to the TIFF sample's own range, rounding.
                const long got = p.bilevel ? m.samples[i] / 65535 : (m.samples[i] * smax + 32767) / 65535;
                ASSERT_EQ(got, p.expect[i]) << what << " sample " << i;
            }
        }
    }
}

// tiff2rgba (libtiff's own decoder) for the kinds it takes: 1, 2, 4, 8, 16 bits.
TEST(Tagexport, DecodedByTiff2rgba) {
    if (!have_program("tiff2rgba")) GTEST_SKIP() << "tiff2rgba (libtiff-tools) not installed";
    TempDir dir;
    for (const Picture& p : pictures()) {
        // This skips the 3-, 5-, 6- and 7-bit gray pictures.
        if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 16) continue;
        for (const auto& args : compressions(p)) {
            const std::string what = std::string(p.what) + " " + joined(args);
            const Result r = run_tool("tagexport", args, p.map);
            ASSERT_EQ(r.status, 0) << what << r.err;
            const std::string in = dir.write("t.tif", r.out);
            const std::string out = dir.file("rgba.tif");
            // -c none keeps the RGBA output uncompressed, so raster() returns its samples
            // directly.
            const Result d = run_program("tiff2rgba", {"-c", "none", in, out});
            ASSERT_EQ(d.status, 0) << what << d.err;
            const Tiff t = parse_tiff(read_file(out));
            ASSERT_EQ(t.num(277), 4u) << what;
            const std::string raster = t.raster();
            // The raster has four bytes per pixel, against three expected samples per pixel.
            ASSERT_EQ(raster.size(), p.expect.size() / 3 * 4) << what;
            const long smax = (1L << p.bits) - 1;
            for (std::size_t i = 0, k = 0; i < p.expect.size(); ++i, ++k) {
                if (k % 4 == 3) ++k;  // alpha
                const long got8 = static_cast<unsigned char>(raster[k]);
                // 8-bit output: the expected sample scaled to 255, within one step.
                const long want8 = p.bilevel ? p.expect[i] * 255 : p.expect[i] * 255 / smax;
                ASSERT_LE(std::labs(got8 - want8), 1) << what << " sample " << i;
            }
        }
    }
}

}  // namespace
