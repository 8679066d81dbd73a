// inkjetout: prints a color map on an HP PaintJet XL (PCL).
// Few colors go as palette indices of 1, 2, 4 or 8 bits after a palette;
// 256 to 1024 colors as direct color with per-component fields. Each row is
// bit-packed, trailing zero bytes dropped, and sent PackBits-compressed
// (method 2) when that is strictly shorter; the compression mode the
// printer is in carries over from row to row.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] =
    "[-nopack] [-gamma <n>] [-presentation] [-dark]\n"
    "            [-diffuse] [-cluster] [-dither]\n"
    "            [-xshift <s>] [-yshift <s>]\n"
    "            [-xshift <s>] [-yshift <s>]\n"
    "            [-xsize|-width|-xscale <s>] [-ysize|-height|-yscale <s>]\n"
    "            [ppmfile]";

// A zero in any field means the option was not given, which is why a scale of 0 counts as absent
// in the checks below.
struct Options {
    int nopack = 0, dark = 0, diffuse = 0, dither = 0, cluster = 0, presentation = 0;
    int xsize = 0, ysize = 0, xshift = 0, yshift = 0;
    double xscale = 0, yscale = 0, gamma = 0;
};

enum Kind { dimension, number, flag };

// Flags and dimensions use int_slot and numbers use real_slot; the other slot is null.
struct Entry {
    const char* keyword;
    Kind kind;
    int Options::*int_slot;
    double Options::*real_slot;
};

// main takes the first entry here that pm_keymatch accepts, so when an abbreviation fits several
// keywords, the one listed earlier wins.
constexpr Entry table[] = {
    {"-gamma", number, nullptr, &Options::gamma},
    {"-presentation", flag, &Options::presentation, nullptr},
    {"-width", dimension, &Options::xsize, nullptr},
    {"-xsize", dimension, &Options::xsize, nullptr},
    {"-height", dimension, &Options::ysize, nullptr},
    {"-ysize", dimension, &Options::ysize, nullptr},
    {"-xscale", number, nullptr, &Options::xscale},
    {"-yscale", number, nullptr, &Options::yscale},
    {"-xshift", dimension, &Options::xshift, nullptr},
    {"-yshift", dimension, &Options::yshift, nullptr},
    {"-dark", flag, &Options::dark, nullptr},
    {"-diffuse", flag, &Options::diffuse, nullptr},
    {"-dither", flag, &Options::dither, nullptr},
    {"-cluster", flag, &Options::cluster, nullptr},
    {"-nopack", flag, &Options::nopack, nullptr},
};

// Digits, then a unit of which two characters count: decipoints out.
int parse_dimension(const char* arg) {
    // Output is in decipoints (1/720 inch). With no unit, 180 becomes 720, one inch; "2in" gives
    // 1440 and "3pt" gives 30. A centimetre is 720 / 2.54 ≈ 283.46 decipoints. Only the first two
    // unit characters are compared, so "inch" reads as "in".
    const long value = std::strtol(arg, nullptr, 10);
    const char* unit = arg;
    while (*unit >= '0' && *unit <= '9') ++unit;
    if (*unit == '\0') return static_cast<int>(value * 4);  // dots of 1/180 inch
    if (std::strncmp(unit, "pt", 2) == 0) return static_cast<int>(value * 10);
    if (std::strncmp(unit, "dp", 2) == 0) return static_cast<int>(value);
    if (std::strncmp(unit, "in", 2) == 0) return static_cast<int>(value * 720);
    if (std::strncmp(unit, "cm", 2) == 0) return static_cast<int>(static_cast<double>(value) * 283.46457);
    pm_error("illegal unit of measure %s", unit);
}

// Number of binary digits of n; 0 for n <= 0.
int bits(long n) {
    // The loop counts shifts until n reaches zero: bits(4) is 3, bits(255) is 8 and bits(256) is
    // 9.
    int b = 0;
    for (; n > 0; n >>= 1) ++b;
    return b;
}

// Values packed most significant bit first, one after the other.
class BitPacker {
public:
    // out must hold every byte put before finish; main sizes it to rowbytes + 1.
    explicit BitPacker(unsigned char* out) : out_(out) {}
    void put(unsigned value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            // Bits go from bit n-1 of value down to bit 0, and a byte is stored once eight have
            // gathered. For example, put(5, 3) then put(1, 5) gives 101 00001, which is 0xA1.
            byte_ = static_cast<unsigned>((byte_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                out_[len_++] = static_cast<unsigned char>(byte_);
                byte_ = 0;
                count_ = 0;
            }
        }
    }
    // Stores a partly filled byte, padded with zero bits; returns the length.
    std::size_t finish() {
        // Three pending bits 101 are shifted left to 10100000.
        if (count_) out_[len_++] = static_cast<unsigned char>(byte_ << (8 - count_));
        const std::size_t n = len_;
        // The state is reset so the same packer starts the next row at out_[0].
        byte_ = 0;
        count_ = 0;
        len_ = 0;
        return n;
    }

private:
    unsigned char* out_;
    unsigned byte_ = 0;
    int count_ = 0;
    std::size_t len_ = 0;
};

// PackBits of d[0..n) into out (room for 2n); run is scratch of n entries.
// Returns the compressed length.
std::size_t packbits(const unsigned char* d, std::size_t n, signed char* run, unsigned char* out) {
    // In the first pass, run[s] describes the run starting at s. A value k >= 0 means k + 1
    // literal bytes, and -m means m + 1 copies of d[s]. The limits -127 and 127 cap both kinds at
    // 128 bytes. A repeat that starts after a literal begins one byte late: in 01 02 03 03 03, the
    // literal is 01 02 03 and the repeat is 03 03.
    if (n == 0) return 0;
    std::size_t s = 0;
    run[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (d[i] == d[i - 1]) {
            if (run[s] >= -126 && run[s] <= 0) {
                --run[s];
            } else {
                s = i;
                run[i] = 0;
            }
        } else if (run[s] >= 0 && run[s] <= 126) {
            ++run[s];
        } else {
            s = i;
            run[i] = 0;
        }
    }
    // The second pass writes each run as a signed header byte (the count minus one for a literal,
    // or its negation for a repeat), followed by the literal bytes or the single repeated byte.
    std::size_t len = 0;
    s = 0;
    while (s < n) {
        int k = run[s];
        const std::size_t start = s;
        if (k >= 0) {
            // Adjacent literal runs merge while they fit 128 bytes.
            std::size_t t = s + static_cast<std::size_t>(run[s]) + 1;
            while (t < n && run[t] >= 0 && k + run[t] + 1 <= 127) {
                k += run[t] + 1;
                s = t;
                t = s + static_cast<std::size_t>(run[s]) + 1;
            }
        }
        std::size_t next = run[s] >= 0 ? s + static_cast<std::size_t>(run[s]) + 1
                                       : s + 1 + static_cast<std::size_t>(-run[s]);
        // A literal ending in the byte a short repeat repeats gives it that byte.
        if (next < n && run[next] >= -126 && run[next] <= -1 && k > 0 &&
            d[start + static_cast<std::size_t>(k)] == d[next]) {
            --k;
            run[next - 1] = static_cast<signed char>(run[next] - 1);
            --next;
        }
        out[len++] = static_cast<unsigned char>(static_cast<signed char>(k));
        if (k >= 0) {
            std::memcpy(out + len, d + start, static_cast<std::size_t>(k) + 1);
            len += static_cast<std::size_t>(k) + 1;
        } else {
            out[len++] = d[start];
        }
        s = next;
    }
    return len;
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    Options o;
    int a = 1;
    // Options are read until the first argument that does not start with '-'.
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const Entry* hit = nullptr;
        const auto arglen = static_cast<int>(std::strlen(argv[a]));
        for (const Entry& e : table) {
            const auto keylen = static_cast<int>(std::strlen(e.keyword));
            // At most the length of the shorter of the argument and the keyword is compared.
            if (pm_keymatch(argv[a], e.keyword, arglen < keylen ? arglen : keylen)) {
                hit = &e;
                break;
            }
        }
        if (!hit) pm_usage(usage);
        if (hit->kind == flag) {
            o.*(hit->int_slot) = 1;
            continue;
        }
        // Number and dimension options take the next argument, and a missing one brings the usage
        // message.
        if (++a >= argc) pm_usage(usage);
        if (hit->kind == number)
            o.*(hit->real_slot) = std::atof(argv[a]);
        else
            o.*(hit->int_slot) = parse_dimension(argv[a]);
    }
    // At most one file name may remain.
    if (argc - a > 1) pm_usage(usage);
    FILE* in = a < argc ? pm_openr(argv[a]) : stdin;

    if (o.diffuse + o.dither + o.cluster > 1) pm_error("only one of -diffuse, -dither and -cluster may be used");
    if (o.xsize != 0 && o.xscale != 0) pm_error("only one of -xsize and -xscale may be used");
    if (o.ysize != 0 && o.yscale != 0) pm_error("only one of -ysize and -yscale may be used");
    // The chosen value goes into the "J" command: 4, 3 or 7 for the three modes, and 0 when none
    // is set.
    const int render = o.diffuse ? 4 : o.dither ? 3 : o.cluster ? 7 : 0;

    int cols, rows;
    pixval maxval;
    pixel** pixels = ppm_readppm(in, &cols, &rows, &maxval);
    maplib::Array<pixel> image(pixels, cols, rows);
    pm_close(in);
    if (cols > 2048 || rows > 32767) pm_error("image too large; reduce with resample");
    if (maxval > 255) pm_error("colour range too large; reduce with depthcut");

    std::fputs("(Computing colormap...", stderr);
    std::fflush(stderr);
    int ncolors = 0;
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> hist(
        ppm_computecolorhist(image.rows(), cols, rows, 1024, &ncolors));
    if (!hist) pm_error("too many colours; reduce with palettize");
    std::fprintf(stderr, "  Done.  %d colors found.)\n", ncolors);
    // A lookup gives the color's histogram index, which is also its palette index, because the
    // palette below is written in histogram order.
    std::unique_ptr<ColorHash, maplib::ColorHashFree> hash(ppm_colorhisttocolorhash(hist.get(), ncolors));

    // Palette mode (1, 2, 4 or 8 bits an index) or direct mode (index bits 0).
    int index_bits = 0, red_bits = 0, green_bits = 0, blue_bits = 0;
    std::size_t rowbytes;
    // With 5 colors, bits is 3, so index_bits is 4, giving two pixels per byte, and 101 columns
    // take 51 bytes. A count of 256 needs 9 bits and goes to direct mode.
    const int b = bits(ncolors);
    if (b <= 8) {
        index_bits = b <= 1 ? 1 : b == 2 ? 2 : b <= 4 ? 4 : 8;
        const int per_byte = 8 / index_bits;
        rowbytes = (static_cast<std::size_t>(cols) + static_cast<std::size_t>(per_byte) - 1) / static_cast<std::size_t>(per_byte);
    } else {
        // The spare bits go to red so that a pixel fills whole bytes. At maxval 31, s is 5, a
        // pixel takes 2 bytes, and red gets 16 - 10 = 6 bits; at maxval 255 it is 8, 8 and 8 in 3
        // bytes.
        const int s = bits(maxval);
        const int pixel_bytes = (3 * s + 7) / 8;
        green_bits = blue_bits = s;
        red_bits = 8 * pixel_bytes - 2 * s;
        rowbytes = static_cast<std::size_t>(pixel_bytes) * static_cast<std::size_t>(cols);
    }
    // compressed holds 2n + 2 bytes, which covers packbits' largest output, and run holds one
    // entry per byte.
    std::vector<unsigned char> packed(rowbytes + 1), compressed(2 * rowbytes + 2);
    std::vector<signed char> run(rowbytes + 1);

    // A scale becomes decipoints at 4 per pixel, the same factor as a dimension without a unit, so
    // xscale 2 over 100 columns gives 800.
    if (o.xscale != 0) o.xsize = static_cast<int>(o.xscale * cols * 4.0);
    if (o.yscale != 0) o.ysize = static_cast<int>(o.yscale * rows * 4.0);

    std::printf("\033*r%ds%dT", cols, rows);
    if (o.xshift != 0 || o.yshift != 0) std::printf("\033&a%+dh%+dV", o.xshift, o.yshift);
    if (o.presentation) std::printf("\033*o%dQ", 1);
    std::printf("\033*t");
    // When no size is given, "180r" is sent in place of any "h" or "v" value.
    if (o.xsize == 0 && o.ysize == 0) {
        std::printf("180r");
    } else {
        if (o.xsize != 0) std::printf("%dh", o.xsize);
        if (o.ysize != 0) std::printf("%dv", o.ysize);
    }
    if (o.gamma != 0) std::printf("%.3lfi", o.gamma);
    if (o.dark) std::printf("%dk", 1);
    std::printf("%dJ", render);

    // Byte 1 is 1 for palette mode and 3 for direct mode. The bit counts follow, then maxval as a
    // big-endian 16-bit value once for each component, then six zero bytes.
    const unsigned char config[18] = {0,
                                      static_cast<unsigned char>(index_bits ? 1 : 3),
                                      static_cast<unsigned char>(index_bits),
                                      static_cast<unsigned char>(red_bits),
                                      static_cast<unsigned char>(green_bits),
                                      static_cast<unsigned char>(blue_bits),
                                      static_cast<unsigned char>(maxval >> 8),
                                      static_cast<unsigned char>(maxval),
                                      static_cast<unsigned char>(maxval >> 8),
                                      static_cast<unsigned char>(maxval),
                                      static_cast<unsigned char>(maxval >> 8),
                                      static_cast<unsigned char>(maxval),
                                      0, 0, 0, 0, 0, 0};
    std::printf("\033*v18W");
    std::fwrite(config, 1, sizeof config, stdout);
    if (index_bits) {
        std::printf("\033*v");
        // Components that are zero are left out. The last entry ends with 'I' instead of 'i', so
        // it closes the combined escape sequence.
        for (int i = 0; i < ncolors; ++i) {
            const pixel& c = hist.get()[i].color;
            if (c.r) std::printf("%da", c.r);
            if (c.g) std::printf("%db", c.g);
            if (c.b) std::printf("%dc", c.b);
            std::printf(i + 1 < ncolors ? "%di" : "%dI", i);
        }
    }
    hist.reset();
    // The value is 3 when a size was given and 1 otherwise.
    std::printf("\033*r%dA", o.xsize != 0 || o.ysize != 0 ? 3 : 1);

    int mode = 0;  // the printer starts uncompressed
    BitPacker packer(packed.data());
    for (int y = 0; y < rows; ++y) {
        const std::span<pixel> row = image[y];
        if (index_bits) {
            // The histogram was built from every pixel, so each lookup finds an index below
            // ncolors that fits in index_bits.
            for (const pixel& p : row) packer.put(static_cast<unsigned>(ppm_lookupcolor(hash.get(), &p)), index_bits);
        } else {
            for (const pixel& p : row) {
                // Red goes first and each field has the width chosen above, so at maxval 31 a
                // pixel takes 6 + 5 + 5 = 16 bits.
                packer.put(p.r, red_bits);
                packer.put(p.g, green_bits);
                packer.put(p.b, blue_bits);
            }
        }
        std::size_t n = packer.finish();
        while (n > 0 && packed[n - 1] == 0) --n;
        std::printf("\033*b");
        const unsigned char* send = packed.data();
        std::size_t send_len = n;
        // The packed form is kept only when it is strictly shorter; the 01 02 03 03 03 row packs
        // to 5 bytes and goes raw. The "m" command is sent only when the mode changes, so with
        // -nopack the mode stays 0 for the whole run.
        if (n > 0 && !o.nopack) {
            const std::size_t c = packbits(packed.data(), n, run.data(), compressed.data());
            if (c < n) {
                send = compressed.data();
                send_len = c;
                if (mode == 0) {
                    std::printf("2m");
                    mode = 2;
                }
            } else if (mode == 2) {
                std::printf("0m");
                mode = 0;
            }
        }
        // This is the byte count of the row data that follows, raw or packed.
        std::printf("%dW", static_cast<int>(send_len));
        std::fwrite(send, 1, send_len, stdout);
    }
    std::printf("\033*rC");
    pm_close(stdout);
    return 0;
}
