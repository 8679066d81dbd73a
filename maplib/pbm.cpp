// Bit-map reading and writing.
#include "maplib/pbm.h"

#include "maplib/rowio.h"

using namespace maplib::rowio;

// Forwards to maplib::init, which should run before anything is written to standard output because
// it changes that stream's buffering.
void pbm_init(int* argc, char* argv[]) { maplib::init(argc, argv); }

void pbm_readpbminit(FILE* in, int* cols, int* rows, int* format) {
    const Header h = read_header(in, PBM_TYPE);
    *cols = h.cols;
    *rows = h.rows;
    *format = h.format;
}

void pbm_readpbmrow(FILE* in, bit* row, int cols, int format) {
    check_format(format, PBM_TYPE);
    // The format check comes before read_bits, so a code from another family never reaches the bit
    // reader; each bit is stored as one whole byte of row.
    read_bits(in, cols, is_plain(format), [row](std::size_t i, int b) { row[i] = static_cast<bit>(b); });
}

bit** pbm_readpbm(FILE* in, int* cols, int* rows) {
    int format;
    pbm_readpbminit(in, cols, rows, &format);
    // format stays local, and each row call gets the code the header gave; the sizes are read
    // through the pointers only after pbm_readpbminit has set them.
    return read_array<bit>(*cols, *rows, [&](bit* row) { pbm_readpbmrow(in, row, *cols, format); });
}

void pbm_writepbminit(FILE* out, int cols, int rows, int forceplain) {
    // Any nonzero forceplain selects plain output; the maxval passed is 1.
    write_header(out, cols, rows, 1, PBM_TYPE, forceplain != 0);
}

void pbm_writepbmrow(FILE* out, const bit* row, int cols, int forceplain) {
    write_bits(out, cols, forceplain != 0, [row](std::size_t i) { return row[i]; });
}

void pbm_writepbm(FILE* out, bit** bits, int cols, int rows, int forceplain) {
    pbm_writepbminit(out, cols, rows, forceplain);
    // Header first, then rows top to bottom; bits must hold rows pointers to at least cols
    // elements each.
    for (int y = 0; y < rows; ++y) pbm_writepbmrow(out, bits[y], cols, forceplain);
}
