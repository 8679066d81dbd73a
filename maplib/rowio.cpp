// Header parsing, the plain tokenizer and the reused row buffers.
#include "maplib/rowio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace maplib::rowio {
namespace {

// Grows without clearing: pages a short read never reaches stay untouched.
struct Buffer {
    // The array is replaced, not resized, when a larger size is asked for, so its old contents are
    // dropped and a caller must fill the buffer fresh after every get.
    std::unique_ptr<unsigned char[]> p;
    std::size_t cap = 0;
    // Returns at least n bytes, and a request no larger than cap reuses the current array: after
    // asking for 600 and then 300 bytes, the same 600-byte array comes back.
    unsigned char* get(std::size_t n) {
        if (n > cap) {
            p.reset(new (std::nothrow) unsigned char[n]);
            if (!p) {
                // cap is reset before the error is reported, so the struct never claims room in a
                // null array.
                cap = 0;
                pm_error("out of memory allocating a row buffer of %zu bytes", n);
            }
            cap = n;
        }
        return p.get();
    }
};

// Input and output use separate buffers, so a block returned by read_block stays valid while an
// output row is being built in write_buffer's memory.
Buffer in_buf;
Buffer out_buf;

// A stream error is reported with the errno text; otherwise the data simply ran out.
[[noreturn]] void premature_eof(FILE* in) {
    if (std::ferror(in)) pm_error("error reading image data: %s", std::strerror(errno));
    pm_error("premature EOF in image data");
}

// Raster reads go through here, so end of file ends the run and no caller ever sees EOF.
int next_char(FILE* in) {
    const int c = getc_unlocked(in);
    if (c == EOF) premature_eof(in);
    return c;
}

// 1 << 24 is 16,777,216 columns.
constexpr int max_width = 1 << 24;
// 1 << 20 is 1,048,576 rows.
constexpr int max_empty_rows = 1 << 20;

// These are the same six characters that isspace accepts in the C locale, matched without
// depending on the current locale.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments; returns the first other character.
int skip_space(FILE* in) {
    for (;;) {
        int c = next_char(in);
        // A comment runs up to a newline or carriage return; the loop then reads past that
        // terminator and treats it as white space.
        if (c == '#') {
            do c = next_char(in);
            while (c != '\n' && c != '\r');
            continue;
        }
        if (!is_space(c)) return c;
    }
}

// This reads with raw getc instead of next_char, so an end of file inside the header names the
// field being read. It refuses any value above 0x7fffffff (2,147,483,647), so the result fits an
// int.
unsigned header_uint(FILE* in, const char* what) {
    int c = getc_unlocked(in);
    // White space and whole comments before the number are skipped.
    while (c != EOF && (is_space(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n' && c != '\r') c = getc_unlocked(in);
        c = getc_unlocked(in);
    }
    if (c == EOF) pm_error("premature EOF in the header while reading the %s", what);
    if (c < '0' || c > '9') pm_error("junk in the header where the %s should be", what);
    unsigned long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + static_cast<unsigned>(c - '0');
        // The bound is checked after each digit, so the first digit that carries the value past
        // the limit stops the parse.
        if (v > 0x7fffffffUL) pm_error("%s in the header is too large", what);
        c = getc_unlocked(in);
    }
    // The number must end at white space, a comment or end of file, so "12x" is junk. The ending
    // character is consumed, which is how the single white space after the last header field is
    // taken and the stream is left at the first raster byte.
    if (c != EOF && !is_space(c) && c != '#') pm_error("junk in the header after the %s", what);
    // A comment right after the last number ends with the newline that
    // separates the header from the raster.
    while (c == '#') {
        do c = getc_unlocked(in);
        while (c != EOF && c != '\n' && c != '\r');
    }
    return static_cast<unsigned>(v);
}

// In a regular file, the bytes left must hold the raster, so that a lying
// header is refused before anything is allocated or written. A plain raster
// takes at least a byte a bit, and a digit and a separator a sample.
void check_raster_fits(FILE* in, const Header& h) {
    // Only regular files are measured, because pipes and devices have no size to compare against.
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // After the header, ftell gives the number of bytes already consumed.
    const long pos = std::ftell(in);
    if (pos < 0) return;
    const auto cols = static_cast<std::size_t>(h.cols);
    const bool plain = is_plain(h.format);
    std::size_t row;
    switch (format_type(h.format)) {
        // A plain bit map takes one digit per bit. A raw one takes eight bits per byte, so 10
        // columns take 2 bytes.
        case PBM_TYPE: row = plain ? cols : (cols + 7) / 8; break;
        case PGM_TYPE: row = cols; break;
        default: row = mul_size(cols, 3); break;
    }
    // The size doubles for two-byte raw samples and for plain gray or color data. For example, a
    // plain PPM of 4 x 2 at maxval 255 gives row 12, doubled to 24, so need is 48, then 47 after
    // the line below.
    if (h.maxval > 255 || (plain && format_type(h.format) != PBM_TYPE)) row = mul_size(row, 2);
    std::size_t need = mul_size(row, static_cast<std::size_t>(h.rows));
    if (plain && format_type(h.format) != PBM_TYPE && need > 0) --need;  // no separator after the last
    // A position past the end counts as no bytes left.
    const auto left = static_cast<std::size_t>(st.st_size > pos ? st.st_size - pos : 0);
    if (need > left) pm_error("premature EOF: the image data is shorter than the header says");
}

}  // namespace

bool is_plain(int format) { return format == PBM_FORMAT || format == PGM_FORMAT || format == PPM_FORMAT; }

// A format_type of 0 means the code is unknown. Because bit < gray < color, one comparison refuses
// any class richer than the caller takes.
void check_format(int format, int max_type) {
    const int type = format_type(format);
    if (type == 0) pm_error("bad format code 0x%x", static_cast<unsigned>(format));
    if (type > max_type) {
        if (max_type == PBM_TYPE) pm_error("input not in PBM format");
        pm_error("input is a color map (PPM) where a gray map (PGM) or bit map (PBM) is needed");
    }
}

Header read_header(FILE* in, int max_type) {
    Header h;
    const int c1 = getc_unlocked(in);
    // The second byte is read only when the first was not EOF.
    const int c2 = c1 == EOF ? EOF : getc_unlocked(in);
    if (c1 == EOF || c2 == EOF) {
        if (std::ferror(in)) pm_error("error reading magic number: %s", std::strerror(errno));
        pm_error("premature EOF reading magic number");
    }
    if (c1 != 'P' || c2 < '1' || c2 > '6')
        pm_error("bad magic number - not a PBM, PGM or PPM file");
    // The code packs both magic characters with 'P' in the high byte, so "P6" gives 'P' * 256 +
    // '6'.
    h.format = 'P' * 256 + c2;
    // The class is checked before the dimensions, so a wrong one is refused without reading any
    // further.
    check_format(h.format, max_type);
    h.cols = static_cast<int>(header_uint(in, "width"));
    h.rows = static_cast<int>(header_uint(in, "height"));
    // Bit maps carry no maxval, so the Header default of 1 stays.
    if (format_type(h.format) != PBM_TYPE) {
        const unsigned maxval = header_uint(in, "maxval");
        if (maxval == 0) pm_error("maxval of 0 is not allowed");
        if (maxval > PNM_OVERALLMAXVAL)
            pm_error("maxval of %u is too large (at most %u)", maxval, unsigned{PNM_OVERALLMAXVAL});
        h.maxval = maxval;
    }
    // Tools allocate rows by the width before reading a sample, and a map of
    // no rows, or one from a pipe, holds nothing to measure it against: the
    // width is bounded instead (a row of pixels stays within 100 MB).
    if (h.cols > max_width) pm_error("width %d is too large (at most %d)", h.cols, max_width);
    // Nor do rows of no columns, each still a pass of every loop: their
    // count is bounded too.
    if (h.cols == 0 && h.rows > max_empty_rows)
        pm_error("height %d of a map without columns is too large (at most %d)", h.rows, max_empty_rows);
    // The size check runs only after every field has passed its own checks.
    check_raster_fits(in, h);
    return h;
}

// All n bytes come in one fread. The pointer is valid only until the next read_block, which may
// replace the array.
const unsigned char* read_block(FILE* in, std::size_t n) {
    unsigned char* p = in_buf.get(n);
    if (std::fread(p, 1, n, in) != n) premature_eof(in);
    return p;
}

// Samples are bounded at 0xffffff (16,777,215), well below the header limit, so the arithmetic
// stays small.
unsigned read_plain_uint(FILE* in) {
    int c = skip_space(in);
    if (c < '0' || c > '9') pm_error("junk in the image data where an unsigned number should be");
    unsigned long v = 0;
    do {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 0xffffffUL) pm_error("number too large in the image data");
        c = getc_unlocked(in);
    } while (c >= '0' && c <= '9');
    // The character that ended the number is pushed back, so in "12#c" the '#' is seen by the next
    // skip_space as the start of a comment. An EOF here is left for the next read to report.
    if (c != EOF) ungetc(c, in);
    return static_cast<unsigned>(v);
}

int read_plain_bit(FILE* in) {
    const int c = skip_space(in);
    if (c == '0') return 0;
    if (c == '1') return 1;
    pm_error("junk in the bit map data where a 0 or 1 should be");
}

void sample_too_big(unsigned value, unsigned maxval) {
    pm_error("sample value %u is greater than maxval %u", value, maxval);
}

// The bytes come back with whatever they held before, so the caller must write all n.
unsigned char* write_buffer(std::size_t n) { return out_buf.get(n); }

void write_block(FILE* out, const unsigned char* p, std::size_t n) {
    // A zero-length row writes nothing.
    if (n && std::fwrite(p, 1, n, out) != n) pm_perror("error writing image data");
}

// Digits are collected least significant first and emitted in reverse.
void PlainWriter::number(unsigned v) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    // A line break comes before any token that would pass column 70. At column 67, a three-digit
    // number needs 1 + 3 more columns, which makes 71, so it starts a new line, and no line ever
    // begins with a blank.
    if (col_ > 0) {
        if (col_ + 1 + len > 70) {
            putc_unlocked('\n', out_);
            col_ = 0;
        } else {
            putc_unlocked(' ', out_);
            ++col_;
        }
    }
    col_ += len;
    while (len) putc_unlocked(digits[--len], out_);
}

void PlainWriter::digit(int d) {
    // Bit digits have no separators, so a line breaks after exactly 70 of them.
    if (col_ == 70) {
        putc_unlocked('\n', out_);
        col_ = 0;
    }
    putc_unlocked(d ? '1' : '0', out_);
    ++col_;
}

void PlainWriter::end_row() {
    putc_unlocked('\n', out_);
    col_ = 0;
}

void write_header(FILE* out, int cols, int rows, unsigned maxval, int type, bool plain) {
    // A row of no columns still costs a pass of the writer: it counts as one.
    const std::uint64_t limit = output_limit();
    if (limit && std::uint64_t(cols < 1 ? 1 : cols) * std::uint64_t(rows < 0 ? 0 : rows) > limit)
        pm_error("a map of %d x %d pixels is above the output limit of this run", cols, rows);
    // P1 to P3 are plain and P4 to P6 raw, so a raw color map gives 6.
    const int digit = (type == PBM_TYPE ? 1 : type == PGM_TYPE ? 2 : 3) + (plain ? 0 : 3);
    int n;
    if (type == PBM_TYPE)
        n = std::fprintf(out, "P%d\n%d %d\n", digit, cols, rows);
    else
        n = std::fprintf(out, "P%d\n%d %d\n%u\n", digit, cols, rows, maxval);
    // fprintf returns a negative value on failure.
    if (n < 0) pm_perror("error writing the header");
}

}  // namespace maplib::rowio

namespace maplib::rowio {

// Plain pixels are three numbers in r, g, b order, and each is checked against maxval.
void read_pixels(FILE* in, pixel* row, int cols, unsigned maxval, bool plain) {
    const auto n = static_cast<std::size_t>(cols);
    if (plain) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned v[3];
            for (unsigned& s : v) {
                s = read_plain_uint(in);
                if (s > maxval) sample_too_big(s, maxval);
            }
            row[i] = {static_cast<pixval>(v[0]), static_cast<pixval>(v[1]), static_cast<pixval>(v[2])};
        }
    } else if (maxval < 256) {
        const unsigned char* p = read_block(in, 3 * n);
        // At maxval 255 no byte can exceed it, so the scan is skipped.
        if (maxval != 255) {
            for (std::size_t i = 0; i < 3 * n; ++i)
                if (p[i] > maxval) sample_too_big(p[i], maxval);
        }
        for (std::size_t i = 0; i < n; ++i, p += 3) row[i] = {p[0], p[1], p[2]};
    } else {
        // Two-byte samples are stored most significant byte first, so 0x01 0x2C gives 300.
        const unsigned char* p = read_block(in, mul_size(n, 6));
        for (std::size_t i = 0; i < n; ++i, p += 6) {
            const auto r = static_cast<pixval>((p[0] << 8) | p[1]);
            const auto g = static_cast<pixval>((p[2] << 8) | p[3]);
            const auto b = static_cast<pixval>((p[4] << 8) | p[5]);
            // The first channel over maxval is reported, checking red, then green, then blue.
            if (r > maxval || g > maxval || b > maxval) sample_too_big(r > maxval ? r : g > maxval ? g : b, maxval);
            row[i] = {r, g, b};
        }
    }
}

// Raw samples are cut to their bytes without checking, so the caller must keep each one within
// maxval.
void write_pixels(FILE* out, const pixel* row, int cols, unsigned maxval, bool plain) {
    const auto n = static_cast<std::size_t>(cols);
    if (plain) {
        // A fresh writer for each row makes the column count start at the row's beginning.
        PlainWriter w(out);
        for (std::size_t i = 0; i < n; ++i) {
            w.number(row[i].r);
            w.number(row[i].g);
            w.number(row[i].b);
        }
        w.end_row();
    } else if (maxval < 256) {
        unsigned char* const start = write_buffer(mul_size(n, 3));
        unsigned char* p = start;
        for (std::size_t i = 0; i < n; ++i, p += 3) {
            p[0] = static_cast<unsigned char>(row[i].r);
            p[1] = static_cast<unsigned char>(row[i].g);
            p[2] = static_cast<unsigned char>(row[i].b);
        }
        write_block(out, start, 3 * n);
    } else {
        unsigned char* const start = write_buffer(mul_size(n, 6));
        unsigned char* p = start;
        for (std::size_t i = 0; i < n; ++i, p += 6) {
            p[0] = static_cast<unsigned char>(row[i].r >> 8);
            p[1] = static_cast<unsigned char>(row[i].r);
            p[2] = static_cast<unsigned char>(row[i].g >> 8);
            p[3] = static_cast<unsigned char>(row[i].g);
            p[4] = static_cast<unsigned char>(row[i].b >> 8);
            p[5] = static_cast<unsigned char>(row[i].b);
        }
        write_block(out, start, 6 * n);
    }
}

}  // namespace maplib::rowio
