// pagepreview: writes the EPSI header of a bit map: the bounding box of its
// black pixels and a one-bit preview of that box in hexadecimal comment lines.
// Each digit holds four pixels, the first in the high bit; a row with an odd
// number of digits gets a "0" so the digits make whole bytes.
// A map without black pixels has no box: it gets "0 0 0 0" and an empty preview.
// Rows are kept packed eight pixels a byte and stored only as they arrive, so
// a header that promises more rows than the input holds costs nothing.
#include <cstdio>
#include <vector>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "[-bbonly] [pbmfile]";

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    int a = 1;
    bool bbonly = false;
    if (a < argc && argv[a][0] == '-' && argv[a][1]) {
        if (!pm_keymatch(argv[a], "-bbonly", 2)) pm_usage(usage);
        bbonly = true;
        ++a;
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    const std::size_t row_bytes = (static_cast<std::size_t>(cols) + 7) / 8;
    maplib::Row<bit> row(cols);
    std::vector<unsigned char> packed;  // first pixel of a byte in its high bit
    int top = rows, bottom = -1, left = cols, right = -1;
    // Rows without columns hold no data and no black pixel: not read at all,
    // so millions of them cost nothing.
    for (int y = 0; cols > 0 && y < rows; ++y) {
        pbm_readpbmrow(in, row.data(), cols, format);
        packed.resize(packed.size() + row_bytes, 0);
        unsigned char* out = packed.data() + packed.size() - row_bytes;
        for (int x = 0; x < cols; ++x) {
            if (row[static_cast<std::size_t>(x)] == PBM_WHITE) continue;
            out[x / 8] = static_cast<unsigned char>(out[x / 8] | 0x80u >> (x % 8));
            if (y < top) top = y;
            bottom = y;
            if (x < left) left = x;
            if (x > right) right = x;
        }
    }
    pm_close(in);
    auto black = [&](int x, int y) {
        const unsigned char byte = packed[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) / 8];
        return (byte >> (7 - x % 8) & 1) != 0;
    };

    std::printf("%%!PS-Adobe-2.0 EPSF-1.2\n");
    if (bottom < 0) {
        std::printf("%%%%BoundingBox: 0 0 0 0\n");
        if (!bbonly) std::printf("%%%%BeginPreview: 0 0 1 0\n%%%%EndImage\n%%%%EndPreview\n");
        return 0;
    }
    std::printf("%%%%BoundingBox: %d %d %d %d\n", left, rows - bottom, right, rows - top);
    if (bbonly) return 0;

    const int height = bottom - top + 1;
    std::printf("%%%%BeginPreview: %d %d 1 %d\n", right - left + 1, height, height);
    constexpr char hex[] = "0123456789abcdef";
    for (int y = top; y <= bottom; ++y) {
        std::putchar('%');
        std::putchar(' ');
        int digits = 0;
        for (int x = left; x <= right; x += 4) {
            unsigned nibble = 0;
            // Pixels right of the box count as white (and may lie past the row).
            for (int i = 0; i < 4; ++i)
                if (x + i <= right && black(x + i, y)) nibble |= 8u >> i;
            std::putchar(hex[nibble]);
            ++digits;
        }
        if (digits % 2) std::putchar('0');
        std::putchar('\n');
    }
    std::printf("%%%%EndImage\n%%%%EndPreview\n");
    return 0;
}
