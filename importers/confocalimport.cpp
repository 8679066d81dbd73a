// confocalimport: reports the images of a Biorad confocal file, or writes one
// of them as a gray map.
// A 76-byte header of little-endian shorts, of which these are used:
//
//   offset  0  cols          offset 14  byte format: non-zero 8-bit, 0 16-bit samples
//   offset  2  rows          offset 54  file identification, 12345
//   offset  4  image count
//
// Images of rows x cols samples follow, image 0 first; 16-bit samples are
// little-endian.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "maplib/pgm.h"

namespace {

constexpr char usage[] = "[-image#] [Bioradfile]";
constexpr int header_len = 76;
constexpr unsigned biorad_id = 12345;

[[noreturn]] void read_error() { pm_error("EOF / read error"); }

unsigned field(const unsigned char* header, int offset) {
    return header[offset] | (header[offset + 1] << 8);
}

// The leading decimal integer of text, held to the range of int.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -INT_MAX, INT_MAX));
}

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    int image = -1;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (std::isdigit(static_cast<unsigned char>(argv[a][1]))) image = leading_int(argv[a] + 1);
        else pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    unsigned char header[header_len];
    for (unsigned char& b : header) {
        const int c = std::getc(in);
        if (c == EOF) read_error();
        b = static_cast<unsigned char>(c);
    }
    if (field(header, 54) != biorad_id) pm_error("Not a Biorad file");
    const int cols = static_cast<int>(field(header, 0));
    const int rows = static_cast<int>(field(header, 2));
    const int images = static_cast<int>(field(header, 4));
    if (cols <= 0) pm_error("Strange image size, cols = %d", cols);
    if (rows <= 0) pm_error("Strange image size, rows = %d", rows);
    if (images <= 0) pm_error("Number of images in file is %d", images);
    const bool bytes = field(header, 14) != 0;
    const gray maxval = bytes ? 255 : 65535;

    pm_message("Image size: %d cols, %d rows", cols, rows);
    pm_message("%s", bytes ? "Byte image (8 bits)" : "Word image (16 bits)");
    if (image < 0) {
        pm_message("Input contains %d image%s", images, images > 1 ? "s" : "");
        return 0;
    }
    if (image >= images)
        pm_error("Cannot extract image %d, input contains only %d image%s", image, images,
                 images > 1 ? "s" : "");

    // All three factors are below 65536, so the product fits in 64 bits.
    const std::size_t sample_len = bytes ? 1 : 2;
    const std::size_t row_len = static_cast<std::size_t>(cols) * sample_len;
    std::uint64_t skip = static_cast<std::uint64_t>(image) * static_cast<std::uint64_t>(rows) * row_len;
    std::vector<unsigned char> buf(std::max<std::size_t>(row_len, 1 << 16));
    while (skip > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip, buf.size()));
        if (std::fread(buf.data(), 1, n, in) != n) read_error();
        skip -= n;
    }

    pgm_writepgminit(stdout, cols, rows, maxval, 0);
    maplib::Row<gray> row(cols);
    for (int y = 0; y < rows; ++y) {
        if (std::fread(buf.data(), 1, row_len, in) != row_len) read_error();
        const unsigned char* p = buf.data();
        if (bytes) {
            for (int x = 0; x < cols; ++x) row[x] = p[x];
        } else {
            for (int x = 0; x < cols; ++x) row[x] = static_cast<gray>(p[2 * x] | (p[2 * x + 1] << 8));
        }
        pgm_writepgmrow(stdout, row, cols, maxval, 0);
    }
    pm_close(in);
    pm_close(stdout);
    return 0;
}
