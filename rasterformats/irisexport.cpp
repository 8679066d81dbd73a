// irisexport: writes an any-map as an SGI image file, run-length encoded
// (the default) or verbatim.
//
// Gray and bit maps become one channel (dimension 2), color maps three
// (dimension 3); values take 2 bytes when maxval is above 255. Rows are
// stored bottom first. The whole file is built in memory while the input is
// read, and written only once the input has been read to its end.
//
// Run encoding, per row: two or more equal values make a replicate run
// (count, value); anything else goes into a literal run (count + 128, values)
// that stops before three equal values in a row. Runs hold at most 127
// values; a 0 element ends the row.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-verbatim|-rle] [-imagename <name>] [pnmfile]";
constexpr int max_field = 65535;  // xsize, ysize are 16-bit

// Encodes n values into out (at least 2n + 2 elements); returns the count.
std::size_t encode_row(const std::uint16_t* v, std::size_t n, std::uint16_t* out) {
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < n) {
        if (i + 1 < n && v[i] == v[i + 1]) {
            std::size_t k = 1;
            while (i + k < n && k < 127 && v[i + k] == v[i]) ++k;
            out[o++] = static_cast<std::uint16_t>(k);
            out[o++] = v[i];
            i += k;
        } else {
            const std::size_t control = o++;
            std::size_t k = 0;
            while (i < n && k < 127) {
                if (i + 2 < n && v[i] == v[i + 1] && v[i + 1] == v[i + 2]) break;
                out[o++] = v[i++];
                ++k;
            }
            out[control] = static_cast<std::uint16_t>(k + 128);
        }
    }
    out[o++] = 0;
    return o;
}

// Stored rows, in blocks that never move once filled, so that a large
// picture is not copied as it grows; memory follows what has been read.
class RowStore {
public:
    unsigned char* take(std::size_t n) {
        if (n == 0) return next_;
        if (blocks_.empty() || room_ < n) {
            const std::size_t size = n > block_size ? n : block_size;
            blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
        }
        unsigned char* p = next_;
        next_ += n;
        room_ -= n;
        total_ += n;
        return p;
    }
    std::size_t total() const { return total_; }

private:
    static constexpr std::size_t block_size = std::size_t{1} << 22;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    unsigned char* next_ = nullptr;
    std::size_t room_ = 0, total_ = 0;
};

// Stores elements as bpc-byte big-endian numbers; returns where they lie.
unsigned char* put_elements(RowStore& dst, const std::uint16_t* e, std::size_t n, int bpc) {
    unsigned char* const p = dst.take(n * static_cast<std::size_t>(bpc));
    if (bpc == 1) {
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(e[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            p[2 * i] = static_cast<unsigned char>(e[i] >> 8);
            p[2 * i + 1] = static_cast<unsigned char>(e[i]);
        }
    }
    return p;
}

void write_short(int v) {
    if (pm_writebigshort(stdout, static_cast<std::int16_t>(static_cast<std::uint16_t>(v))) == -1)
        pm_error("write error");
}

void write_long(std::uint32_t v) {
    if (pm_writebiglong(stdout, static_cast<std::int32_t>(v)) == -1) pm_error("write error");
}

void write_zeros(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::putc(0, stdout);
}

int run(int argc, char* argv[]) {
    int storage = 1;
    const char* imagename = "no name";
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-verbatim", 2)) storage = 0;
        else if (pm_keymatch(argv[a], "-rle", 2)) storage = 1;
        else if (pm_keymatch(argv[a], "-imagename", 2)) {
            if (++a >= argc) pm_usage(usage);
            imagename = argv[a];
        } else pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    pnm_pbmmaxval = 65535;
    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    int channels;
    switch (maplib::format_type(format)) {
        case PBM_TYPE:
            pm_message("promoting PBM to PGM");
            channels = 1;
            break;
        case PGM_TYPE: channels = 1; break;
        case PPM_TYPE: channels = 3; break;
        default: pm_error("can't happen");
    }
    if (cols > max_field || rows > max_field)
        pm_error("image of %d x %d is too large for SGI (at most %d x %d)", cols, rows, max_field,
                 max_field);
    const int bpc = maxval > 255 ? 2 : 1;
    const auto xsize = static_cast<std::size_t>(cols);
    const auto ysize = static_cast<std::size_t>(rows);
    const std::size_t entries = static_cast<std::size_t>(channels) * ysize;

    // Stored rows in input order, each as written to the file; where each
    // lies and how many bytes it takes, by table entry (channel * rows +
    // stored row). Memory grows with the input.
    RowStore data;
    std::vector<const unsigned char*> where(entries);
    std::vector<std::size_t> length(entries);

    maplib::Row<xel> row(cols);
    maplib::Row<std::uint16_t> work(cols);
    maplib::Row<std::uint16_t> encoded(2 * cols + 2);
    for (int y = 0; y < rows; ++y) {
        pnm_readpnmrow(in, row, cols, maxval, format);
        const std::size_t r = ysize - 1 - static_cast<std::size_t>(y);
        for (int k = 0; k < channels; ++k) {
            // Gray and bit values lie in blue.
            const xelval xel::*m = channels == 1 || k == 2 ? &xel::b : k == 0 ? &xel::r : &xel::g;
            for (std::size_t x = 0; x < xsize; ++x) work[x] = row[x].*m;
            const std::size_t e = static_cast<std::size_t>(k) * ysize + r;
            const std::size_t n = storage == 0 ? xsize : encode_row(work, xsize, encoded);
            where[e] = put_elements(data, storage == 0 ? work.data() : encoded.data(), n, bpc);
            length[e] = n * static_cast<std::size_t>(bpc);
        }
    }
    pm_close(in);

    // Starts are absolute 32-bit offsets, the rows following the tables
    // without gaps in table order.
    const std::size_t first = 512 + 8 * entries;
    if (storage == 1 && first + data.total() > UINT32_MAX)
        pm_error("encoded image of %zu bytes is too large for SGI offsets", data.total());

    write_short(474);
    std::putc(storage, stdout);
    std::putc(bpc, stdout);
    write_short(channels == 1 ? 2 : 3);
    write_short(cols);
    write_short(rows);
    write_short(channels);
    write_long(0);
    write_long(maxval);
    write_zeros(4);
    char name[80] = {};
    std::strncpy(name, imagename, 79);
    std::fwrite(name, 1, sizeof name, stdout);
    write_long(0);
    write_zeros(404);

    if (storage == 1) {
        std::size_t start = first;
        for (std::size_t e = 0; e < entries; ++e) {
            write_long(static_cast<std::uint32_t>(start));
            start += length[e];
        }
        for (std::size_t e = 0; e < entries; ++e) write_long(static_cast<std::uint32_t>(length[e]));
    }
    // Rows were kept in input order; the file wants table order.
    for (std::size_t e = 0; e < entries; ++e)
        if (length[e]) std::fwrite(where[e], 1, length[e], stdout);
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
