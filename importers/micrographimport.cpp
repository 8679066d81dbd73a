// micrographimport: reads an 8-bit Zeiss confocal image and writes a gray map
// or a color map with maxval 255.
// The file is cols x rows bytes, one per pixel from the top row, then a
// 1024-byte trailer:
//
//   offset   0  blue table (256)     offset 776  cols (2, little-endian)
//   offset 256  red table (256)      offset 778  rows (2, little-endian)
//   offset 512  green table (256)
//
// Identity tables mean a gray image; anything else is mapped through them.
#include <cstdint>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-pgm|-ppm] [Zeissfile]";
constexpr long trailer_len = 1024;

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    int format = 0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-pgm", 3)) format = PGM_TYPE;
        else if (pm_keymatch(argv[a], "-ppm", 3)) format = PPM_TYPE;
        else pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    long n;
    const std::vector<unsigned char> buf = pm_read_unknown_size(in, &n);
    if (n <= trailer_len) pm_error("Input file not in Zeiss format (too small)");
    const unsigned char* trailer = buf.data() + (n - trailer_len);
    const unsigned char* blue = trailer;
    const unsigned char* red = trailer + 256;
    const unsigned char* green = trailer + 512;
    const int cols = trailer[776] | (trailer[777] << 8);
    const int rows = trailer[778] | (trailer[779] << 8);
    if (cols <= 0) pm_error("invalid cols: %d", cols);
    if (rows <= 0) pm_error("invalid rows: %d", rows);
    if (static_cast<long>(cols) * rows != n - trailer_len)
        pm_error("Hmm, %d rows, %d cols, %ld total image size", rows, cols, n - trailer_len);

    if (format == 0) {
        format = PGM_TYPE;
        for (int i = 0; i < 256; ++i) {
            if (red[i] != i || green[i] != i || blue[i] != i) {
                format = PPM_TYPE;
                break;
            }
        }
    }

    pnm_writepnminit(stdout, cols, rows, 255, format, 0);
    if (format == PGM_TYPE) pm_message("writing PGM file, %d rows %d columns", rows, cols);
    else if (format == PPM_TYPE) pm_message("writing PPM file, %d rows %d columns", rows, cols);
    else pm_error("shouldn't happen");

    maplib::Row<xel> row(cols);
    const unsigned char* p = buf.data();
    for (int y = 0; y < rows; ++y, p += cols) {
        if (format == PGM_TYPE) {
            for (int x = 0; x < cols; ++x) row[x] = {0, 0, p[x]};
        } else {
            for (int x = 0; x < cols; ++x) row[x] = {red[p[x]], green[p[x]], blue[p[x]]};
        }
        pnm_writepnmrow(stdout, row, cols, 255, format, 0);
    }
    pm_close(stdout);
    return 0;
}
