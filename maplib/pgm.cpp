// Gray-map reading and writing.
#include "maplib/pgm.h"

#include "maplib/rowio.h"

using namespace maplib::rowio;

void pgm_init(int* argc, char* argv[]) { maplib::init(argc, argv); }

void pgm_readpgminit(FILE* in, int* cols, int* rows, gray* maxval, int* format) {
    const Header h = read_header(in, PGM_TYPE);
    *cols = h.cols;
    *rows = h.rows;
    *maxval = static_cast<gray>(h.maxval);
    *format = h.format;
}

void pgm_readpgmrow(FILE* in, gray* row, int cols, gray maxval, int format) {
    check_format(format, PGM_TYPE);
    // A bit map read as gray inverts the values: bit 1 (black) becomes 0 and bit 0 becomes maxval,
    // so with maxval 255 the bits 1 0 give 0 255.
    if (maplib::format_type(format) == PBM_TYPE) {
        read_bits(in, cols, is_plain(format),
                  [row, maxval](std::size_t i, int b) { row[i] = b ? 0 : maxval; });
    } else {
        read_samples(in, static_cast<std::size_t>(cols), maxval, is_plain(format),
                     [row](std::size_t i, gray v) { row[i] = v; });
    }
}

gray** pgm_readpgm(FILE* in, int* cols, int* rows, gray* maxval) {
    int format;
    pgm_readpgminit(in, cols, rows, maxval, &format);
    // The row lambda reads cols and maxval through the caller's pointers, after pgm_readpgminit
    // has filled them; format stays local.
    return read_array<gray>(*cols, *rows, [&](gray* row) { pgm_readpgmrow(in, row, *cols, *maxval, format); });
}

void pgm_writepgminit(FILE* out, int cols, int rows, gray maxval, int forceplain) {
    write_header(out, cols, rows, maxval, PGM_TYPE, forceplain != 0);
}

void pgm_writepgmrow(FILE* out, const gray* row, int cols, gray maxval, int forceplain) {
    // The braces widen each 16-bit sample to unsigned, and brace initialization would refuse a
    // narrowing conversion here.
    write_samples(out, static_cast<std::size_t>(cols), maxval, forceplain != 0,
                  [row](std::size_t i) { return unsigned{row[i]}; });
}

void pgm_writepgm(FILE* out, gray** grays, int cols, int rows, gray maxval, int forceplain) {
    pgm_writepgminit(out, cols, rows, maxval, forceplain);
    // Header once, then each row in order; grays must hold rows pointers to at least cols samples
    // each.
    for (int y = 0; y < rows; ++y) pgm_writepgmrow(out, grays[y], cols, maxval, forceplain);
}
