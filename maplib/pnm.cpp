// Any-map reading, writing and promotion.
#include "maplib/pnm.h"

#include "maplib/rowio.h"

using namespace maplib::rowio;
using maplib::format_type;

// Maxval that pnm_readpnminit reports for bit maps; a caller may change it before reading, and the
// reported value then becomes the white of each bit row.
xelval pnm_pbmmaxval = 1;

void pnm_init(int* argc, char* argv[]) { maplib::init(argc, argv); }

void pnm_readpnminit(FILE* in, int* cols, int* rows, xelval* maxval, int* format) {
    // For a bit map the header's own maxval is replaced by pnm_pbmmaxval.
    const Header h = read_header(in, PPM_TYPE);
    *cols = h.cols;
    *rows = h.rows;
    *maxval = format_type(h.format) == PBM_TYPE ? pnm_pbmmaxval : static_cast<xelval>(h.maxval);
    *format = h.format;
}

void pnm_readpnmrow(FILE* in, xel* row, int cols, xelval maxval, int format) {
    check_format(format, PPM_TYPE);
    const bool plain = is_plain(format);
    switch (format_type(format)) {
        case PBM_TYPE:
            // Bit 1 (black) becomes b 0 and bit 0 becomes maxval; r and g stay 0 for bit and gray
            // rows.
            read_bits(in, cols, plain, [row, maxval](std::size_t i, int b) {
                row[i] = {0, 0, static_cast<xelval>(b ? 0 : maxval)};
            });
            break;
        case PGM_TYPE:
            read_samples(in, static_cast<std::size_t>(cols), maxval, plain,
                         [row](std::size_t i, xelval v) { row[i] = {0, 0, v}; });
            break;
        default: read_pixels(in, row, cols, maxval, plain); break;
    }
}

xel** pnm_readpnm(FILE* in, int* cols, int* rows, xelval* maxval, int* format) {
    pnm_readpnminit(in, cols, rows, maxval, format);
    // format is an output here, so the row lambda reads *format only after init has set it.
    return read_array<xel>(*cols, *rows,
                           [&](xel* row) { pnm_readpnmrow(in, row, *cols, *maxval, *format); });
}

namespace {

// Accepts a format code or a class code, since class codes equal the plain format codes that
// format_type maps; anything else ends the run.
int type_of(int format) {
    const int type = format_type(format);
    if (type == 0) pm_error("bad format code 0x%x", static_cast<unsigned>(format));
    return type;
}

}  // namespace

void pnm_writepnminit(FILE* out, int cols, int rows, xelval maxval, int format, int forceplain) {
    write_header(out, cols, rows, maxval, type_of(format), forceplain != 0);
}

void pnm_writepnmrow(FILE* out, const xel* row, int cols, xelval maxval, int format, int forceplain) {
    const bool plain = forceplain != 0;
    switch (type_of(format)) {
        // Only b is consulted: b 0 writes true, a black bit, and any other value writes white.
        case PBM_TYPE: write_bits(out, cols, plain, [row](std::size_t i) { return row[i].b == 0; }); break;
        case PGM_TYPE:
            write_samples(out, static_cast<std::size_t>(cols), maxval, plain,
                          [row](std::size_t i) { return unsigned{row[i].b}; });
            break;
        default: write_pixels(out, row, cols, maxval, plain); break;
    }
}

void pnm_writepnm(FILE* out, xel** xels, int cols, int rows, xelval maxval, int format, int forceplain) {
    pnm_writepnminit(out, cols, rows, maxval, format, forceplain);
    for (int y = 0; y < rows; ++y) pnm_writepnmrow(out, xels[y], cols, maxval, format, forceplain);
}

void pnm_promoteformatrow(xel* row, int cols, xelval maxval, int format, xelval newmaxval, int newformat) {
    const int from = type_of(format);
    const int to = type_of(newformat);
    // type_of returns the plain codes, numerically PBM < PGM < PPM, so a smaller code means a
    // smaller class.
    if (to < from) pm_error("cannot convert a map to a smaller class");
    if (from == to && maxval == newmaxval) return;
    const auto n = static_cast<std::size_t>(cols);
    if (from == PBM_TYPE) {
        // Bit values: 0 black, anything else white.
        for (std::size_t i = 0; i < n; ++i) {
            // The old maxval plays no part for bits: a nonzero bit becomes white, newmaxval.
            const xelval v = row[i].b ? newmaxval : 0;
            row[i] = to == PPM_TYPE ? xel{v, v, v} : xel{0, 0, v};
        }
        return;
    }
    // Checked only for gray and color, where maxval is the divisor.
    if (maxval == 0) pm_error("cannot rescale from maxval 0");
    // Rounded rescaling; 64-bit so that 65535 * 65535 cannot overflow.
    auto scale = [maxval, newmaxval](xelval v) {
        if (maxval == newmaxval) return v;
        // Adding maxval / 2 rounds to nearest: maxval 2 to 255 sends 1 to (255 + 1) / 2 = 128, and
        // maxval 255 to 65535 sends 128 to 32896.
        return static_cast<xelval>((std::uint64_t{v} * newmaxval + maxval / 2) / maxval);
    };
    if (from == PGM_TYPE) {
        for (std::size_t i = 0; i < n; ++i) {
            const xelval v = scale(row[i].b);
            row[i] = to == PPM_TYPE ? xel{v, v, v} : xel{0, 0, v};
        }
    } else {
        // Color rows scale each channel separately.
        for (std::size_t i = 0; i < n; ++i) row[i] = {scale(row[i].r), scale(row[i].g), scale(row[i].b)};
    }
}

void pnm_promoteformat(xel** xels, int cols, int rows, xelval maxval, int format, xelval newmaxval,
                       int newformat) {
    // Each row repeats the code and class checks.
    for (int y = 0; y < rows; ++y) pnm_promoteformatrow(xels[y], cols, maxval, format, newmaxval, newformat);
}

xel pnm_whitexel(xelval maxval, int format) {
    // Gray and bit classes keep the value in b with r and g 0, as the readers do.
    return type_of(format) == PPM_TYPE ? xel{maxval, maxval, maxval} : xel{0, 0, maxval};
}

xel pnm_blackxel(xelval /*maxval*/, int format) {
    // Called only to reject a bad format code; black is all zero in every class, so maxval is
    // unused.
    type_of(format);
    return xel{0, 0, 0};
}
