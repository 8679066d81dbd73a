// astroexport: writes an any-map as a FITS file: 80-character header cards
// in 2880-byte blocks, then the samples as 8-bit (maxval up to 255) or
// 16-bit integers, planes red, green, blue for a color map, rows top first,
// the data padded with zeros to a whole block. BSCALE and BZERO map the
// samples 0..maxval onto DATAMIN..DATAMAX (0..maxval unless -min, -max).
//
// FITS 16-bit values are signed. Up to maxval 32767 the samples are stored
// as they are; above it they are stored less 32768, with BZERO raised by
// 32768 * BSCALE, so that every FITS reader sees the same physical values.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-max f] [-min f] [pnmfile]";
constexpr std::size_t block_size = 2880;
constexpr std::size_t card_size = 80;

// Formats one card and cuts or pads it to exactly 80 characters.
void card(std::string& header, const char* format, ...) __attribute__((format(printf, 2, 3)));
void card(std::string& header, const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::string c(text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    c.resize(card_size, ' ');
    header += c;
}

int run(int argc, char* argv[]) {
    bool has_min = false, has_max = false;
    double datamin = 0.0, datamax = 0.0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-max", 3)) {
            if (++a >= argc || std::sscanf(argv[a], "%lf", &datamax) != 1) pm_usage(usage);
            has_max = true;
        } else if (pm_keymatch(argv[a], "-min", 3)) {
            if (++a >= argc || std::sscanf(argv[a], "%lf", &datamin) != 1) pm_usage(usage);
            has_min = true;
        } else {
            pm_usage(usage);
        }
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    xelval maxval;
    maplib::Array<xel> image = [&] {
        xel** p = pnm_readpnm(in, &cols, &rows, &maxval, &format);
        return maplib::Array<xel>(p, cols, rows);
    }();
    pm_close(in);

    // The map readers refuse maxval 0, so the division below is safe.
    if (!has_min) datamin = 0.0;
    if (!has_max) datamax = maxval;
    const int bitpix = maxval <= 255 ? 8 : 16;
    const bool color = maplib::format_type(format) == PPM_TYPE;
    const int planes = color ? 3 : 1;
    const double bscale = (datamax - datamin) / maxval;
    const bool offset = maxval > 32767;  // keeps 16-bit values in signed range
    const double bzero = offset ? datamin + 32768.0 * bscale : datamin;

    std::string header;
    card(header, "SIMPLE  =                    T");
    card(header, "BITPIX  =           %10d", bitpix);
    card(header, "NAXIS   =           %10d", color ? 3 : 2);
    card(header, "NAXIS1  =           %10d", cols);
    card(header, "NAXIS2  =           %10d", rows);
    if (color) card(header, "NAXIS3  =                    3");
    card(header, "BSCALE  =         %lE", bscale);
    card(header, "BZERO   =         %lE", bzero);
    card(header, "DATAMAX =         %lE", datamax);
    card(header, "DATAMIN =         %lE", datamin);
    card(header, "HISTORY Created by astroexport.");
    card(header, "END");
    header.resize((header.size() + block_size - 1) / block_size * block_size, ' ');
    std::fwrite(header.data(), 1, header.size(), stdout);

    const auto w = static_cast<std::size_t>(cols);
    const std::size_t bytes = bitpix / 8;
    std::vector<unsigned char> out(maplib::mul_size(w, bytes));
    const unsigned bias = offset ? 32768u : 0u;
    for (int p = 0; p < planes; ++p) {
        const xelval xel::*m = !color || p == 2 ? &xel::b : p == 0 ? &xel::r : &xel::g;
        for (int y = 0; y < rows; ++y) {
            const std::span<xel> row = image[y];
            if (bytes == 1) {
                for (std::size_t x = 0; x < w; ++x) out[x] = static_cast<unsigned char>(row[x].*m);
            } else {
                for (std::size_t x = 0; x < w; ++x) {
                    const unsigned v = (row[x].*m - bias) & 0xffffu;
                    out[2 * x] = static_cast<unsigned char>(v >> 8);
                    out[2 * x + 1] = static_cast<unsigned char>(v);
                }
            }
            if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
        }
    }
    const std::size_t data_size = maplib::mul_size(
        maplib::mul_size(maplib::mul_size(w, static_cast<std::size_t>(rows)), static_cast<std::size_t>(planes)), bytes);
    const std::size_t pad = (block_size - data_size % block_size) % block_size;
    const std::vector<unsigned char> zeros(pad, 0);
    if (pad) std::fwrite(zeros.data(), 1, zeros.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        pm_error("out of memory");
    }
}
