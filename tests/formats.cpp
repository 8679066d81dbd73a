/*
 * Builds the bytes of test input files: GIF with its own LZW encoder, BMP, PK fonts, SPOT, Zeiss,
 * Biorad and XV thumbnails. write_sample_files writes one recognisable picture in each of these
 * formats into a directory. Multibyte numbers go through le16, le32 and be_bytes. The GIF pieces
 * nest: gif_file joins a header to gif_image, which packs lzw_encode codes into sub-blocks inside
 * an image block. Several builders take overrides, such as a record length, a pixel offset, a gap
 * or a tail, so tests can also make malformed files.
 */
#include "formats.h"

#include <algorithm>
#include <map>

#include "harness.h"

namespace testing_formats {

// Low byte first; bits above 16 are dropped.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// The low n bytes of v, most significant first: be_bytes(258, 2) gives 1 then 2.
std::string be_bytes(long long v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// ---- GIF

int gif_size_code(std::size_t entries) {
    // Smallest n with 2^(n + 1) >= entries. 32 entries give 4, 3 or 4 entries give 1, and up to 2
    // entries give 0.
    int n = 0;
    while ((2u << n) < entries) ++n;
    return n;
}

// Red, green and blue bytes for each palette entry, with no padding.
std::string gif_table(const Palette& t) {
    std::string s;
    for (const Rgb& c : t) s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    return s;
}

std::string gif_header(const Palette& global, int aspect, const std::string& version, int screen_width,
                       int screen_height) {
    std::string s = "GIF" + version + le16(static_cast<unsigned>(screen_width)) +
                    le16(static_cast<unsigned>(screen_height));
    // Packed byte: 0x80 marks a global table, 0x70 sets the color resolution field to 7, and the
    // low bits take the size code; an empty palette gives 0. The byte after it is background index
    // 0.
    s += static_cast<char>(global.empty() ? 0 : 0x80 | 0x70 | gif_size_code(global.size()));
    s += '\0';
    s += static_cast<char>(aspect);
    return s + gif_table(global);
}

namespace {

// Packs codes least significant bit first, the order GIF data is read in; acc holds nbits pending
// bits and each full byte moves to bytes. With codes of at most 12 bits and fewer than 8 bits
// pending, acc needs at most 19 bits.
struct BitPacker {
    std::string bytes;
    std::uint32_t acc = 0;
    int nbits = 0;
    void put(int code, int width) {
        acc |= static_cast<std::uint32_t>(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes += static_cast<char>(acc & 255);
            acc >>= 8;
            nbits -= 8;
        }
    }
    // A partial last byte goes out with its unused high bits zero; bytes keeps everything packed
    // so far.
    std::string finish() {
        if (nbits > 0) bytes += static_cast<char>(acc & 255);
        acc = 0;
        nbits = 0;
        return bytes;
    }
};

}  // namespace

// Each part holds block bytes, except possibly the last, and is led by one byte with its length,
// so block sizes up to 255 fit that byte. terminate adds the zero-length block that ends the
// sequence.
std::string gif_sub_blocks(const std::string& data, std::size_t block, bool terminate) {
    std::string s;
    for (std::size_t i = 0; i < data.size(); i += block) {
        const std::string part = data.substr(i, block);
        s += static_cast<char>(part.size());
        s += part;
    }
    if (terminate) s += '\0';
    return s;
}

// Each pair is a code and its bit width, so tests can write code streams by hand.
std::string gif_pack_codes(const std::vector<std::pair<int, int>>& codes) {
    BitPacker p;
    for (auto [code, width] : codes) p.put(code, width);
    return p.finish();
}

// The decoder adds an entry one code after the encoder does, so code j after
// a clear is read with s + 1 bits for j <= 1 and then with the fewest bits w
// for which 2^w >= clear + 2 + j (at most 12).
std::string lzw_encode(const std::vector<int>& indices, int s, bool clear_when_full) {
    // Indices must be below clear; new codes start at clear + 2 and stop at 4096.
    const int clear = 1 << s;
    const int first_free = clear + 2;
    BitPacker p;
    std::map<std::pair<int, int>, int> dict;
    int next = first_free;
    int j = 0;
    // With s = 2, clear is 4 and first_free 6. Codes j = 0 to 2 take 3 bits; j = 3 takes 4 bits,
    // since 8 < 9. 12 bits is the cap.
    auto width = [&](int at) {
        int w = s + 1;
        if (at <= 1) return w;
        while (w < 12 && (1 << w) < first_free + at) ++w;
        return w;
    };
    auto emit = [&](int code) { p.put(code, width(j++)); };
    // The opening clear does not count up j, so the first data code has j = 0.
    p.put(clear, s + 1);
    if (!indices.empty()) {
        // w is the code of the longest run matched so far; a pair (w, k) found in dict extends the
        // run without output.
        int w = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const int k = indices[i];
            auto it = dict.find({w, k});
            if (it != dict.end()) {
                w = it->second;
                continue;
            }
            // No match: emit the run, add run plus k as the next code while codes remain, and
            // start again from k.
            emit(w);
            if (next < 4096) dict[{w, k}] = next++;
            // When the code count reaches 4096 the clear code goes out at 12 bits and widths and
            // codes restart. Without clear_when_full the dictionary stays full and codes keep 12
            // bits.
            if (next == 4096 && clear_when_full) {
                emit(clear);
                dict.clear();
                next = first_free;
                j = 0;
            }
            w = k;
        }
        // Emits the run still pending; empty input goes straight from the opening clear to the end
        // code.
        emit(w);
    }
    // End code clear + 1, at the width for the current j.
    emit(clear + 1);
    return p.finish();
}

std::string gif_image_block(int w, int h, int s, const std::string& data_blocks, const Palette& local,
                            bool interlaced) {
    // Image separator, then left and top 0 and the width and height as 16-bit words.
    std::string b(1, ',');
    for (int v : {0, 0, w, h}) b += le16(static_cast<unsigned>(v));
    // 0x40 marks interlaced rows, and 0x80 a local table with its size code in the low bits; the
    // byte after the table is the minimum code size s.
    int flags = interlaced ? 0x40 : 0;
    if (!local.empty()) flags |= 0x80 | gif_size_code(local.size());
    b += static_cast<char>(flags);
    b += gif_table(local);
    b += static_cast<char>(s);
    return b + data_blocks;
}

std::string gif_image(int w, int h, const std::vector<int>& indices, int s, const Palette& local, bool interlaced,
                      std::size_t block) {
    // Indices are encoded in the order given, so an interlaced image needs its rows already in
    // gif_interlace_order.
    return gif_image_block(w, h, s, gif_sub_blocks(lzw_encode(indices, s), block), local, interlaced);
}

// The four interlace passes: rows 0, 8, 16..., then 4, 12..., then 2, 6..., then the odd rows; h =
// 5 gives 0, 4, 2, 1, 3.
std::vector<int> gif_interlace_order(int h) {
    std::vector<int> order;
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < h; y += step[p]) order.push_back(y);
    return order;
}

std::string gif_file(int w, int h, const Palette& global, const std::vector<int>& indices, bool interlaced) {
    // The minimum code size covers the palette but is at least 2: 32 colors give size code 4 and s
    // = 5, and two colors give s = 2.
    const int s = std::max(2, gif_size_code(global.size()) + 1);
    // Screen and image share the size, with aspect 0, no local table and ';' ending the file.
    return gif_header(global, 0, "89a", w, h) + gif_image(w, h, indices, s, {}, interlaced) + ";";
}

// ---- BMP

std::string Bmp::bytes() const {
    // With os2 set, a 12-byte info header with 16-bit width and height; otherwise 40 bytes with
    // 32-bit ones. Negative sizes go in as two's complement.
    std::string info;
    if (os2) {
        info += le32(12);
        info += le16(static_cast<unsigned>(width) & 0xffff);
        info += le16(static_cast<unsigned>(height) & 0xffff);
    } else {
        info += le32(40);
        info += le32(static_cast<std::uint32_t>(width));
        info += le32(static_cast<std::uint32_t>(height));
    }
    info += le16(planes);
    info += le16(bitcount);
    // After planes and bitcount the 40-byte form has compression 0 and then five more words, all
    // 7.
    if (!os2)
        for (int i = 0; i < 6; ++i) info += le32(i == 0 ? 0 : 7);
    std::string colors;
    // Entries are stored blue, green, red from c[2], c[1], c[0], with a fourth zero byte only in
    // the 40-byte form.
    for (const auto& c : table) {
        colors += static_cast<char>(c[2]);
        colors += static_cast<char>(c[1]);
        colors += static_cast<char>(c[0]);
        if (!os2) colors += '\0';
    }
    std::string pixels;
    // Rows go out in the order given; BMP stores the bottom row first, so callers push rows from
    // the last line up.
    for (const auto& row : rows) {
        std::string line;
        unsigned acc = 0;
        int nbits = 0;
        // Values are packed most significant bit first at bitcount bits each; acc keeps older
        // bits, but only its low nbits are still unwritten.
        for (int v : row) {
            acc = (acc << bitcount) | static_cast<unsigned>(v);
            nbits += static_cast<int>(bitcount);
            while (nbits >= 8) {
                line += static_cast<char>((acc >> (nbits - 8)) & 0xff);
                nbits -= 8;
            }
        }
        // A partial byte is left-aligned and the row is padded to a multiple of 4 bytes: bitcount
        // 1 with values 1, 0, 1 gives 0xA0 and three fill bytes.
        if (nbits > 0) line += static_cast<char>((acc << (8 - nbits)) & 0xff);
        while (line.size() % 4) line += '\xAA';  // fill is never looked at
        pixels += line;
    }
    // Default pixel offset: the 14-byte file header, the info header, the color table and the gap.
    const std::size_t natural = 14 + info.size() + colors.size() + gap.size();
    std::string out = "BM";
    // The file size counts the pixels but not tail. A negative offset means the default; any other
    // value is written as given.
    out += le32(static_cast<std::uint32_t>(natural + pixels.size()));
    out += le16(0);
    out += le16(0);
    out += le32(static_cast<std::uint32_t>(offset < 0 ? static_cast<long>(natural) : offset));
    return out + info + colors + gap + pixels + tail;
}

// ---- PK fonts

std::string pk_preamble(long long hppp, long long vppp, const std::string& comment) {
    // Two fixed bytes, then a one-byte comment length and the comment, then four big-endian
    // four-byte words: 10 << 20, a fixed checksum, hppp and vppp.
    std::string s = "\xf7\x59";
    s += static_cast<char>(comment.size());
    s += comment;
    return s + be_bytes(10 << 20, 4) + be_bytes(0x12345678, 4) + be_bytes(hppp, 4) + be_bytes(vppp, 4);
}

std::string pk_postamble(std::size_t so_far) {
    // One 0xf5 byte, then 0xf6 bytes until the whole font length is a multiple of 4: a font of 10
    // bytes gets 0xf5 and one 0xf6.
    std::string s = "\xf5";
    while ((so_far + s.size()) % 4) s += '\xf6';
    return s;
}

namespace {
// Flag byte: dyn_f in the high nybble, 8 for black_first, and the form bits below them.
int flag_of(const PkChar& c, int form_bits) { return (c.dyn_f << 4) | (c.black_first ? 8 : 0) | form_bits; }
}  // namespace

// Short form: the packet length counts the 8 bytes after the code and the raster.
std::string pk_short_char(const PkChar& c) {
    // The length's high bits share the flag byte; a raster of 300 bytes gives len 308, so the
    // flag's low bits are 1 and the length byte is 52. Below 1016 raster bytes, len >> 8 stays at
    // 3 or less.
    const long long len = 8 + static_cast<long long>(c.raster.size());
    std::string s(1, static_cast<char>(flag_of(c, static_cast<int>(len >> 8))));
    // Then the low length byte, the code, the three-byte 0x100000, and one-byte width + 1, width,
    // height, 0 and height - 1.
    s += be_bytes(len & 255, 1) + be_bytes(c.code, 1) + be_bytes(0x100000, 3) + be_bytes(c.width + 1, 1) +
         be_bytes(c.width, 1) + be_bytes(c.height, 1) + be_bytes(0, 1) + be_bytes(c.height - 1, 1);
    return s + c.raster;
}

std::string pk_extended_char(const PkChar& c) {
    // 13 bytes after the code; the form bits are 4 plus len >> 16, followed by a two-byte length
    // and two-byte fields.
    const long long len = 13 + static_cast<long long>(c.raster.size());
    std::string s(1, static_cast<char>(flag_of(c, 4 + static_cast<int>(len >> 16))));
    s += be_bytes(len & 0xffff, 2) + be_bytes(c.code, 1) + be_bytes(0x100000, 3) + be_bytes(c.width, 2) +
         be_bytes(c.width, 2) + be_bytes(c.height, 2) + be_bytes(0, 2) + be_bytes(0, 2);
    return s + c.raster;
}

// Form 7 takes the code as a separate four-byte argument, so codes above 255 can be written; the
// width also appears shifted left 16.
std::string pk_long_char(const PkChar& c, long long code) {
    const long long len = 28 + static_cast<long long>(c.raster.size());
    std::string s(1, static_cast<char>(flag_of(c, 7)));
    s += be_bytes(len, 4) + be_bytes(code, 4) + be_bytes(0x100000, 4) + be_bytes(c.width << 16, 4) +
         be_bytes(0, 4) + be_bytes(c.width, 4) + be_bytes(c.height, 4) + be_bytes(0, 4) + be_bytes(0, 4);
    return s + c.raster;
}

// Preamble, characters in order, then a postamble padded on the total length.
std::string pk_font(const std::vector<std::string>& chars, const std::string& pre) {
    std::string s = pre;
    for (const std::string& c : chars) s += c;
    return s + pk_postamble(s.size());
}

// Two 4-bit values per byte, the first in the high half; an odd count is padded with 0. {6, 15, 3,
// 6} gives 0x6F 0x36.
std::string pk_nybbles(const std::vector<int>& n) {
    std::string s;
    for (std::size_t i = 0; i < n.size(); i += 2)
        s += static_cast<char>((n[i] << 4) | (i + 1 < n.size() ? n[i + 1] : 0));
    return s;
}

// Eight bits per byte, the first bit highest, with the last byte padded with zeros: 25 bits give 4
// bytes.
std::string pk_bits(const std::vector<int>& b) {
    std::string s;
    for (std::size_t i = 0; i < b.size(); i += 8) {
        int v = 0;
        for (std::size_t k = 0; k < 8; ++k) v = v << 1 | (i + k < b.size() ? b[i + k] : 0);
        s += static_cast<char>(v);
    }
    return s;
}

// ---- SPOT

std::string spot_record(unsigned char t0, unsigned char t1, const std::string& body, long length) {
    // A four-byte 7, type bytes t0 and t1, two 0x12 bytes, and a four-byte length. The length
    // defaults to 12 + body, the record's own 12 bytes included; a length of 0 or more is written
    // as given.
    std::string r = be_bytes(7, 4);
    r += static_cast<char>(t0);
    r += static_cast<char>(t1);
    r += "\x12\x12";
    r += be_bytes(length < 0 ? static_cast<long>(12 + body.size()) : length, 4);
    return r + body;
}

std::string spot_header_record(bool multispectral, const std::string& extra) {
    std::string body = be_bytes(1, 4);
    body += std::string(36, 'h');
    // A 16-byte field whose text differs for multispectral and single-band headers.
    body += multispectral ? "XS       S      " : "P        P      ";
    return spot_record(0x3F, 0xC0, body + extra);
}

std::string spot_line_record(int line, int band, const std::string& data, int line_length) {
    // Line number, a fixed 0x5555, the band and the words 1, 2, 3 come before the pixels; after
    // them come 24 filler bytes, the line length and 60 more.
    std::string body = be_bytes(line, 4) + be_bytes(0x5555, 2) + be_bytes(band, 2);
    body += be_bytes(1, 4) + be_bytes(2, 4) + be_bytes(3, 4);
    body += data;
    body += std::string(24, 'e');
    body += be_bytes(line_length, 4);
    body += std::string(60, 'f');
    return spot_record(0xED, 0xED, body);
}

std::string spot_other_record(const std::string& body) { return spot_record(0x11, 0x22, body); }

std::string spot_pixels(int line, int band, int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>((line * 31 + band * 7 + i) & 0xff);
    return d;
}

// ---- Zeiss

Zeiss::Zeiss() {
    // By default entry i maps to i in all three tables.
    for (int i = 0; i < 256; ++i) blue[i] = red[i] = green[i] = i;
}

std::string Zeiss::bytes() const {
    // A 1024-byte trailer follows the data, filled with 0x5a: blue at 0, red at 256 and green at
    // 512, then columns at 776 and rows at 778 as little-endian 16-bit values.
    std::string t(1024, '\x5a');
    for (int i = 0; i < 256; ++i) {
        t[static_cast<std::size_t>(i)] = static_cast<char>(blue[i]);
        t[static_cast<std::size_t>(256 + i)] = static_cast<char>(red[i]);
        t[static_cast<std::size_t>(512 + i)] = static_cast<char>(green[i]);
    }
    t[776] = static_cast<char>(cols & 0xff);
    t[777] = static_cast<char>((cols >> 8) & 0xff);
    t[778] = static_cast<char>(rows & 0xff);
    t[779] = static_cast<char>((rows >> 8) & 0xff);
    return data + t;
}

// ---- Biorad

std::string biorad(int cols, int rows, int images, bool bytes, const std::vector<int>& samples, int id) {
    // A 76-byte header filled with 0x33 holds little-endian words: columns at 0, rows at 2, image
    // count at 4, a byte-sample flag at 14 and id at 54. Samples follow one byte each, or two
    // little-endian bytes when bytes is false.
    std::string h(76, '\x33');
    auto put = [&h](std::size_t at, int v) {
        h[at] = static_cast<char>(v & 0xff);
        h[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    put(0, cols);
    put(2, rows);
    put(4, images);
    put(14, bytes ? 1 : 0);
    put(54, id);
    for (int s : samples) {
        h += static_cast<char>(s & 0xff);
        if (!bytes) h += static_cast<char>((s >> 8) & 0xff);
    }
    return h;
}

// ---- XV thumbnails

std::string xv_thumbnail(int cols, int rows, const std::string& pixels) {
    // Fixed comment lines, then the size and 255, then one byte per pixel.
    return "P7 332\n#XVVERSION:Version 2.28\n#IMGINFO:sample\n#END_OF_COMMENTS\n" + std::to_string(cols) + " " +
           std::to_string(rows) + " 255\n" + pixels;
}

// ---- Sample files

namespace {

// Smooth gradients with a disc, so every format shows a recognisable picture.
int shade(int x, int y, int w, int h, int levels) {
    // Inside a disc of radius h / 3 around the centre, values fall from levels - 1 going right;
    // outside it, they rise from levels / 4 toward the far corner. At 64 x 48 with 256 levels,
    // (32, 24) gives 255 - 64 = 191 and (0, 0) gives 64.
    const int dx = x - w / 2, dy = y - h / 2;
    const bool disc = dx * dx + dy * dy < (h / 3) * (h / 3);
    const int v = disc ? (levels - 1) - (x * (levels / 2)) / w : (x + y) * (levels / 2) / (w + h) + levels / 4;
    // Clamped to 0 through levels - 1.
    return v < 0 ? 0 : v >= levels ? levels - 1 : v;
}

}  // namespace

void write_sample_files(const std::string& dir) {
    using testing_tools::write_file;
    const int w = 64, h = 48;

    Palette colors;
    // 32 colors for the 32 shade levels, so every index falls inside the table.
    for (int i = 0; i < 32; ++i) colors.push_back({(i * 8) % 256, (255 - i * 5) % 256, (i * 37 + 40) % 256});
    std::vector<int> gif_indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gif_indices.push_back(shade(x, y, w, h, 32));
    write_file(dir + "/photo.gif", gif_file(w, h, colors, gif_indices));

    Bmp bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.bitcount = 8;
    for (int i = 0; i < 256; ++i) bmp.table.push_back({i, (i * 3) % 256, 255 - i});
    // Bottom line first, as BMP stores rows.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<int> row;
        for (int x = 0; x < w; ++x) row.push_back(shade(x, y, w, h, 256));
        bmp.rows.push_back(row);
    }
    write_file(dir + "/photo.bmp", bmp.bytes());

    // 'A' as a bit map, and a 5 x 4 frame in runs: black 6, [repeat 1]
    // white 3, black 6, so the middle row "#...#" stands twice.
    const PkChar a = {65, 5, 5, 14, false,
                      pk_bits({0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1})};
    const PkChar box = {66, 5, 4, 8, true, pk_nybbles({6, 15, 3, 6})};
    // Both characters in short form, with hppp and vppp at 65536.
    write_file(dir + "/font.pk", pk_font({pk_short_char(a), pk_short_char(box)}, pk_preamble(65536, 65536, "sample")));

    // A header record and one record of another type, then one line record per row, numbered from
    // 1, each in band 1 with w pixels.
    std::string spot = spot_header_record(false) + spot_other_record(std::string(40, 'o'));
    for (int line = 1; line <= h; ++line) {
        std::string data;
        for (int x = 0; x < w; ++x) data += static_cast<char>(shade(x, line - 1, w, h, 256));
        spot += spot_line_record(line, 1, data, w);
    }
    write_file(dir + "/scene.spot", spot);

    Zeiss z;
    z.cols = w;
    z.rows = h;
    // Each color gets its own table, so swapped tables change the output.
    for (int i = 0; i < 256; ++i) {
        z.red[i] = i;
        z.green[i] = (i * 2) % 256;
        z.blue[i] = 255 - i;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) z.data += static_cast<char>(shade(x, y, w, h, 256));
    write_file(dir + "/cells.zeiss", z.bytes());

    std::vector<int> stack;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) stack.push_back((shade(x, y, 32, 24, 256) + k * 60) % 256);
    write_file(dir + "/stack.pic", biorad(32, 24, 3, true, stack));

    std::string thumb;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) thumb += static_cast<char>(shade(x, y, 32, 24, 256));
    write_file(dir + "/thumb.xv", xv_thumbnail(32, 24, thumb));
}

}  // namespace testing_formats
