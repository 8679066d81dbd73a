// Builders of small files in the foreign formats that the importers read,
// shared by the importer tests and the documentation test.
//
// write_sample_files(dir) writes these into dir:
//   photo.gif   64 x 48 GIF, 32-colour global table, one image
//   photo.bmp   64 x 48 Windows BMP, 8 bits a pixel, 256-entry table
//   font.pk     PK font with code 65 (bit-map raster) and 66 (run lengths);
//               e.g. "glyphunpack font -c 65 A.pbm B.pbm"
//   scene.spot  SPOT records: a panchromatic image header, a record of
//               another type, then lines 1 ... 48 of 64 pixels, band 1;
//               e.g. "satimport 0 1 64 49 scene.spot"
//   cells.zeiss Zeiss image, 64 x 48 with colour tables (a color map)
//   stack.pic   Biorad stack of 3 images of 32 x 24, 8-bit samples
//   thumb.xv    XV thumbnail, 32 x 24
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_formats {

// Byte order.
std::string le16(unsigned v);
std::string le32(std::uint32_t v);
std::string be_bytes(long long v, int n);  // the low n bytes, most significant first

// ---- GIF
struct Rgb {
    int r, g, b;
};
using Palette = std::vector<Rgb>;

int gif_size_code(std::size_t entries);  // n such that the table holds 2 << n entries
std::string gif_table(const Palette& t);
// Signature, logical screen (with a global table unless it is empty).
std::string gif_header(const Palette& global, int aspect = 0, const std::string& version = "89a",
                       int screen_width = 640, int screen_height = 480);
// Data bytes cut into sub-blocks of `block` bytes, with the terminator.
std::string gif_sub_blocks(const std::string& data, std::size_t block = 255, bool terminate = true);
// (code, width) pairs packed least significant bit first.
std::string gif_pack_codes(const std::vector<std::pair<int, int>>& codes);
// A plain greedy LZW encoder: clear code first, end code last; with
// clear_when_full a clear code follows the 4096th table entry.
std::string lzw_encode(const std::vector<int>& indices, int min_code_size, bool clear_when_full = true);
// Image descriptor, optional local table, code size and the data blocks.
std::string gif_image_block(int w, int h, int min_code_size, const std::string& data_blocks,
                            const Palette& local = {}, bool interlaced = false);
std::string gif_image(int w, int h, const std::vector<int>& indices, int min_code_size = 2,
                      const Palette& local = {}, bool interlaced = false, std::size_t block = 255);
// Rows in the order an interlaced image stores them.
std::vector<int> gif_interlace_order(int h);
// A whole file: screen w x h, the global table, one image, the trailer.
std::string gif_file(int w, int h, const Palette& global, const std::vector<int>& indices,
                     bool interlaced = false);

// ---- BMP, assembled from its fields. rows are colour indices in file order
// (bottom row first unless the height is negative).
struct Bmp {
    bool os2 = false;
    std::int32_t width = 0, height = 0;
    unsigned planes = 1, bitcount = 8;
    std::vector<std::array<int, 3>> table;  // r, g, b
    std::vector<std::vector<int>> rows;
    long offset = -1;  // -1: right after the table
    std::string gap;   // bytes between the table and the pixels
    std::string tail;  // bytes after the last row
    std::string bytes() const;
};

// ---- PK fonts
std::string pk_preamble(long long hppp = 65536, long long vppp = 65536, const std::string& comment = "test font");
// post and the no-ops that pad the file to a multiple of four.
std::string pk_postamble(std::size_t so_far);
struct PkChar {
    int code;
    long long width, height;
    int dyn_f;
    bool black_first;
    std::string raster;
};
std::string pk_short_char(const PkChar& c);
std::string pk_extended_char(const PkChar& c);
std::string pk_long_char(const PkChar& c, long long code);
std::string pk_font(const std::vector<std::string>& chars, const std::string& pre = pk_preamble());
// Nybbles, high one first, padded with a zero nybble.
std::string pk_nybbles(const std::vector<int>& n);
// Bits of a bit-map raster, running on across rows, most significant first.
std::string pk_bits(const std::vector<int>& b);

// ---- SPOT records (big-endian)
// A record: sequence number, four type bytes, length (12 + body), body.
std::string spot_record(unsigned char t0, unsigned char t1, const std::string& body, long length = -1);
// The image header record; extra bytes follow the 56 that are read.
std::string spot_header_record(bool multispectral, const std::string& extra = "");
// An image line record: 20-byte line header, pixel data, 88 more bytes
// with the line length 24 bytes in.
std::string spot_line_record(int line, int band, const std::string& data, int line_length);
std::string spot_other_record(const std::string& body);
// Pixel data that differs by line and band.
std::string spot_pixels(int line, int band, int n);

// ---- Zeiss confocal images: image bytes, then the 1024-byte trailer with
// the blue, red and green tables and the size.
struct Zeiss {
    int cols = 0, rows = 0;
    std::string data;
    int blue[256], red[256], green[256];
    Zeiss();  // identity tables
    std::string bytes() const;
};

// ---- Biorad stacks: the 76-byte header (little-endian shorts), then the
// samples of every image (one byte each, or two low byte first).
std::string biorad(int cols, int rows, int images, bool bytes, const std::vector<int>& samples, int id = 12345);

// ---- XV thumbnails
std::string xv_thumbnail(int cols, int rows, const std::string& pixels);

// Writes the sample files listed above into dir.
void write_sample_files(const std::string& dir);

}  // namespace testing_formats
