// Color-map reading and writing.
#include "maplib/ppm.h"

#include "maplib/rowio.h"

using namespace maplib::rowio;

void ppm_init(int* argc, char* argv[]) { maplib::init(argc, argv); }

void ppm_readppminit(FILE* in, int* cols, int* rows, pixval* maxval, int* format) {
    const Header h = read_header(in, PPM_TYPE);
    *cols = h.cols;
    *rows = h.rows;
    *maxval = static_cast<pixval>(h.maxval);
    *format = h.format;
}

void ppm_readppmrow(FILE* in, pixel* row, int cols, pixval maxval, int format) {
    check_format(format, PPM_TYPE);
    const bool plain = is_plain(format);
    switch (maplib::format_type(format)) {
        case PBM_TYPE:
            // Bit maps expand to gray pixels: bit 1 gives 0,0,0 and bit 0 gives maxval in all
            // three channels.
            read_bits(in, cols, plain, [row, maxval](std::size_t i, int b) {
                const pixval v = b ? 0 : maxval;
                row[i] = {v, v, v};
            });
            break;
        case PGM_TYPE:
            // Gray samples are copied into r, g and b alike, so a gray 100 becomes 100,100,100.
            read_samples(in, static_cast<std::size_t>(cols), maxval, plain,
                         [row](std::size_t i, pixval v) { row[i] = {v, v, v}; });
            break;
        default: read_pixels(in, row, cols, maxval, plain); break;
    }
}

pixel** ppm_readppm(FILE* in, int* cols, int* rows, pixval* maxval) {
    int format;
    ppm_readppminit(in, cols, rows, maxval, &format);
    // The row lambda reads cols and maxval through the caller's pointers after ppm_readppminit has
    // filled them; format stays local.
    return read_array<pixel>(*cols, *rows,
                             [&](pixel* row) { ppm_readppmrow(in, row, *cols, *maxval, format); });
}

void ppm_writeppminit(FILE* out, int cols, int rows, pixval maxval, int forceplain) {
    // Any nonzero forceplain selects plain output.
    write_header(out, cols, rows, maxval, PPM_TYPE, forceplain != 0);
}

void ppm_writeppmrow(FILE* out, const pixel* row, int cols, pixval maxval, int forceplain) {
    write_pixels(out, row, cols, maxval, forceplain != 0);
}

void ppm_writeppm(FILE* out, pixel** pixels, int cols, int rows, pixval maxval, int forceplain) {
    ppm_writeppminit(out, cols, rows, maxval, forceplain);
    // Header first, then each row in order; pixels must hold rows pointers to at least cols pixels
    // each.
    for (int y = 0; y < rows; ++y) ppm_writeppmrow(out, pixels[y], cols, maxval, forceplain);
}
