// filmimport: reads a Solitaire image recorder (SIR) file as a gray or color map.
// The header is 1536 little-endian 16-bit words (3072 bytes):
//   word 0  magic 0x3A4F          word 3  columns (signed)
//   word 2  type: 17 gray, 11 color   word 4  rows (signed)
// the rest fixed values no reader needs. Then one byte per sample: type 17 one
// plane of rows x columns, type 11 three such planes, red, green, blue.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "maplib/pnm.h"

constexpr char usage[] = "[sirfile]";

namespace {

constexpr std::int16_t sir_magic = 0x3A4F;
constexpr int header_words = 1536;
constexpr int type_gray = 17;
constexpr int type_color = 11;

[[noreturn]] void short_file() { pm_error("Error reading SIR file"); }

std::int16_t read_word(FILE* in) {
    std::int16_t w;
    if (pm_readlittleshort(in, &w) != 0) short_file();
    return w;
}

// All n bytes, or "Error reading SIR file". A regular file is measured first,
// so a short one never sizes a large buffer; from a pipe the buffer grows only
// as data arrive.
std::vector<unsigned char> read_planes(FILE* in, std::size_t n) {
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) {
        const long at = std::ftell(in);
        if (at >= 0 && (st.st_size < at || static_cast<std::uint64_t>(st.st_size - at) < n)) short_file();
    }
    std::vector<unsigned char> planes;
    try {
        constexpr std::size_t chunk = std::size_t{1} << 24;
        while (planes.size() < n) {
            const std::size_t have = planes.size();
            const std::size_t want = std::min(chunk, n - have);
            planes.resize(have + want);
            if (std::fread(planes.data() + have, 1, want, in) != want) short_file();
        }
    } catch (const std::bad_alloc&) {
        pm_error("Not enough memory to load SIR file");
    }
    return planes;
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    if (argc > 2) pm_usage(usage);
    FILE* in = argc == 2 ? pm_openr(argv[1]) : stdin;

    if (read_word(in) != sir_magic) pm_error("Input file is not a Solitaire file");
    read_word(in);
    const int type = read_word(in);
    if (type != type_gray && type != type_color) pm_error("Input is not MGI TYPE 11 or MGI TYPE 17");
    const int cols = read_word(in);
    const int rows = read_word(in);
    for (int w = 5; w < header_words; ++w) read_word(in);
    if (cols < 0 || rows < 0) pm_error("invalid image size in SIR header: %d columns, %d rows", cols, rows);

    const int format = type == type_gray ? PGM_FORMAT : PPM_FORMAT;
    pnm_writepnminit(stdout, cols, rows, 255, format, 0);
    maplib::Row<xel> row(cols);
    const auto ucols = static_cast<std::size_t>(cols);

    if (type == type_gray) {
        pm_message("Writing a PGM file");
        std::vector<unsigned char> line(ucols);
        for (int y = 0; y < rows; ++y) {
            if (std::fread(line.data(), 1, ucols, in) != ucols) short_file();
            for (std::size_t x = 0; x < ucols; ++x) row[x] = xel{0, 0, line[x]};
            pnm_writepnmrow(stdout, row, cols, 255, format, 0);
        }
    } else {
        const std::size_t plane = maplib::mul_size(ucols, static_cast<std::size_t>(rows));
        const std::vector<unsigned char> planes = read_planes(in, maplib::mul_size(plane, 3));
        pm_message("Writing a PPM file");
        const unsigned char* red = planes.data();
        const unsigned char* green = red + plane;
        const unsigned char* blue = green + plane;
        for (int y = 0; y < rows; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * ucols;
            for (std::size_t x = 0; x < ucols; ++x) row[x] = xel{red[at + x], green[at + x], blue[at + x]};
            pnm_writepnmrow(stdout, row, cols, 255, format, 0);
        }
    }
    pm_close(in);
    return 0;
}
