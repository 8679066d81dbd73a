// docexport: writes a portable map as a DDIF image document.
// The document is BER tag-length-value data: a fixed header whose few
// variable fields come from the image size, sample layout and resolution,
// the rows uncompressed (bit maps one bit a pixel, least significant bit
// first; gray maps a byte a pixel; color maps three), then a fixed trailer
// closing what the header left open. Samples of maps whose maxval is not 255
// are rescaled to 0..255, since the document has no maxval of its own.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "maplib/pgm.h"
#include "maplib/pnm.h"
#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[-resolution x y] [pnmfile [ddiffile]]";

struct Description {
    int pixels_per_line;
    int lines;
    int x_resolution;
    int y_resolution;
    int bits_per_pixel;
    int bytes_per_line;
    int spectral_mapping;
    int components;
    int bits_per_component;
    int polarity;
};

// The system's error text after a prefix, then status 1.
[[noreturn]] void fail_errno(const char* prefix) {
    const int e = errno;
    std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(e));
    maplib::quit(1);
}

// A fixed-size buffer the header and trailer are assembled in.
class Encoder {
public:
    explicit Encoder(std::size_t capacity) : capacity_(capacity) { bytes_.reserve(capacity + 16); }

    void raw(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(static_cast<unsigned char>(b));
    }
    void open(int tag) { raw({tag, 0x80}); }
    void close(int count = 1) {
        for (int i = 0; i < count; ++i) raw({0, 0});
    }
    // Minimal big-endian two's complement; values here are never negative.
    void integer(int tag, long value) {
        unsigned char content[8];
        int n = 0;
        auto v = static_cast<unsigned long>(value);
        do {
            content[n++] = static_cast<unsigned char>(v & 0xff);
            v >>= 8;
        } while (v);
        if (content[n - 1] & 0x80) content[n++] = 0;
        raw({tag, n});
        while (n) bytes_.push_back(content[--n]);
    }
    void text(int tag, const char* s) {
        const int len = static_cast<int>(std::strlen(s));
        short_length_check(len);
        raw({tag, len});
        bytes_.insert(bytes_.end(), s, s + len);
    }
    // A character string: character set 01, then the text.
    void string(int tag, const char* s) {
        const int len = static_cast<int>(std::strlen(s)) + 1;
        short_length_check(len);
        raw({tag, len, 1});
        bytes_.insert(bytes_.end(), s, s + len - 1);
    }
    // Definite length: short form up to 127, else 0x80 + n and n bytes.
    void length(std::uint64_t count) {
        if (count <= 127) {
            bytes_.push_back(static_cast<unsigned char>(count));
            return;
        }
        int n = 0;
        for (std::uint64_t v = count; v; v >>= 8) ++n;
        bytes_.push_back(static_cast<unsigned char>(0x80 + n));
        for (int i = n - 1; i >= 0; --i) bytes_.push_back(static_cast<unsigned char>(count >> (8 * i)));
    }
    // Writes the assembled bytes; true when every byte was written.
    bool write(FILE* out) const {
        if (bytes_.size() >= capacity_) {
            std::fprintf(stderr, "Overran buffer area %d >= %d\n", static_cast<int>(bytes_.size()),
                         static_cast<int>(capacity_));
            maplib::quit(1);
        }
        return std::fwrite(bytes_.data(), 1, bytes_.size(), out) == bytes_.size();
    }

private:
    static void short_length_check(int len) {
        if (len > 127) {
            std::fprintf(stderr, "Can't encode length > 127 yet (%d)\n", len);
            maplib::quit(1);
        }
    }
    std::size_t capacity_;
    std::vector<unsigned char> bytes_;
};

// Both corners and the position are pairs of {[0] value} elements.
void point(Encoder& e, int tag, long x, long y) {
    e.open(tag);
    e.open(0xA0);
    e.integer(0x80, x);
    e.close();
    e.open(0xA1);
    e.integer(0x80, y);
    e.close();
    e.close();
}

void pair_of_ones(Encoder& e, int tag) {
    e.open(tag);
    e.integer(0x80, 1);
    e.integer(0x81, 1);
    e.close();
}

bool put_header(FILE* out, const Description& d) {
    Encoder e(300);
    e.raw({0xFF, 0xFF, 0x7F, 0x80});  // document, private 16383; open
    e.open(0xA0);                     // descriptor
    e.integer(0x80, 1);
    e.integer(0x81, 3);
    e.text(0x82, "TESS");
    e.open(0xA3);
    e.string(0xC9, "TESSERA Writer V1.0");
    e.close(2);
    e.open(0xA1);  // header
    e.open(0xA3);
    e.string(0xC9, "1.0");
    e.close(2);
    e.open(0xA2);  // content; open
    e.open(0x62);
    e.close();
    e.open(0x62);  // the image segment
    e.open(0xA3);  // segment attributes
    e.text(0x82, "$I");
    e.open(0xB6);  // image attributes
    e.open(0xA0);
    e.integer(0x81, 0);
    e.integer(0x82, 270);
    pair_of_ones(e, 0xA3);
    e.integer(0x84, d.polarity);
    e.integer(0x85, 1);
    e.integer(0x87, d.spectral_mapping);
    pair_of_ones(e, 0xAA);
    e.close();
    e.open(0xA1);  // component layout
    e.integer(0x80, 1);
    e.integer(0x81, 1);
    e.integer(0x82, 1);
    e.integer(0x83, d.components);
    e.open(0xA4);
    for (int i = 0; i < d.components; ++i) e.integer(0x02, d.bits_per_component);
    e.close();
    e.open(0xA5);
    for (int i = 0; i < d.components; ++i) e.integer(0x02, 1L << d.bits_per_component);
    e.close();
    e.close(2);
    e.open(0xB7);  // frame
    e.open(0xA1);  // bounding box, in 1/1200 inch
    point(e, 0xA0, 0, 0);
    const double w = static_cast<double>(d.pixels_per_line) / d.x_resolution * 1200;
    const double h = static_cast<double>(d.lines) / d.y_resolution * 1200;
    point(e, 0xA1, static_cast<long>(w), static_cast<long>(h));
    e.close();
    point(e, 0xA4, 0, 0);  // position
    e.close(3);
    e.open(0x71);  // image content; open
    e.open(0x30);  // sequence; open
    e.open(0xA0);  // data layout
    e.integer(0x81, d.pixels_per_line);
    e.integer(0x82, d.lines);
    e.integer(0x83, 2);
    e.integer(0x85, 0);
    e.integer(0x86, d.bits_per_pixel);
    e.integer(0x87, static_cast<long>(d.bytes_per_line) * 8);
    e.integer(0x88, 1);
    e.integer(0x89, d.bits_per_pixel);
    pair_of_ones(e, 0xAA);
    e.integer(0x8B, 3);
    e.close();
    e.raw({0x81});
    e.length(static_cast<std::uint64_t>(d.bytes_per_line) * static_cast<std::uint64_t>(d.lines));
    return e.write(out);
}

bool put_trailer(FILE* out) {
    Encoder e(30);
    e.raw({0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00});
    return e.write(out);
}

// The leading signed decimal integer of a text, 0 when there is none.
int leading_int(const char* s) { return static_cast<int>(std::strtol(s, nullptr, 10)); }

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    Description d{};
    d.x_resolution = 75;
    d.y_resolution = 75;

    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const std::size_t len = std::strlen(argv[a]);
        if (std::strncmp(argv[a], "-resolution", len) == 0 && len <= std::strlen("-resolution") &&
            a + 2 < argc) {
            d.x_resolution = leading_int(argv[a + 1]);
            d.y_resolution = leading_int(argv[a + 2]);
            a += 2;
        } else {
            pm_usage(usage);
        }
    }
    if (d.x_resolution <= 0 || d.y_resolution <= 0) {
        std::fprintf(stderr, "Unreasonable resolution values: %d x %d\n", d.x_resolution, d.y_resolution);
        return 1;
    }

    FILE* in = stdin;
    FILE* out = stdout;
    const int left = argc - a;
    if (left == 2) {
        in = pm_openr(argv[a]);
        out = std::fopen(argv[a + 1], "wb");
        if (!out) fail_errno(argv[a + 1]);
    } else if (left == 1) {
        in = pm_openr(argv[a]);
    }

    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);
    const int type = maplib::format_type(format);
    d.pixels_per_line = cols;
    d.lines = rows;
    switch (type) {
        case PBM_TYPE:
            d.bits_per_pixel = 1;
            d.bytes_per_line = static_cast<int>((static_cast<long>(cols) + 7) / 8);
            d.spectral_mapping = 2;
            d.components = 1;
            d.bits_per_component = 1;
            d.polarity = 1;
            break;
        case PGM_TYPE:
            d.bits_per_pixel = 8;
            d.bytes_per_line = cols;
            d.spectral_mapping = 2;
            d.components = 1;
            d.bits_per_component = 8;
            d.polarity = 2;
            break;
        case PPM_TYPE:
            if (cols > 0x7fffffff / 3) pm_error("image too wide: %d columns", cols);
            d.bits_per_pixel = 24;
            d.bytes_per_line = 3 * cols;
            d.spectral_mapping = 5;
            d.components = 3;
            d.bits_per_component = 8;
            d.polarity = 2;
            break;
        default: std::fprintf(stderr, "Unrecognized TESSERA format %d\n", format); return 1;
    }

    if (!put_header(out, d)) fail_errno("Writing header");

    std::vector<unsigned char> line;
    try {
        line.resize(static_cast<std::size_t>(d.bytes_per_line));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        fail_errno("allocating line buffer");
    }
    // Samples to 0..255; at maxval 255 the byte is the sample itself.
    auto byte_of = [maxval](pixval v) {
        return static_cast<unsigned char>(maxval == 255 ? v : std::uint32_t{v} * 255 / maxval);
    };
    const auto n = static_cast<std::size_t>(cols);
    if (type == PBM_TYPE) {
        maplib::Row<bit> row(cols);
        for (int y = 0; y < rows; ++y) {
            pbm_readpbmrow(in, row, cols, format);
            std::fill(line.begin(), line.end(), 0);
            for (std::size_t x = 0; x < n; ++x)
                if (row[x]) line[x / 8] = static_cast<unsigned char>(line[x / 8] | (1u << (x % 8)));
            if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) fail_errno("Writing image data\n");
        }
    } else if (type == PGM_TYPE) {
        maplib::Row<gray> row(cols);
        for (int y = 0; y < rows; ++y) {
            pgm_readpgmrow(in, row, cols, maxval, format);
            for (std::size_t x = 0; x < n; ++x) line[x] = byte_of(row[x]);
            if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) fail_errno("Writing image data\n");
        }
    } else {
        maplib::Row<pixel> row(cols);
        for (int y = 0; y < rows; ++y) {
            ppm_readppmrow(in, row, cols, maxval, format);
            for (std::size_t x = 0; x < n; ++x) {
                line[3 * x] = byte_of(row[x].r);
                line[3 * x + 1] = byte_of(row[x].g);
                line[3 * x + 2] = byte_of(row[x].b);
            }
            if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) fail_errno("Writing image data\n");
        }
    }
    pm_close(in);
    if (!put_trailer(out)) fail_errno("Writing trailer");
    if (out == stdout) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail_errno("Closing output file");
    } else if (std::fclose(out) != 0) {
        fail_errno("Closing output file");
    }
    return 0;
}
