// dotenlarge: enlarges a bit map by a whole factor and rounds off stair steps.
// Each pixel becomes a scale x scale block of its color; each block corner
// gets a code 0-3 from the pixel and seven neighbours, and the code decides
// how many pixels at the ends of the block's outer rows take the other color.
// Rows stream through a window of three, so memory does not grow with height.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "scale [pbmfile]";

// Scanned in order: an entry up to 0xFF sets the code; a larger one is a test
// (mask in the high byte, wanted bits in the low byte) that ends the scan.
constexpr std::uint16_t code_table[16] = {
    0x0000, 0xD555, 0x0001, 0xFFC1, 0xD514, 0x0002, 0xD554, 0xD515,
    0xBEA2, 0xDFC0, 0xFD81, 0xFD80, 0xDF80, 0x0003, 0xBFA1, 0xFEC2,
};

int corner_code(unsigned pattern) {
    int code = 0;
    for (const std::uint16_t entry : code_table) {
        if (entry <= 0xFF) {
            code = entry;
            continue;
        }
        const unsigned mask = entry >> 8, wanted = entry & 0xFF;
        if ((pattern & mask) == (wanted & mask)) return code;
    }
    return 0;
}

// Directions 0-7: left, above-left, above, above-right, right, below-right,
// below, below-left. A neighbourhood is a byte with direction i in bit i.
// The result holds the codes of the corners: top-right in bits 0-1,
// bottom-right 2-3, bottom-left 4-5, top-left 6-7.
unsigned char corner_codes(unsigned v, unsigned hood) {
    unsigned codes = 0;
    for (unsigned k = 0; k < 8; k += 2) {
        unsigned pattern = v;
        for (unsigned j = 0; j < 7; ++j) pattern = (pattern << 1) | ((hood >> ((k + j) & 7)) & 1);
        codes |= static_cast<unsigned>(corner_code(pattern & 0xFF)) << k;
    }
    return static_cast<unsigned char>(codes);
}

// Leading signed decimal, 0 when the text does not start with one.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    if (argc < 2) pm_usage(usage);
    const int scale = leading_int(argv[1]);
    if (scale < 1) {
        errno = EINVAL;
        pm_perror("bad scale (< 1)");
    }
    FILE* in = argc == 3 ? pm_openr(argv[2]) : stdin;

    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    if (cols > INT_MAX / scale || rows > INT_MAX / scale)
        pm_error("scale %d makes the %d x %d bit map too large", scale, cols, rows);
    const int out_cols = scale * cols;

    // All 512 (pixel, neighbourhood) cases, worked out once.
    unsigned char codes_of[2][256];
    for (unsigned v = 0; v < 2; ++v)
        for (unsigned hood = 0; hood < 256; ++hood) codes_of[v][hood] = corner_codes(v, hood);

    // Window rows carry a white column at each end, so the outside needs no
    // test; a row above the first or below the last is the all-white row.
    const int padded = static_cast<int>(maplib::add_size(static_cast<std::size_t>(cols), 2));
    maplib::Row<bit> buffers[3] = {maplib::Row<bit>(padded), maplib::Row<bit>(padded), maplib::Row<bit>(padded)};
    maplib::Row<bit> white(padded);
    maplib::Row<unsigned char> codes(cols);
    maplib::Row<bit> outrow(out_cols);
    maplib::Row<bit> plain(out_cols);

    const int out_rows = scale * rows;
    pbm_writepbminit(stdout, out_cols, out_rows, 0);
    // Without columns or rows there is no data: the header says it all, and a
    // header that claims millions of empty rows must not spin through them.
    if (cols == 0 || rows == 0) {
        pm_close(in);
        return 0;
    }

    const int half = scale / 2;
    const int split = scale - half - 1;
    bit* above = nullptr;
    bit* current = nullptr;
    bit* below = nullptr;
    int next_buffer = 0;
    // Rotates the window and reads row r into the row below, if it exists.
    auto advance = [&](int r) {
        bit* old_above = above;
        above = current;
        current = below;
        below = old_above;
        if (r < rows) {
            if (!below) below = buffers[next_buffer++].data();
            below[0] = below[cols + 1] = PBM_WHITE;
            pbm_readpbmrow(in, below + 1, cols, format);
        } else {
            below = nullptr;
        }
    };

    advance(0);
    // Touched only now, so a header that promises more than the input holds
    // fails on the first row before the big rows are filled.
    std::memset(white.data(), 0, static_cast<std::size_t>(padded));
    for (int r = 0; r < rows; ++r) {
        advance(r + 1);
        const bit* up = above ? above : white.data();
        const bit* mid = current;
        const bit* down = below ? below : white.data();
        for (int c = 0; c < cols; ++c) {
            // Padded index c + 1 is column c.
            const unsigned hood = unsigned{mid[c]} | unsigned{up[c]} << 1 | unsigned{up[c + 1]} << 2 |
                                  unsigned{up[c + 2]} << 3 | unsigned{mid[c + 2]} << 4 |
                                  unsigned{down[c + 2]} << 5 | unsigned{down[c + 1]} << 6 |
                                  unsigned{down[c]} << 7;
            codes[c] = codes_of[mid[c + 1] & 1][hood & 0xFF];
        }
        // The row replicated without cuts; each output row patches its corners.
        for (int c = 0; c < cols; ++c)
            std::memset(plain.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scale), mid[c + 1],
                        static_cast<std::size_t>(scale));
        for (int s = 0; s < scale; ++s) {
            // Corner codes of this zone: left in shift_left, right in shift_right.
            int depth = 0, shift_left = 0, shift_right = 0;
            if (s < half) {
                depth = half - s;
                shift_left = 6;
                shift_right = 0;
            } else if (s > split) {
                depth = s - split;
                shift_left = 4;
                shift_right = 2;
            }
            // Opposite-color pixels for codes 0-3 at this depth.
            const int count_of[4] = {0, depth, depth - 1, half > 1 ? depth - 1 : depth};
            if (depth == 0) {  // the middle row of an odd scale is never cut
                pbm_writepbmrow(stdout, plain.data(), out_cols, 0);
                continue;
            }
            std::memcpy(outrow.data(), plain.data(), static_cast<std::size_t>(out_cols));
            bit* o = outrow.data();
            for (int c = 0; c < cols; ++c, o += scale) {
                if (codes[c] == 0) continue;  // most blocks: no corner cut
                const bit other = static_cast<bit>(mid[c + 1] ^ 1);
                const int left = count_of[(codes[c] >> shift_left) & 3];
                const int right = count_of[(codes[c] >> shift_right) & 3];
                for (int i = 0; i < left; ++i) o[i] = other;
                for (int i = scale - right; i < scale; ++i) o[i] = other;
            }
            pbm_writepbmrow(stdout, outrow.data(), out_cols, 0);
        }
    }
    pm_close(in);
    return 0;
}
