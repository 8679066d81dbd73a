// filmexport: writes an any-map as a Solitaire image recorder (SIR) file.
// Header of 1536 little-endian words: magic 0x3A4F, 0, type (11 color,
// 17 gray), columns, rows, 0, 1, 6, 0, 0; words 256-260 5412, 0, 5, 256, 256;
// words 512-1535 a gray ramp of 256 records (i*256 three times, then 0); all
// other words 0. Data: one byte per sample scaled to 255, the red, green and
// blue planes in turn for color, one plane for gray and bit maps.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "maplib/pnm.h"

constexpr char usage[] = "[pnmfile]";

namespace {

constexpr int header_words = 1536;
constexpr int type_gray = 17;
constexpr int type_color = 11;
// Columns and rows are signed 16-bit words.
constexpr int max_side = 32767;

void put_word(int w) {
    pm_writelittleshort(stdout, static_cast<std::int16_t>(static_cast<std::uint16_t>(w)));
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    if (argc > 2) pm_usage(usage);
    FILE* in = argc == 2 ? pm_openr(argv[1]) : stdin;

    int cols, rows, format;
    xelval maxval;
    xel** xels = pnm_readpnm(in, &cols, &rows, &maxval, &format);
    maplib::Array<xel> pixels(xels, cols, rows);
    pm_close(in);
    if (cols > max_side || rows > max_side)
        pm_error("image of %d x %d is too large for SIR, at most %d x %d", cols, rows, max_side, max_side);

    int type;
    switch (maplib::format_type(format)) {
        case PPM_TYPE:
            pm_message("Writing a 24-bit SIR format (MGI TYPE 11)");
            type = type_color;
            break;
        case PGM_TYPE:
            pm_message("Writing a grayscale SIR format (MGI TYPE 17)");
            type = type_gray;
            break;
        default:
            pm_message("Writing a monochrome SIR format (MGI TYPE 17)");
            type = type_gray;
    }

    std::vector<int> header(header_words, 0);
    const int first[] = {0x3A4F, 0, type, cols, rows, 0, 1, 6, 0, 0};
    for (int i = 0; i < 10; ++i) header[i] = first[i];
    const int second[] = {5412, 0, 5, 256, 256};
    for (int i = 0; i < 5; ++i) header[256 + i] = second[i];
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) header[512 + 4 * i + k] = i * 256;
    for (int w : header) put_word(w);

    const auto ucols = static_cast<std::size_t>(cols);
    std::vector<unsigned char> line(ucols);
    auto scale = [maxval](pixval s) {
        return static_cast<unsigned char>(maxval == 255 ? s : std::uint32_t{s} * 255 / maxval);
    };
    auto write_plane = [&](pixval xel::*sample) {
        for (int y = 0; y < rows; ++y) {
            const auto row = pixels[y];
            for (std::size_t x = 0; x < ucols; ++x) line[x] = scale(row[x].*sample);
            if (ucols) std::fwrite(line.data(), 1, ucols, stdout);
        }
    };
    if (type == type_color) {
        write_plane(&xel::r);
        write_plane(&xel::g);
    }
    write_plane(&xel::b);
    pm_close(stdout);
    return 0;
}
