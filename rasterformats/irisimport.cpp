// irisimport: reads an SGI image file and writes a gray map (one channel) or
// a color map (three channels).
//
// The file is big-endian. A 512-byte header:
//   0 magic 474 (2)   2 storage 0/1 (1)   3 bpc 1/2 (1)   4 dimension (2)
//   6 xsize (2)   8 ysize (2)   10 zsize (2)   12 pixmin (4)   16 pixmax (4)
//   20 reserved (4)   24 imagename (80)   104 colormap (4)   108 reserved (404)
// Verbatim files hold the channels one after the other from byte 512, each
// ysize rows of xsize values, bottom row first. RLE files hold a start table
// and a length table of 32-bit entries (channel * ysize + row) and encoded
// rows wherever those point: elements of bpc bytes, a control element whose
// low 7 bits count and whose bit 7 tells a literal run (set) from a
// replicate run (clear), a count of 0 ending the row.
//
// Verbatim rows are kept in memory as read, so memory follows the input.
// RLE rows may share their encoded data, so a small file can stand for a
// large picture: they are decoded once to check the whole file before any
// output, and decoded again, row by row, as the picture is written.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-verbose] [sgifile]";

struct Header {
    int storage = 0;
    int bpc = 0;
    int dimension = 0;
    int xsize = 0;
    int ysize = 0;
    int zsize = 0;
    std::int32_t pixmin = 0;
    std::int32_t pixmax = 0;
    char imagename[80] = {};
    std::int32_t colormap = 0;
};

[[noreturn]] void read_failed(FILE* in) {
    if (std::ferror(in)) pm_error("read error");
    pm_error("premature EOF");
}

int read_byte(FILE* in) {
    const int c = std::getc(in);
    if (c == EOF) read_failed(in);
    return c;
}

int read_short(FILE* in) {
    std::int16_t v;
    if (pm_readbigshort(in, &v) == -1) read_failed(in);
    return static_cast<std::uint16_t>(v);
}

std::int32_t read_long(FILE* in) {
    std::int32_t v;
    if (pm_readbiglong(in, &v) == -1) read_failed(in);
    return v;
}

void read_exact(FILE* in, void* p, std::size_t n) {
    if (n && std::fread(p, 1, n, in) != n) read_failed(in);
}

Header read_header(FILE* in) {
    Header h;
    const int magic = read_short(in);
    h.storage = read_byte(in);
    h.bpc = read_byte(in);
    h.dimension = read_short(in);
    h.xsize = read_short(in);
    h.ysize = read_short(in);
    h.zsize = read_short(in);
    h.pixmin = read_long(in);
    h.pixmax = read_long(in);
    unsigned char skip[404];
    read_exact(in, skip, 4);
    read_exact(in, h.imagename, sizeof h.imagename);
    h.colormap = read_long(in);
    read_exact(in, skip, sizeof skip);

    if (magic != 474) pm_error("bad magic number - not an SGI image");
    if (h.storage != 0 && h.storage != 1) pm_error("unknown compression type");
    if (h.bpc != 1 && h.bpc != 2)
        pm_error("illegal precision value %d (only 1-2 allowed)", static_cast<signed char>(h.bpc));
    if (h.colormap != 0) pm_error("unsupported non-normal pixel data");
    return h;
}

// Reads n bytes at offset into buf. The buffer grows only as data arrive, so
// a length entry larger than the file never sizes an allocation.
void read_at(FILE* in, std::uint32_t offset, std::size_t n, std::vector<unsigned char>& buf) {
    if (std::fseek(in, static_cast<long>(offset), SEEK_SET) != 0)
        pm_error("seek error for offset %ld", static_cast<long>(offset));
    constexpr std::size_t chunk = std::size_t{1} << 20;
    buf.resize(std::min(n, chunk));
    read_exact(in, buf.data(), buf.size());
    while (buf.size() < n) {
        const std::size_t have = buf.size();
        buf.resize(have + std::min(n - have, chunk));
        read_exact(in, buf.data() + have, buf.size() - have);
    }
}

// Expands one encoded row of count elements into row (xsize values).
// Values the runs do not reach keep what the caller put there.
template <int Bpc>
void decode_row(const unsigned char* data, std::size_t count, std::uint16_t* row, int xsize) {
    auto element = [data](std::size_t i) -> unsigned {
        if constexpr (Bpc == 1) return data[i];
        else return (unsigned{data[2 * i]} << 8) | data[2 * i + 1];
    };
    std::size_t i = 0;
    long space = xsize;
    while (i < count) {
        const unsigned control = element(i++) & 0xff;
        const long n = control & 0x7f;
        if (n == 0) return;
        if (n > space) pm_error("RLE error: too much input data (space left %ld, need %ld)", space, n);
        space -= n;
        if (control & 0x80) {
            if (count - i < static_cast<std::size_t>(n))
                pm_error("RLE error: not enough data for literal run (data left %ld, need %ld)",
                         static_cast<long>(count - i), n);
            for (long k = 0; k < n; ++k) *row++ = static_cast<std::uint16_t>(element(i++));
        } else {
            if (i >= count) pm_error("RLE error: not enough data for replicate run");
            const auto v = static_cast<std::uint16_t>(element(i++));
            row = std::fill_n(row, n, v);
        }
    }
    pm_error("RLE error: no terminating 0-byte");
}

struct RleTables {
    std::vector<std::uint32_t> start, length;  // channels in use only
};

// Reads count entries, keeping the first keep of them.
void read_table(FILE* in, std::size_t count, std::size_t keep, std::vector<std::uint32_t>& out) {
    out.assign(keep, 0);
    for (std::size_t i = 0; i < keep; ++i) out[i] = static_cast<std::uint32_t>(read_long(in));
    unsigned char skip[4096];
    for (std::size_t left = (count - keep) * 4; left > 0;) {
        const std::size_t n = std::min(left, sizeof skip);
        read_exact(in, skip, n);
        left -= n;
    }
}

class RleReader {
public:
    RleReader(FILE* in, const Header& h, RleTables tables)
        : in_(in), h_(h), t_(std::move(tables)) {}

    // Fills row with the values of stored row r of channel k (0 where the
    // runs end early).
    void row(int k, int r, std::uint16_t* out) {
        const std::size_t e = static_cast<std::size_t>(k) * static_cast<std::size_t>(h_.ysize) +
                              static_cast<std::size_t>(r);
        std::size_t bytes = t_.length[e];
        if (h_.bpc == 2) bytes &= ~std::size_t{1};  // an odd last byte is no element
        read_at(in_, t_.start[e], bytes, buf_);
        std::fill_n(out, h_.xsize, 0);
        if (h_.bpc == 1) decode_row<1>(buf_.data(), bytes, out, h_.xsize);
        else decode_row<2>(buf_.data(), bytes / 2, out, h_.xsize);
    }

private:
    FILE* in_;
    const Header& h_;
    RleTables t_;
    std::vector<unsigned char> buf_;
};

int run(int argc, char* argv[]) {
    int verbose = 0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-verbose", 2)) ++verbose;
        else if (pm_keymatch(argv[a], "-noverbose", 4)) verbose = 0;
        else pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    Header h = read_header(in);
    const int stored_z = h.zsize;
    int tables_z = 0;  // channels the RLE tables span
    switch (h.dimension) {
        case 1:
            h.ysize = 1;
            // The file holds no channel to make a picture of.
            if (h.zsize == 0) pm_error("0-channel image, nothing to read");
            if (h.zsize == 2) pm_error("don't know how to interpret 2-channel image");
            break;
        case 2: h.zsize = 1; break;
        case 3:
            if (h.zsize == 2) pm_error("don't know how to interpret 2-channel image");
            if (h.zsize != 1 && h.zsize != 3) {
                pm_message("%d-channel image, using only first 3 channels", h.zsize);
                h.zsize = 3;
                if (stored_z > 3) tables_z = stored_z;  // the tables span what is stored
            }
            break;
        default: pm_error("illegal dimension value %d (only 1-3 allowed)", h.dimension);
    }
    const int z = h.zsize;
    if (tables_z == 0) tables_z = z;
    const int used_z = std::min(z, 3);  // channels that reach the output

    if (verbose) {
        pm_message("raster size %dx%d, %d channels", h.xsize, h.ysize, z);
        pm_message("compression: %d = %s", h.storage, h.storage == 0 ? "none" : "RLE");
        h.imagename[79] = '\0';
        pm_message("Image name: \"%s\"", h.imagename);
    }

    // A range of 0 or less gives no usable maxval: the values are taken as
    // they stand, at the full range of their width.
    std::int64_t pixmin = h.pixmin;
    std::int64_t range = std::int64_t{h.pixmax} - h.pixmin;
    if (range > 65535)
        pm_error("pixel values too large - try reconfiguring with PGM_BIGGRAYS\n    or without PPM_PACKCOLORS");
    if (range <= 0) {
        pixmin = 0;
        range = h.bpc == 1 ? 255 : 65535;
    }
    const auto maxval = static_cast<xelval>(range);

    const auto xsize = static_cast<std::size_t>(h.xsize);
    const auto ysize = static_cast<std::size_t>(h.ysize);
    maplib::Row<std::uint16_t> values(h.xsize);
    maplib::Row<xel> out(h.xsize);
    std::fill(out.begin(), out.end(), xel{0, 0, 0});
    const int format = z == 1 ? PGM_FORMAT : PPM_FORMAT;

    // Stored value to sample: below pixmin is 0, above pixmax is maxval.
    std::vector<xelval> lut(h.bpc == 1 ? 256 : 65536);
    for (std::size_t v = 0; v < lut.size(); ++v) {
        const std::int64_t s = static_cast<std::int64_t>(v) - pixmin;
        lut[v] = static_cast<xelval>(s < 0 ? 0 : s > maxval ? maxval : s);
    }
    // Gray values go to blue, where any-map rows keep them.
    static constexpr xelval xel::*channel[3] = {&xel::r, &xel::g, &xel::b};
    auto put = [&](int k, const std::uint16_t* v) {
        xelval xel::*m = format == PGM_FORMAT ? &xel::b : channel[k];
        for (std::size_t x = 0; x < xsize; ++x) out[x].*m = lut[v[x]];
    };

    if (h.storage == 0) {
        // Channel after channel, bottom row first; channels past the third
        // are read through and dropped.
        const std::size_t row_bytes = xsize * static_cast<std::size_t>(h.bpc);
        std::vector<std::vector<unsigned char>> stored(static_cast<std::size_t>(used_z) * ysize);
        std::vector<unsigned char> scratch;
        for (int k = 0; k < z; ++k) {
            for (std::size_t r = 0; r < ysize; ++r) {
                std::vector<unsigned char>& dst =
                    k < used_z ? stored[static_cast<std::size_t>(k) * ysize + r] : scratch;
                dst.resize(row_bytes);
                read_exact(in, dst.data(), row_bytes);
            }
        }
        pm_message(format == PGM_FORMAT ? "writing PGM image" : "writing PPM image");
        pnm_writepnminit(stdout, h.xsize, h.ysize, maxval, format, 0);
        for (std::size_t r = ysize; r-- > 0;) {
            for (int k = 0; k < used_z; ++k) {
                const unsigned char* p = stored[static_cast<std::size_t>(k) * ysize + r].data();
                if (h.bpc == 1) {
                    for (std::size_t x = 0; x < xsize; ++x) values[x] = p[x];
                } else {
                    for (std::size_t x = 0; x < xsize; ++x)
                        values[x] = static_cast<std::uint16_t>((p[2 * x] << 8) | p[2 * x + 1]);
                }
                put(k, values);
            }
            pnm_writepnmrow(stdout, out, h.xsize, maxval, format, 0);
        }
    } else {
        const std::size_t entries = maplib::mul_size(static_cast<std::size_t>(tables_z), ysize);
        // A dimension-1 file has one row per channel and each is read;
        // otherwise only the first three channels are consulted.
        const int read_z = h.dimension == 1 ? z : used_z;
        const std::size_t keep = static_cast<std::size_t>(read_z) * ysize;
        RleTables t;
        read_table(in, entries, keep, t.start);
        read_table(in, entries, keep, t.length);
        RleReader reader(in, h, std::move(t));
        // Whole-file check first: a bad row fails before any output.
        for (int k = 0; k < read_z; ++k)
            for (int r = 0; r < h.ysize; ++r) reader.row(k, r, values);
        pm_message(format == PGM_FORMAT ? "writing PGM image" : "writing PPM image");
        pnm_writepnminit(stdout, h.xsize, h.ysize, maxval, format, 0);
        for (int r = h.ysize; r-- > 0;) {
            for (int k = 0; k < used_z; ++k) {
                reader.row(k, r, values);
                put(k, values);
            }
            pnm_writepnmrow(stdout, out, h.xsize, maxval, format, 0);
        }
    }
    pm_close(in);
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
