// lzwimport: reads a GIF 87a/89a file and writes one of its images as a
// portable map with maxval 255.
// Layout: "GIF87a"/"GIF89a", a 7-byte screen descriptor (flags in byte 4,
// aspect in byte 6), an optional global color table, then blocks: '!'
// extensions, ',' images (9-byte descriptor, optional local table, initial
// code size, sub-blocks of LZW data) and the ';' trailer. Sub-blocks are a
// count byte and up to 255 data bytes; a count of 0 ends a sequence. All
// numbers are little-endian. Every image is decoded; only the wanted one is
// kept and written as soon as it is complete.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-verbose] [-comments] [-image N] [GIFfile]";

// Codes are at most 12 bits, so table indices stay below 4096. A string is
// at most 4096 entries long; a chain longer than the stack is a loop.
constexpr int table_size = 4096;
constexpr int stack_size = 8192;
constexpr int max_code_size = 11;

struct ColorTable {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int type = 0;  // PBM_TYPE, PGM_TYPE, PPM_TYPE; 0 while the file has none
};

const char* type_name(int type) {
    switch (type) {
        case PBM_TYPE: return "PBM";
        case PGM_TYPE: return "PGM";
        case PPM_TYPE: return "PPM";
        default: return "UNKNOWN!";
    }
}

// One run: the stream, the modes, and the state of the sub-block code
// reader and the LZW decoder (reset for each image).
struct Decoder {
    FILE* in = nullptr;
    bool verbose = false;
    bool comments = false;
    bool zero_block = false;  // the last sub-block read was the terminator

    unsigned char ext_buf[256] = {};

    // Code reader. Two bytes of the previous sub-block are kept in front of
    // the current one so that a code may straddle sub-blocks; three spare
    // bytes past the data read as zero.
    unsigned char buf[280] = {};
    int cur_bit = 0;
    int end_bit = 0;
    int count = 2;
    bool done = false;

    // Decoder.
    int code_size = 0;
    int code_width = 0;
    int clear_code = 0;
    int end_code = 0;
    int next_free = 0;
    int width_limit = 0;
    int first_code = 0;
    int old_code = 0;
    bool fresh = false;
    bool ended = false;  // the end code was met: nothing more is read
    int prefix[table_size] = {};
    int suffix[table_size] = {};
    int stack[stack_size] = {};
    int top = 0;

    void read_color_table(int entries, ColorTable& table) {
        unsigned char rgb[256 * 3];
        const auto n = static_cast<std::size_t>(entries);
        if (std::fread(rgb, 3, n, in) != n) pm_error("bad colormap");
        bool gray = true;
        for (int i = 0; i < entries; ++i) {
            table.red[i] = rgb[3 * i];
            table.green[i] = rgb[3 * i + 1];
            table.blue[i] = rgb[3 * i + 2];
            if (table.red[i] != table.green[i] || table.green[i] != table.blue[i]) gray = false;
        }
        // Two entries make a bit map only when they are black and white:
        // two other grays would be lost to black and white.
        bool black_white = false;
        if (entries == 2) {
            const int a = table.red[0], b = table.red[1];
            black_white = (a == 0 && b == 255) || (a == 255 && b == 0);
        }
        table.type = !gray ? PPM_TYPE : black_white ? PBM_TYPE : PGM_TYPE;
    }

    int read_sub_block(unsigned char* to) {
        const int c = std::getc(in);
        if (c == EOF) {
            pm_message("error in getting DataBlock size");
            return -1;
        }
        zero_block = c == 0;
        if (c > 0 && std::fread(to, static_cast<std::size_t>(c), 1, in) != 1) {
            pm_message("error in reading DataBlock");
            return -1;
        }
        return c;
    }

    void skip_sub_blocks() {
        while (read_sub_block(ext_buf) > 0) {
        }
    }

    void handle_extension(int label) {
        const char* name = nullptr;
        switch (label) {
            case 0x01: name = "Plain Text Extension"; break;
            case 0xFF: name = "Application Extension"; break;
            case 0xFE:
                for (int n; (n = read_sub_block(ext_buf)) > 0;) {
                    ext_buf[n] = 0;
                    if (comments) pm_message("gif comment: %s", reinterpret_cast<char*>(ext_buf));
                }
                return;
            case 0xF9:
                // Graphic control: delay and transparency do not reach the map.
                if (read_sub_block(ext_buf) > 0) skip_sub_blocks();
                return;
            default:
                std::snprintf(reinterpret_cast<char*>(ext_buf), sizeof ext_buf, "UNKNOWN (0x%02x)", label);
                name = reinterpret_cast<char*>(ext_buf);
                break;
        }
        pm_message("got a '%s' extension", name);
        skip_sub_blocks();
    }

    void reset_code_reader() {
        cur_bit = 0;
        end_bit = 0;
        count = 2;
        done = false;
    }

    // The next code of `width` bits, least significant bit first, or -1 when
    // the data is exhausted.
    int next_code(int width) {
        if (cur_bit + width >= end_bit) {
            if (done) {
                if (cur_bit >= end_bit) pm_error("ran off the end of my bits");
                return -1;
            }
            // A one-byte sub-block may not complete a 12-bit code: refill
            // until the code fits or the data ends. The code starts within
            // the last 16 bits, which the two carried bytes hold.
            do {
                buf[0] = buf[count - 2];
                buf[1] = buf[count - 1];
                int n = read_sub_block(buf + 2);
                if (n <= 0) {
                    done = true;
                    n = 0;
                }
                count = 2 + n;
                cur_bit = cur_bit - end_bit + 16;
                end_bit = count * 8;
                buf[count] = buf[count + 1] = buf[count + 2] = 0;
            } while (!done && cur_bit + width >= end_bit);
        }
        const int at = cur_bit >> 3;
        const unsigned bits = buf[at] | (unsigned{buf[at + 1]} << 8) | (unsigned{buf[at + 2]} << 16);
        cur_bit += width;
        return static_cast<int>((bits >> (cur_bit - width - (at << 3))) & ((1u << width) - 1));
    }

    void reset_table() {
        for (int i = 0; i < clear_code; ++i) {
            prefix[i] = 0;
            suffix[i] = i;
        }
        for (int i = clear_code; i < table_size; ++i) prefix[i] = suffix[i] = 0;
        code_width = code_size + 1;
        width_limit = 2 * clear_code;
        next_free = clear_code + 2;
        top = 0;
    }

    // Sets the decoder up for initial code size s; -1 when s is too large
    // for the tables.
    int init_decoder(int s) {
        if (s > max_code_size) return -1;
        code_size = s;
        clear_code = 1 << s;
        end_code = clear_code + 1;
        reset_table();
        reset_code_reader();
        fresh = true;
        ended = false;
        return 0;
    }

    void push(int v) {
        if (top >= stack_size) pm_error("circular table entry BIG ERROR");
        stack[top++] = v;
    }

    // The next color index (below 4096), -1 when the data is exhausted, or
    // -2 at the end code.
    int next_index() {
        if (fresh) {
            fresh = false;
            do {
                first_code = old_code = next_code(code_width);
            } while (first_code == clear_code);
            return first_code;
        }
        if (top > 0) return stack[--top];
        if (ended) return -2;
        int code = next_code(code_width);
        if (code < 0) return code;
        if (code == clear_code) {
            reset_table();
            first_code = old_code = next_code(code_width);
            return first_code;
        }
        if (code == end_code) {
            ended = true;
            if (zero_block) return -2;
            int n;
            while ((n = read_sub_block(ext_buf)) > 0) {
            }
            if (n < 0) pm_message("missing EOD in data stream (common occurence)");
            return -2;
        }
        const int incoming = code;
        if (code >= next_free) {
            // Not yet defined: the previous string plus its own first index.
            push(first_code);
            code = old_code;
        }
        while (code >= clear_code) {
            push(suffix[code]);
            if (prefix[code] == code) pm_error("circular table entry BIG ERROR");
            code = prefix[code];
        }
        first_code = suffix[code];
        push(first_code);
        if (next_free < table_size) {
            prefix[next_free] = old_code;
            suffix[next_free] = first_code;
            ++next_free;
            if (next_free >= width_limit && width_limit < table_size) {
                width_limit *= 2;
                ++code_width;
            }
        }
        old_code = incoming;
        return stack[--top];
    }

    void decode_image(int width, int height, const ColorTable& table, bool interlaced, bool skip) {
        const int s = std::getc(in);
        if (s == EOF) pm_error("EOF / read error on image data");
        if (init_decoder(s) < 0) pm_error("error reading image");

        if (skip) {
            if (verbose) pm_message("skipping image...");
            while (next_index() >= 0) {
            }
            return;
        }

        if (verbose) pm_message("reading %d by %d%s GIF image", width, height, interlaced ? " interlaced" : "");

        // The image is held as color indices, one byte each: indices the
        // table planes cannot hold (256 and up) are stored as index 0.
        unsigned char index_of[table_size];
        for (int i = 0; i < table_size; ++i) index_of[i] = static_cast<unsigned char>(i < 256 ? i : 0);

        // Rows are allocated as the data reaches them (interlaced rows come
        // out of order), each filled with color index 0 first: pixels the
        // data never reaches keep it, and a short stream that claims a huge
        // image costs no more memory than it fills.
        std::vector<std::vector<unsigned char>> image;
        auto start_row = [&](int r) {
            try {
                image[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(width), 0);
            } catch (const std::bad_alloc&) {
                pm_error("couldn't alloc space for image");
            }
            return image[static_cast<std::size_t>(r)].data();
        };
        try {
            image.resize(static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            pm_error("couldn't alloc space for image");
        }

        int x = 0, y = 0, pass = 0;
        bool complete = width == 0 || height == 0;
        unsigned char* row = nullptr;
        while (!complete) {
            const int v = next_index();
            if (v < 0) break;
            if (x == 0) row = start_row(y);
            row[x] = index_of[v];
            if (++x < width) continue;
            x = 0;
            if (!interlaced) {
                complete = ++y >= height;
                continue;
            }
            // Passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2.
            y += pass < 2 ? 8 : pass == 2 ? 4 : 2;
            while (y >= height && !complete) {
                static constexpr int first_row[] = {0, 4, 2, 1};
                if (++pass > 3)
                    complete = true;
                else
                    y = first_row[pass];
            }
        }

        // The rest of the data is left where it is: the block loop meets it.
        if (next_index() >= 0) pm_message("too much input data, ignoring extra...");

        int type = table.type;
        if (verbose) pm_message("writing a %s file", type_name(type));
        // Without any table the planes are zero: a black color map.
        if (type == 0) type = PPM_TYPE;

        pixel colors[256];
        for (int i = 0; i < 256; ++i) colors[i] = {table.red[i], table.green[i], table.blue[i]};
        maplib::Row<pixel> out(width);
        pnm_writepnminit(stdout, width, height, 255, type, 0);
        for (const std::vector<unsigned char>& r : image) {
            for (int i = 0; i < width; ++i)
                out[static_cast<std::size_t>(i)] = colors[r.empty() ? 0 : r[static_cast<std::size_t>(i)]];
            pnm_writepnmrow(stdout, out.data(), width, 255, type, 0);
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    Decoder d;
    int wanted = 1;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-verbose", 2)) {
            d.verbose = d.comments = true;
        } else if (pm_keymatch(argv[a], "-comments", 2)) {
            d.comments = true;
        } else if (pm_keymatch(argv[a], "-image", 2)) {
            if (++a >= argc || std::sscanf(argv[a], "%d", &wanted) != 1) pm_usage(usage);
        } else {
            pm_usage(usage);
        }
    }
    d.in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);
    FILE* const in = d.in;

    unsigned char magic[6];
    if (std::fread(magic, 6, 1, in) != 1) pm_error("error reading magic number");
    if (std::memcmp(magic, "GIF", 3) != 0) pm_error("not a GIF file");
    if (std::memcmp(magic + 3, "87a", 3) != 0 && std::memcmp(magic + 3, "89a", 3) != 0)
        pm_error("bad version number, not '87a' or '89a'");

    unsigned char screen[7];
    if (std::fread(screen, 7, 1, in) != 1) pm_error("failed to read screen descriptor");
    ColorTable global;
    if (screen[4] & 0x80) d.read_color_table(2 << (screen[4] & 7), global);
    const int aspect = screen[6];
    if (aspect != 0 && aspect != 49) {
        const float r = static_cast<float>((aspect + 15.0) / 64.0);
        const bool wide = r < 1.0f;
        pm_message("warning - non-square pixels; to fix do a 'resize -%cscale %g'", wide ? 'x' : 'y',
                   wide ? 1.0 / static_cast<double>(r) : static_cast<double>(r));
    }

    ColorTable local;
    int images = 0;
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) pm_error("EOF / read error on image data");
        if (c == ';') {
            if (images < wanted) pm_error("only %d image%s found in file", images, images > 1 ? "s" : "");
            break;
        }
        if (c == '!') {
            const int label = std::getc(in);
            if (label == EOF) pm_error("OF / read error on extention function code");
            d.handle_extension(label);
            continue;
        }
        if (c != ',') {
            pm_message("bogus character 0x%02x, ignoring", c);
            continue;
        }
        ++images;
        unsigned char desc[9];
        if (std::fread(desc, 9, 1, in) != 1) pm_error("couldn't read left/top/width/height");
        const int width = desc[4] | (desc[5] << 8);
        const int height = desc[6] | (desc[7] << 8);
        const ColorTable* table = &global;
        if (desc[8] & 0x80) {
            d.read_color_table(1 << ((desc[8] & 7) + 1), local);
            table = &local;
        }
        d.decode_image(width, height, *table, (desc[8] & 0x40) != 0, images != wanted);
    }
    pm_close(in);
    pm_close(stdout);
    return 0;
}
