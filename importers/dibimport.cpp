// dibimport: reads an uncompressed palette BMP (Windows or OS/2 layout) and
// writes a color map with maxval 255.
//
//   file header (14):  'B' 'M', file size (4), two hot-spot shorts, offBits (4)
//   info header:       cbFix (4) = 40 Windows: width (4), height (4), planes (2),
//                        bit count (2), six longs not used
//                      cbFix = 12 OS/2: width (2), height (2), planes (2), bit count (2)
//   color table:       1 << bit count entries of blue, green, red (+1 pad byte in Windows)
//   pixel data at offBits: rows bottom-up (top-down when the height is negative),
//                      indices of bit count bits, most significant first, each row
//                      padded to a multiple of 4 bytes.
//
// Every little-endian field is counted into a running position that is checked
// against the lengths the layout implies; a difference is only a warning. Each
// row's indices come from the library's bit reader, most significant bits
// first. The whole image is read before anything is written, so rows are kept
// as they arrive and memory never runs ahead of the input actually read.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[bmpfile]";

constexpr int windows_class = 1;
constexpr int os2_class = 2;

std::uint64_t BMPlenfileheader(int cls) {
    if (cls != windows_class && cls != os2_class) pm_error("%s: internal error!", "BMPlenfileheader");
    return 14;
}

std::uint64_t BMPleninfoheader(int cls) {
    if (cls == windows_class) return 40;
    if (cls == os2_class) return 12;
    pm_error("%s: internal error!", "BMPleninfoheader");
}

std::uint64_t BMPlenrgbtable(int cls, unsigned bitcount) {
    if (bitcount == 0) pm_error("%s: internal error!", "BMPlenrgbtable");
    std::uint64_t entry;
    if (cls == windows_class) entry = 4;
    else if (cls == os2_class) entry = 3;
    else pm_error("%s: internal error!", "BMPlenrgbtable");
    // Counts this large are refused right after the offset check; the cap only
    // keeps the warning's arithmetic defined.
    return (std::uint64_t{1} << std::min(bitcount, 48u)) * entry;
}

std::uint64_t BMPlenline(int cls, unsigned bitcount, std::int64_t width) {
    if (cls != windows_class && cls != os2_class) pm_error("%s: internal error!", "BMPlenline");
    const auto bits = static_cast<std::uint64_t>(width) * bitcount;
    return (bits + 31) / 32 * 4;
}

struct Input {
    FILE* f;
    const char* name;
    std::uint64_t pos = 0;  // bytes consumed so far

    [[noreturn]] void read_error() const { pm_error("%s: read error", name); }

    unsigned byte() {
        const int c = std::getc(f);
        if (c == EOF) read_error();
        ++pos;
        return static_cast<unsigned>(c);
    }
    std::uint16_t short16() {
        std::int16_t v;
        if (pm_readlittleshort(f, &v) == -1) read_error();
        pos += 2;
        return static_cast<std::uint16_t>(v);
    }
    std::uint32_t long32() {
        std::int32_t v;
        if (pm_readlittlelong(f, &v) == -1) read_error();
        pos += 4;
        return static_cast<std::uint32_t>(v);
    }
};

// Reads up to n bytes into buf and returns how many came. The buffer grows
// only as data arrives, so a length from the header cannot size it alone.
std::size_t read_up_to(FILE* in, std::vector<unsigned char>& buf, std::size_t n) {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::size_t got = 0;
    while (got < n) {
        const std::size_t want = buf.size() >= n ? n - got : std::min(n - got, std::max(chunk, got));
        if (buf.size() < got + want) buf.resize(got + want);
        const std::size_t r = std::fread(buf.data() + got, 1, want, in);
        got += r;
        if (r < want) break;
    }
    return got;
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    int a = 1;
    if (a < argc && argv[a][0] == '-' && argv[a][1]) pm_usage(usage);
    Input in{stdin, "standard input"};
    if (a < argc) {
        in.name = argv[a];
        in.f = pm_openr(argv[a++]);
    }
    if (a < argc) pm_usage(usage);

    if (in.byte() != 'B') pm_error("%s is not a BMP file", in.name);
    if (in.byte() != 'M') pm_error("%s is not a BMP file", in.name);
    in.long32();  // file size
    in.short16();  // hot spot
    in.short16();
    const std::uint32_t offbits = in.long32();

    const std::uint32_t cbfix = in.long32();
    int cls;
    std::int32_t width, height;
    unsigned planes, bitcount;
    if (cbfix == 12) {
        cls = os2_class;
        width = static_cast<std::int16_t>(in.short16());
        height = static_cast<std::int16_t>(in.short16());
        planes = in.short16();
        bitcount = in.short16();
    } else if (cbfix == 40) {
        cls = windows_class;
        width = static_cast<std::int32_t>(in.long32());
        height = static_cast<std::int32_t>(in.long32());
        planes = in.short16();
        bitcount = in.short16();
        for (int i = 0; i < 6; ++i) in.long32();  // compression .. colors important
    } else {
        pm_error("%s: unknown cbFix: %d", in.name, static_cast<int>(cbfix));
    }
    if (planes != 1) pm_error("%s: don't know how to handle cPlanes = %u", in.name, planes);
    pm_message("%s BMP, %dx%dx%u", cls == windows_class ? "Windows" : "OS/2", width, height, bitcount);
    if (width < 0) pm_error("%s: cannot handle width %d", in.name, width);
    // A negative height is the top-down convention; its magnitude must fit an int.
    if (height == INT32_MIN) pm_error("%s: cannot handle height %d", in.name, height);
    const bool top_down = height < 0;
    const int rows = top_down ? -height : height;
    const int cols = width;

    const std::uint64_t expected_offset =
        BMPlenfileheader(cls) + BMPleninfoheader(cls) + BMPlenrgbtable(cls, bitcount);
    if (offbits != expected_offset)
        pm_message("warning: offBits is %u, expected %llu", offbits,
                   static_cast<unsigned long long>(expected_offset));

    if (bitcount > 8) pm_error("%s: cannot handle cBitCount: %u", in.name, bitcount);
    pixel table[256] = {};
    const unsigned entries = 1u << bitcount;
    for (unsigned i = 0; i < entries; ++i) {
        table[i].b = static_cast<pixval>(in.byte());
        table[i].g = static_cast<pixval>(in.byte());
        table[i].r = static_cast<pixval>(in.byte());
        if (cls == windows_class) in.byte();
    }

    if (in.pos > offbits) pm_error("%s: internal error in readto()", in.name);
    std::vector<unsigned char> raw;
    while (in.pos < offbits) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(offbits - in.pos, 1 << 16));
        if (read_up_to(in.f, raw, n) != n) in.read_error();
        in.pos += n;
    }

    // A row is the bit reader's bytes, then fill up to a multiple of 4.
    // Rows are kept as color indices, one byte a pixel, each growing only as
    // its bytes arrive, so that a header cannot claim memory the input lacks.
    const std::uint64_t line_len = BMPlenline(cls, bitcount, cols);
    const unsigned long mask = (1ul << bitcount) - 1;
    std::vector<std::vector<unsigned char>> stored;
    stored.reserve(static_cast<std::size_t>(std::min(rows, 1 << 16)));
    for (int i = 0; i < rows && cols > 0; ++i) {
        const int y = top_down ? i : rows - 1 - i;
        BitReader* reader = pm_bitinit(in.f, "r");
        if (!reader) pm_error("%s: couldn't read row %d", in.name, y);
        // The reader hands out up to 32 bits a call: as many whole indices
        // as fit are taken at once and split here, most significant first.
        const int per_call = 32 / static_cast<int>(bitcount);
        std::vector<unsigned char> row;
        row.reserve(static_cast<std::size_t>(std::min(cols, 1 << 20)));
        std::uint64_t taken = 0;
        for (int x = 0; x < cols;) {
            const int k = std::min(per_call, cols - x);
            unsigned long v = 0;
            const int n = pm_bitread(reader, k * static_cast<int>(bitcount), &v);
            if (n < 0) {
                pm_bitfini(reader);
                pm_error("%s: couldn't read row %d", in.name, y);
            }
            taken += static_cast<unsigned>(n);
            for (int j = k - 1; j >= 0; --j)
                row.push_back(static_cast<unsigned char>((v >> (static_cast<unsigned>(j) * bitcount)) & mask));
            x += k;
        }
        if (pm_bitfini(reader) != 0) pm_error("%s: couldn't read row %d", in.name, y);
        in.pos += taken;
        for (; taken % 4 != 0; ++taken) in.byte();
        stored.push_back(std::move(row));
    }

    const std::uint64_t expected_length = expected_offset + line_len * static_cast<std::uint64_t>(rows);
    if (in.pos != expected_length)
        pm_message("warning: read %llu bytes, expected to read %llu bytes",
                   static_cast<unsigned long long>(in.pos),
                   static_cast<unsigned long long>(expected_length));
    pm_close(in.f);

    ppm_writeppminit(stdout, cols, rows, 255, 0);
    // A map of no rows needs no row buffer, however wide it claims to be.
    if (cols > 0 && rows > 0) {
        maplib::Row<pixel> out(cols);
        for (int i = 0; i < rows; ++i) {
            const auto& row = stored[static_cast<std::size_t>(top_down ? i : rows - 1 - i)];
            for (int x = 0; x < cols; ++x) out[static_cast<std::size_t>(x)] = table[row[static_cast<std::size_t>(x)]];
            ppm_writeppmrow(stdout, out.data(), cols, 255, 0);
        }
    }
    pm_close(stdout);
    return 0;
}
