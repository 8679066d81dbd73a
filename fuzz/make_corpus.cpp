// Writes the seed corpora under fuzz/corpus/<target>/: small valid files of
// each format and a few broken ones (cut short, lying sizes, bad fields).
// Built and run by hand (see README.md); SGI, FITS, SIR and YUV seeds come
// from the suite's own writers, run by make_corpus.sh.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/formats.h"

using namespace testing_formats;

namespace {

// Folder named on the command line; main sets it before any writer runs, and each target's seeds
// go in a subfolder of it.
std::string root;

// Writes one seed as root/target/name and exits with status 1 when the file cannot be opened.
void put(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::string d = root + "/" + target;
    // The result is ignored, so later calls for a target whose folder already exists go on to
    // write their files.
    mkdir(d.c_str(), 0755);
    FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
    if (!f) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// One-byte prefix that the fuzz targets read as their selector: sel(1 | 8) is the byte 9.
std::string sel(int s) { return std::string(1, static_cast<char>(s)); }

// n values of (i*7 + i/5) % mod; for mod 4 the first six are 0, 3, 2, 1, 0, 0 (i=5 gives 36 % 4).
std::vector<int> ramp(int n, int mod) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back((i * 7 + i / 5) % mod);
    return v;
}

void maps() {
    struct M {
        std::string name, bytes;
    };
    // Entries cover plain and raw forms of each map type and 16-bit samples. They also cover a
    // raster shorter than its header (p6_short), 60000 by 60000 headers followed by a few bytes, a
    // sample above maxval (12 over 9), two maps in one file, and a comment right after maxval.
    // Explicit lengths keep embedded zero bytes: p5_16 is a 13-byte header plus 8 sample bytes, 21
    // in all.
    const std::vector<M> maps = {
        {"p1", "P1\n# plain bits\n5 3\n10101\n0 1 0 1 0\n11111\n"},
        {"p4", std::string("P4\n10 2\n\xa5\x40\xff\xc0", 11)},
        {"p2", "P2\n3 2\n15\n0 7 15\n# mid\n1 2 3\n"},
        {"p5", "P5\n4 2\n255\n\x00\x10\x80\xff\x01\x02\x03\x04"},
        {"p5_16", std::string("P5 2 2 65535\n\x00\x01\xff\xff\x12\x34\x80\x00", 21)},
        {"p3", "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  9 9 9\n"},
        {"p6", std::string("P6\n2 1\n255\n\x01\x02\x03\xfd\xfe\xff", 17)},
        {"p6_16", std::string("P6\n1 1\n1000\n\x03\xe8\x00\x00\x01\xf4", 18)},
        {"p6_short", std::string("P6\n4 4\n255\n\x01\x02\x03", 14)},
        {"p2_big", "P2\n2 1\n9\n3 12\n"},
        {"p5_lying", "P5\n60000 60000\n255\nabc"},
        {"p3_lying", "P3\n60000 60000\n255\n1 2 3\n"},
        {"two", std::string("P5\n1 1\n255\n\x07P4\n8 1\n\x81", 21)},
        {"comment_after_maxval", "P2\n1 1\n255#c\n7\n"},
    };
    // Selector for entry i: bits 0-1 take i%4, bits 3-4 take i%3, bit 5 takes i%2, and bit 6 is
    // set only for entry 12. For i=5 that gives 1 + 16 + 32 = 49.
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Readers and pnm_pbmmaxval vary with the selector byte.
        const int s = static_cast<int>(i % 4 | (i % 3) << 3 | (i % 2) << 5 | (i == 12 ? 64 : 0));
        put("maprows", maps[i].name, sel(s) + maps[i].bytes);
        // Same bytes, with selector bit 0 flipped (49 becomes 48), so the two targets see
        // different options.
        put("mapimages", maps[i].name, sel(s ^ 1) + maps[i].bytes);
    }
}

// The lzwimport target asks for image 1 + (s & 3), adds -comments for bit 2 and -verbose for bit
// 3.
void gifs() {
    const Palette four = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::vector<int> idx = ramp(48, 4);
    put("lzwimport", "plain", sel(0) + gif_file(8, 6, four, idx));
    // sel(4) adds -comments; the same 8 by 6 pixels are written interlaced.
    put("lzwimport", "interlaced", sel(4) + gif_file(8, 6, four, idx, true));
    // Comment and graphic control extensions, a local table, two images.
    std::string two = gif_header(four, 49, "89a", 8, 6);
    two += std::string("!\xfe", 2) + gif_sub_blocks("a comment");
    two += std::string("!\xf9\x04\x01\x00\x00\x02\x00", 8);
    two += gif_image(8, 6, idx, 2, {{9, 9, 9}, {200, 100, 50}, {1, 2, 3}, {4, 5, 6}});
    two += gif_image(4, 3, ramp(12, 4), 3, {}, false, 5);
    two += ";";
    // sel(1 | 8) asks for image 2 with -verbose, so the reader must get past the whole first image
    // to reach it.
    put("lzwimport", "two_images", sel(1 | 8) + two);
    Palette big;
    for (int i = 0; i < 256; ++i) big.push_back({i, 255 - i, i / 2});
    // A 256-entry table with indices up to 255 over 64*40 = 2560 pixels needs 8-bit indices, so
    // the code stream cannot stay at the small widths of the four-color seeds.
    put("lzwimport", "wide_codes", sel(0) + gif_file(64, 40, big, ramp(64 * 40, 256)));
    const std::string f = gif_file(8, 6, four, idx);
    // The file loses its final 9 bytes, so it ends before the image data is complete.
    put("lzwimport", "cut", sel(0) + f.substr(0, f.size() - 9));
    // Empty global table, and the image gets no local table either.
    put("lzwimport", "no_table", sel(0) + gif_header({}, 0, "87a", 8, 6) + gif_image(8, 6, idx) + ";");
    // Codes packed by hand instead of encoded from pixels, for a 4 by 4 image.
    put("lzwimport", "bad_code", sel(0) + gif_header(four) +
                                     gif_image_block(4, 4, 2, gif_sub_blocks(gif_pack_codes({{4, 3}, {7, 3}, {5, 3}}))) + ";");
}

void pks() {
    // Character 65 matches the -c65 request of the glyphunpack target; its raster is given as 25
    // plain bits, 5 by 5.
    const PkChar a = {65, 5, 5, 14, false,
                      pk_bits({0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1})};
    const PkChar box = {66, 5, 4, 8, true, pk_nybbles({6, 15, 3, 6})};
    const PkChar wide = {67, 300, 3, 13, true, pk_nybbles({0, 0, 3, 8, 4, 2})};
    const PkChar zero = {0, 3, 2, 14, false, pk_bits({1, 0, 1, 0, 1, 0})};
    put("glyphunpack", "short", pk_font({pk_short_char(a), pk_short_char(box)}));
    put("glyphunpack", "mixed",
        pk_font({std::string("\xf0\x02" "ab", 4), pk_short_char(zero), pk_extended_char(wide), pk_long_char(box, 255),
                 pk_long_char(a, 70000)},
                pk_preamble(65536, 70000, "mixed")));
    const std::string f = pk_font({pk_short_char(a), pk_short_char(box)});
    // Half of a valid two-character font.
    put("glyphunpack", "cut", f.substr(0, f.size() / 2));
    // One long-form character claiming 60000 by 60000 with a single raster byte.
    put("glyphunpack", "huge_char", pk_font({pk_long_char({1, 60000, 60000, 14, false, "x"}, 1)}));
}

void bmps() {
    Bmp b;
    b.width = 5;
    b.height = 3;
    // Each row is ramp(5, 256): 0, 7, 14, 21, 28.
    for (int i = 0; i < 256; ++i) b.table.push_back({i, (i * 3) % 256, 255 - i});
    for (int y = 0; y < 3; ++y) b.rows.push_back(ramp(5, 256));
    put("dibimport", "win8", b.bytes());
    // Copies of b override only the fields that differ; one-bit rows are 0, 1, 0, 1, 0.
    Bmp one = b;
    one.bitcount = 1;
    one.table = {{0, 0, 0}, {255, 255, 255}};
    one.rows = {ramp(5, 2), ramp(5, 2), ramp(5, 2)};
    put("dibimport", "win1", one.bytes());
    Bmp four = b;
    four.bitcount = 4;
    // Four bits index 16 colours, so the table is cut to the first 16 entries.
    four.table.resize(16);
    four.rows = {ramp(5, 16), ramp(5, 16), ramp(5, 16)};
    four.os2 = true;
    put("dibimport", "os2_4", four.bytes());
    Bmp rgb = b;
    rgb.bitcount = 24;
    rgb.table.clear();
    // A negative height stores rows top-down; each 24-bit row holds 5 pixels times 3 bytes = 15
    // values.
    rgb.height = -2;
    rgb.rows = {ramp(15, 256), ramp(15, 256)};
    put("dibimport", "top_down24", rgb.bytes());
    Bmp gap = b;
    // Extra bytes are placed ahead of the pixel data and after it.
    gap.gap = "gapgap";
    gap.offset = -1;
    gap.tail = "tail";
    put("dibimport", "gap", gap.bytes());
    const std::string w = b.bytes();
    put("dibimport", "cut", w.substr(0, w.size() - 7));
}

void spots() {
    std::string s = spot_header_record(true) + spot_other_record(std::string(20, 'o'));
    // Six line records follow; the second argument alternates 2, 1, 2, ... as the line number goes
    // from 1 to 6.
    for (int line = 1; line <= 6; ++line) s += spot_line_record(line, 1 + line % 2, spot_pixels(line, 1, 16), 16);
    put("satimport", "multi", sel(0) + s);
    put("satimport", "band2_window", sel(1 | 1 << 2 | 1 << 4) + s);
    put("satimport", "window", sel(2 | 1 << 6) + s);
    // The last 50 bytes are cut, so the final line records end early.
    put("satimport", "cut", sel(3) + s.substr(0, s.size() - 50));
    put("satimport", "short_record", sel(0) + spot_record(0xED, 0xED, "xyz", 20));
}

void zeiss() {
    Zeiss g;
    g.cols = 4;
    g.rows = 3;
    g.data = "abcdefghijkl";
    put("micrographimport", "gray", sel(0) + g.bytes());
    Zeiss c = g;
    // Inverting the red map makes the file differ from the gray one.
    for (int i = 0; i < 256; ++i) c.red[i] = 255 - i;
    put("micrographimport", "color", sel(0) + c.bytes());
    // The selector forces a type opposite to the data's own: ppm on gray, pgm on colour.
    put("micrographimport", "forced_ppm", sel(2) + g.bytes());
    put("micrographimport", "forced_pgm", sel(1) + c.bytes());
    Zeiss bad = g;
    // Nine rows of 4 columns need 36 bytes, but the data stays 12.
    bad.rows = 9;
    put("micrographimport", "bad_size", sel(0) + bad.bytes());
}

// The confocalimport target maps byte 0 to the report alone and any other byte b to -(b%5 - 1). So
// sel(2) gives -1, sel(1) gives -0 and sel(3) gives -2.
void biorads() {
    // Sample counts are the product of the first three arguments, 4*3*2 = 24; the cut seed
    // supplies 100 of 8*8*3 = 192.
    put("confocalimport", "bytes", sel(2) + biorad(4, 3, 2, true, ramp(24, 256)));
    put("confocalimport", "words", sel(1) + biorad(3, 2, 1, false, ramp(6, 65536)));
    put("confocalimport", "report", sel(0) + biorad(3, 2, 5, true, ramp(30, 256)));
    put("confocalimport", "cut", sel(3) + biorad(8, 8, 3, false, ramp(100, 65536)));
    put("confocalimport", "bad_id", sel(1) + biorad(3, 2, 1, true, ramp(6, 256), 1234));
}

void thumbs() {
    put("thumbimport", "plain", xv_thumbnail(4, 3, "abcdefghijkl"));
    // Seven bytes where 4*3 = 12 are due.
    put("thumbimport", "cut", xv_thumbnail(4, 3, "abcdefg"));
    put("thumbimport", "builtin", "P7 332\n#BUILTIN:UNKNOWN\n#END_OF_COMMENTS\n4 3 255\n");
    put("thumbimport", "bad_maxval", "P7 332\n#XVVERSION:Version 3.10a\n#END_OF_COMMENTS\n2 2 127\nabcd");
    // Zero columns by 100000 rows, with no data.
    put("thumbimport", "no_columns", "P7 332\n#END_OF_COMMENTS\n0 100000 255\n");
}

// FITS: 80-character cards in 2880-byte blocks, then the data padded alike.
std::string fits(const std::vector<std::string>& cards, const std::string& data) {
    std::string h;
    // Each card is padded or truncated to exactly 80 characters.
    for (const auto& c : cards) h += (c + std::string(80, ' ')).substr(0, 80);
    h += (std::string("END") + std::string(80, ' ')).substr(0, 80);
    // The header is rounded up to whole blocks: six cards (480 bytes) become 2880.
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    std::string d = data;
    d.resize((d.size() + 2879) / 2880 * 2880, '\0');
    return h + d;
}

std::string card(const std::string& key, const std::string& value) {
    // The key fills exactly eight columns, so the value starts after "= " at the eleventh.
    return (key + std::string(8, ' ')).substr(0, 8) + "= " + value;
}

void fitses() {
    const std::vector<std::string> base = {card("SIMPLE", "T"), card("BITPIX", "16"), card("NAXIS", "2"),
                                           card("NAXIS1", "3"), card("NAXIS2", "2")};
    // Six big-endian 16-bit samples for the 3 by 2 image.
    const std::string words("\x00\x01\x7f\xff\x80\x00\x00\x10\x12\x34\xff\xfe", 12);
    // sel(0) still passes -image 0, since bits 3-4 only drop -image when both are set. With no
    // DATAMIN or DATAMAX the file is read twice.
    put("astroimport", "int16_scan", sel(0) + fits(base, words));
    auto with = base;
    with.push_back(card("DATAMIN", "-5.0"));
    with.push_back(card("DATAMAX", "3000.5"));
    with.push_back(card("BZERO", "32768"));
    with.push_back(card("BSCALE", "-1.5"));
    // 3 << 3 drops -image; 2 adds -noraw.
    put("astroimport", "int16_range", sel(3 << 3 | 2) + fits(with, words));
    const std::string floats("\x3f\x80\x00\x00\x7f\xc0\x00\x00\xc2\x48\x00\x00"
                             "\x7f\x80\x00\x00\x00\x00\x00\x01\x41\x20\x00\x00", 24);
    // sel(1) adds -scanmax; the 24 bytes are six 32-bit floats for 2 by 3.
    put("astroimport", "float32",
        sel(1) + fits({card("SIMPLE", "T"), card("BITPIX", "-32"), card("NAXIS", "2"), card("NAXIS1", "2"),
                       card("NAXIS2", "3")},
                      floats));
    // sel(4) adds -printmax; the same 24 bytes are three 64-bit values for 1 by 3.
    put("astroimport", "double64_printmax",
        sel(4) + fits({card("SIMPLE", "T"), card("BITPIX", "-64"), card("NAXIS", "2"), card("NAXIS1", "1"),
                       card("NAXIS2", "3")},
                      floats));
    // Three planes of 1 by 2 32-bit values use the 24 bytes; the COMMENT card goes in without a "=
    // ".
    put("astroimport", "int32_cube_color",
        sel(0 << 3) + fits({card("SIMPLE", "T"), card("BITPIX", "32"), card("NAXIS", "3"), card("NAXIS1", "1"),
                            card("NAXIS2", "2"), card("NAXIS3", "3"), "COMMENT three planes"},
                           floats));
    // 2 << 3 | 32 asks for -image 2 and adds -min -1000 -max 1000. Two planes of 2 by 2 bytes fill
    // the 8 characters.
    put("astroimport", "bytes_plane2",
        sel(2 << 3 | 32) + fits({card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "3"), card("NAXIS1", "2"),
                                 card("NAXIS2", "2"), card("NAXIS3", "2"), card("DATAMAX", "200")},
                                "abcdefgh"));
    // Claims 40000 by 40000 but carries 2 data bytes, zero-padded to one block.
    put("astroimport", "lying_size",
        sel(0) + fits({card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS1", "40000"),
                       card("NAXIS2", "40000")},
                      "ab"));
    // A lone SIMPLE = F card, with no data blocks.
    put("astroimport", "not_simple", sel(0) + fits({card("SIMPLE", "F")}, ""));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus corpus-folder\n");
        return 1;
    }
    root = argv[1];
    // The root must exist before the writers run, since put makes only one level of folder beneath
    // it.
    mkdir(root.c_str(), 0755);
    maps();
    gifs();
    pks();
    bmps();
    spots();
    zeiss();
    biorads();
    thumbs();
    fitses();
    return 0;
}
