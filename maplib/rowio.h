// Raster I/O behind the family readers and writers: header parsing, the
// plain-format tokenizer, and raw rows moved in one block through reused
// buffers. The templates take a callback per sample so that each family
// unpacks straight into its own element type.
#pragma once

#include <cstddef>
#include <cstdio>

#include "maplib/pm.h"

namespace maplib::rowio {

struct Header {
    int cols = 0;
    int rows = 0;
    unsigned maxval = 1;  // 1 for bit maps
    int format = 0;
};

// Reads the magic number, dimensions and (gray, color) maxval, checking them.
// max_type is the largest class the caller takes.
Header read_header(FILE* in, int max_type);

// Refuses a format the caller does not take, and a bad row length.
void check_format(int format, int max_type);
bool is_plain(int format);

// n bytes from the stream in one read, into a buffer reused by the next call.
const unsigned char* read_block(FILE* in, std::size_t n);
// Next unsigned decimal of a plain raster (white space and comments skipped).
unsigned read_plain_uint(FILE* in);
// Next '0' or '1' of a plain bit map; 1 is black.
int read_plain_bit(FILE* in);
[[noreturn]] void sample_too_big(unsigned value, unsigned maxval);

// A buffer of n bytes for an output row, reused by the next call.
unsigned char* write_buffer(std::size_t n);
void write_block(FILE* out, const unsigned char* p, std::size_t n);

// Plain output: tokens separated by blanks, lines of at most 70 characters.
class PlainWriter {
public:
    explicit PlainWriter(FILE* out) : out_(out) {}
    void number(unsigned v);
    void digit(int d);  // bit maps: digits without blanks
    void end_row();

private:
    FILE* out_;
    int col_ = 0;
};

void write_header(FILE* out, int cols, int rows, unsigned maxval, int type, bool plain);

// Color rows: three samples a pixel.
void read_pixels(FILE* in, pixel* row, int cols, unsigned maxval, bool plain);
void write_pixels(FILE* out, const pixel* row, int cols, unsigned maxval, bool plain);

template <class Put>
void read_samples(FILE* in, std::size_t n, unsigned maxval, bool plain, Put put) {
    if (plain) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned v = read_plain_uint(in);
            if (v > maxval) sample_too_big(v, maxval);
            put(i, static_cast<pixval>(v));
        }
    } else if (maxval < 256) {
        const unsigned char* p = read_block(in, n);
        if (maxval != 255) {
            for (std::size_t i = 0; i < n; ++i)
                if (p[i] > maxval) sample_too_big(p[i], maxval);
        }
        for (std::size_t i = 0; i < n; ++i) put(i, static_cast<pixval>(p[i]));
    } else {
        const unsigned char* p = read_block(in, mul_size(n, 2));
        for (std::size_t i = 0; i < n; ++i) {
            unsigned v = (unsigned{p[2 * i]} << 8) | p[2 * i + 1];
            if (v > maxval) sample_too_big(v, maxval);
            put(i, static_cast<pixval>(v));
        }
    }
}

// put(i, b) with b 1 for black.
template <class Put>
void read_bits(FILE* in, int cols, bool plain, Put put) {
    const auto n = static_cast<std::size_t>(cols);
    if (plain) {
        for (std::size_t i = 0; i < n; ++i) put(i, read_plain_bit(in));
        return;
    }
    const unsigned char* p = read_block(in, (n + 7) / 8);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned byte = p[i / 8];
        for (int k = 0; k < 8; ++k) put(i + k, static_cast<int>((byte >> (7 - k)) & 1));
    }
    for (; i < n; ++i) put(i, static_cast<int>((p[i / 8] >> (7 - i % 8)) & 1));
}

template <class Get>
void write_samples(FILE* out, std::size_t n, unsigned maxval, bool plain, Get get) {
    if (plain) {
        PlainWriter w(out);
        for (std::size_t i = 0; i < n; ++i) w.number(get(i));
        w.end_row();
    } else if (maxval < 256) {
        unsigned char* p = write_buffer(n);
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(get(i));
        write_block(out, p, n);
    } else {
        unsigned char* p = write_buffer(mul_size(n, 2));
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned v = get(i);
            p[2 * i] = static_cast<unsigned char>(v >> 8);
            p[2 * i + 1] = static_cast<unsigned char>(v);
        }
        write_block(out, p, 2 * n);
    }
}

// get(i) nonzero for black.
template <class Get>
void write_bits(FILE* out, int cols, bool plain, Get get) {
    const auto n = static_cast<std::size_t>(cols);
    if (plain) {
        PlainWriter w(out);
        for (std::size_t i = 0; i < n; ++i) w.digit(get(i) ? 1 : 0);
        w.end_row();
        return;
    }
    const std::size_t bytes = (n + 7) / 8;
    unsigned char* p = write_buffer(bytes);
    for (std::size_t b = 0; b < bytes; ++b) {
        unsigned byte = 0;
        const std::size_t end = b * 8 + 8 < n ? b * 8 + 8 : n;
        for (std::size_t i = b * 8; i < end; ++i)
            if (get(i)) byte |= 0x80u >> (i % 8);
        p[b] = static_cast<unsigned char>(byte);
    }
    write_block(out, p, bytes);
}

// Whole images: an array from pm_allocarray filled row by row.
// Each row pointer is set only when its row is read: on a pipe, memory then
// grows with the data that actually arrives, whatever the header claims.
template <class T, class ReadRow>
T** read_array(int cols, int rows, ReadRow read_row) {
    constexpr int size = static_cast<int>(sizeof(T));
    Array<T> a(reinterpret_cast<T**>(allocarray_block(cols, rows, size)), cols, rows);  // freed on unwind
    for (int y = 0; y < rows; ++y) {
        char** table = reinterpret_cast<char**>(a.rows());
        table[y] = array_row(table, cols, rows, size, y);
        read_row(a.rows()[y]);
    }
    return a.release();
}

}  // namespace maplib::rowio
