// astroimport: reads a FITS image, one plane of a stack or three planes as
// red, green and blue, and writes a gray or color map, mapping the physical
// range DATAMIN..DATAMAX linearly onto 0..maxval.
//
// The file is a run of 2880-byte blocks. The header is 80-character cards,
// 36 a block, up to the block holding the END card; the data start at the
// next block: planes one after the other, rows top first, values of
// |BITPIX| / 8 bytes, big-endian (8 unsigned, 16 and 32 two's complement,
// -32 and -64 IEEE). Physical value = stored * BSCALE + BZERO.
//
// Without DATAMIN and DATAMAX (or with -scanmax) a named file is read once
// for its range and then opened again. Standard input cannot be read twice:
// there an unset end of the range takes the natural range of the stored type
// (0..255, -32768..32767, -2^31..2^31-1, and 0..1 for floating point), and
// maxval is 65535.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "maplib/pnm.h"

namespace {

constexpr char usage[] = "[-image N] [-noraw] [-scanmax] [-printmax] [-min f] [-max f] [FITSfile]";
constexpr std::size_t block_size = 2880;
constexpr std::size_t card_size = 80;

struct Fits {
    bool simple = false;
    bool has_bitpix = false, has_naxis = false, has_naxis1 = false, has_naxis2 = false,
         has_naxis3 = false;
    int bitpix = 0, naxis = 0, naxis1 = 0, naxis2 = 0, naxis3 = 0;
    bool has_datamin = false, has_datamax = false;
    double datamin = -DBL_MAX, datamax = DBL_MAX, bzero = 0.0, bscale = 1.0;
};

// scanf-style "%d": blanks, a sign, digits; out-of-range values saturate.
bool scan_int(const char* s, int* value) {
    char* end;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (end == s) return false;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

// scanf-style "%lf".
bool scan_double(const char* s, double* value) {
    char* end;
    const double v = std::strtod(s, &end);
    if (end == s) return false;
    *value = v;
    return true;
}

// The text after "KEYWORD =" (blanks allowed on both sides of "="), or null.
const char* value_of(const char* card, const char* keyword) {
    const std::size_t n = std::strlen(keyword);
    if (std::strncmp(card, keyword, n) != 0) return nullptr;
    const char* p = card + n;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return *p == '=' ? p + 1 : nullptr;
}

void match_card(const char* card, Fits& f) {
    const char* v;
    if ((v = value_of(card, "SIMPLE"))) {
        while (std::isspace(static_cast<unsigned char>(*v))) ++v;
        if (*v) {
            f.simple = *v == 'T' || *v == 't';
            return;
        }
    }
    struct IntCard {
        const char* keyword;
        int* value;
        bool* has;
    };
    const IntCard ints[] = {{"BITPIX", &f.bitpix, &f.has_bitpix},
                            {"NAXIS", &f.naxis, &f.has_naxis},
                            {"NAXIS1", &f.naxis1, &f.has_naxis1},
                            {"NAXIS2", &f.naxis2, &f.has_naxis2},
                            {"NAXIS3", &f.naxis3, &f.has_naxis3}};
    for (const IntCard& c : ints) {
        if ((v = value_of(card, c.keyword)) && scan_int(v, c.value)) {
            *c.has = true;
            return;
        }
    }
    bool ignored;
    struct RealCard {
        const char* keyword;
        double* value;
        bool* has;
    };
    const RealCard reals[] = {{"DATAMIN", &f.datamin, &f.has_datamin},
                              {"DATAMAX", &f.datamax, &f.has_datamax},
                              {"BZERO", &f.bzero, &ignored},
                              {"BSCALE", &f.bscale, &ignored}};
    for (const RealCard& c : reals) {
        if ((v = value_of(card, c.keyword)) && scan_double(v, c.value)) {
            *c.has = true;
            return;
        }
    }
}

// Reads header blocks up to the one holding END, leaving the stream at the
// data. Each card is matched as a string of its own 80 characters.
Fits read_header(FILE* in) {
    Fits f;
    unsigned char block[block_size];
    bool ended = false;
    while (!ended) {
        if (std::fread(block, 1, block_size, in) != block_size) pm_error("error reading header");
        for (std::size_t c = 0; c < block_size; c += card_size) {
            char card[card_size + 1];
            std::memcpy(card, block + c, card_size);
            card[card_size] = '\0';
            if (std::strncmp(card, "END ", 4) == 0) ended = true;
            match_card(card, f);
        }
    }
    return f;
}

// Values of one plane are read in chunks; each chunk goes to sink(values, n)
// as doubles, or, for 8 and 16 bits, as raw codes through the same call.
class DataReader {
public:
    DataReader(FILE* in, int bitpix) : in_(in), bitpix_(bitpix), bytes_(static_cast<std::size_t>(std::abs(bitpix) / 8)) {}

    // Reads count values, handing them over as stored bytes.
    template <class Sink>
    void read_bytes(std::size_t count, Sink sink) {
        constexpr std::size_t chunk = 16384;
        buf_.resize(chunk * bytes_);
        while (count > 0) {
            const std::size_t n = count < chunk ? count : chunk;
            if (std::fread(buf_.data(), bytes_, n, in_) != n) pm_error("EOF / read error");
            sink(static_cast<const unsigned char*>(buf_.data()), n);
            count -= n;
        }
    }

    // Reads count values, handing them over as stored numbers.
    template <class Sink>
    void read(std::size_t count, Sink sink) {
        vals_.resize(16384);
        read_bytes(count, [&](const unsigned char*, std::size_t n) {
            decode(n);
            sink(vals_.data(), n);
        });
    }

    // Skips count values (they are still read, so a short file is noticed).
    void skip(std::size_t count) {
        read_bytes(count, [](const unsigned char*, std::size_t) {});
    }

private:
    void decode(std::size_t n) {
        const unsigned char* p = buf_.data();
        double* v = vals_.data();
        switch (bitpix_) {
            case 8:
                for (std::size_t i = 0; i < n; ++i) v[i] = p[i];
                break;
            case 16:
                for (std::size_t i = 0; i < n; ++i)
                    v[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((p[2 * i] << 8) | p[2 * i + 1]));
                break;
            case 32:
                for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int32_t>(be32(p + 4 * i));
                break;
            case -32:
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint32_t u = be32(p + 4 * i);
                    float x;
                    std::memcpy(&x, &u, 4);
                    v[i] = x;
                }
                break;
            default:
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t u = (std::uint64_t{be32(p + 8 * i)} << 32) | be32(p + 8 * i + 4);
                    double x;
                    std::memcpy(&x, &u, 8);
                    v[i] = x;
                }
                break;
        }
    }
    static std::uint32_t be32(const unsigned char* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }

    FILE* in_;
    int bitpix_;
    std::size_t bytes_;
    std::vector<unsigned char> buf_;
    std::vector<double> vals_;
};

// Largest magnitude of the stored type: where the range scan starts.
double type_max(int bitpix) {
    switch (bitpix) {
        case 8: return 255.0;
        case 16: return 65535.0;
        case 32: return 4294967295.0;
        case -32: return FLT_MAX;
        default: return DBL_MAX;
    }
}

// Smallest and largest stored value a type naturally holds.
std::pair<double, double> natural_range(int bitpix) {
    switch (bitpix) {
        case 8: return {0.0, 255.0};
        case 16: return {-32768.0, 32767.0};
        case 32: return {-2147483648.0, 2147483647.0};
        default: return {0.0, 1.0};
    }
}

struct Options {
    int image = 0;
    bool has_min = false, has_max = false;
    double min = 0.0, max = 0.0;
    bool scanmax = false, noraw = false, printmax = false;
};

int run(int argc, char* argv[]) {
    Options o;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-image", 2)) {
            if (++a >= argc || !scan_int(argv[a], &o.image)) pm_usage(usage);
        } else if (pm_keymatch(argv[a], "-max", 3)) {
            if (++a >= argc || !scan_double(argv[a], &o.max)) pm_usage(usage);
            o.has_max = true;
        } else if (pm_keymatch(argv[a], "-min", 3)) {
            if (++a >= argc || !scan_double(argv[a], &o.min)) pm_usage(usage);
            o.has_min = true;
        } else if (pm_keymatch(argv[a], "-scanmax", 2)) {
            o.scanmax = true;
        } else if (pm_keymatch(argv[a], "-noraw", 2)) {
            o.noraw = true;
        } else if (pm_keymatch(argv[a], "-printmax", 2)) {
            o.printmax = true;
        } else {
            pm_usage(usage);
        }
    }
    const char* name = a < argc ? argv[a++] : nullptr;
    FILE* in = name ? pm_openr(name) : stdin;
    if (a < argc) pm_usage(usage);
    if (o.image < 0) pm_error("image plane number %d is negative", o.image);

    Fits h = read_header(in);
    if (!h.simple) pm_error("FITS file is not in simple format, can't read");
    if (!h.has_bitpix) pm_error("FITS header has no BITPIX card, can't read");
    if (h.bitpix != 8 && h.bitpix != 16 && h.bitpix != 32 && h.bitpix != -32 && h.bitpix != -64)
        pm_error("unusual bits per pixel (%d), can't read", h.bitpix);
    if (!h.has_naxis) pm_error("FITS header has no NAXIS card, can't read");
    if (h.naxis != 2 && h.naxis != 3) pm_message("Warning: FITS file has %d axes", h.naxis);
    if (!h.has_naxis1) pm_error("FITS header has no NAXIS1 card, can't read");
    if (!h.has_naxis2) pm_error("FITS header has no NAXIS2 card, can't read");
    if (h.naxis1 < 0 || h.naxis2 < 0) pm_error("invalid image size %d x %d", h.naxis1, h.naxis2);
    const int cols = h.naxis1;
    const int rows = h.naxis2;
    int planes = 1;
    int image = o.image;
    if (h.naxis == 2) {
        image = 1;
    } else {
        if (!h.has_naxis3) pm_error("FITS header has no NAXIS3 card, can't read");
        if (h.naxis3 < 1) pm_error("no image plane in this file (NAXIS3 = %d)", h.naxis3);
        planes = h.naxis3;
    }
    if (image > planes) pm_error("only %d plane%s in this file", planes, planes > 1 ? "s" : "");
    if (planes > 1 && planes != 3 && image == 0) pm_error("need to specify a plane using the -imagenum flag");
    if (planes == 1 && image == 0) image = 1;
    const bool color = planes == 3 && image == 0;
    if (o.has_min) {
        h.datamin = o.min;
        h.has_datamin = true;
    }
    if (o.has_max) {
        h.datamax = o.max;
        h.has_datamax = true;
    }

    const std::size_t plane_values =
        maplib::mul_size(static_cast<std::size_t>(cols), static_cast<std::size_t>(rows));
    if (o.scanmax || !h.has_datamin || !h.has_datamax) {
        if (in == stdin) {
            pm_message("warning: cannot scan max and read from stdin");
        } else {
            pm_message("Scanning file for scaling parameters");
            const double t = type_max(h.bitpix);
            double lo = t, hi = -t;
            DataReader scan(in, h.bitpix);
            // Every plane is read; empty planes hold nothing to read.
            for (int p = 1; plane_values > 0 && p <= planes; ++p) {
                if (color || p == image) {
                    scan.read(plane_values, [&](const double* v, std::size_t n) {
                        for (std::size_t i = 0; i < n; ++i) {
                            if (!std::isfinite(v[i])) continue;  // no part of a range
                            if (v[i] > hi) hi = v[i];
                            if (v[i] < lo) lo = v[i];
                        }
                    });
                } else {
                    scan.skip(plane_values);
                }
            }
            pm_close(in);
            if (h.bscale < 0) std::swap(lo, hi);
            in = pm_openr(name);
            const Fits again = read_header(in);
            h.bzero = again.bzero;
            h.bscale = again.bscale;
            h.datamin = o.has_min ? o.min : lo * h.bscale + h.bzero;
            h.datamax = o.has_max ? o.max : hi * h.bscale + h.bzero;
            h.has_datamin = h.has_datamax = true;
        }
    }

    int maxval = 65535;
    if (!h.has_datamin || !h.has_datamax) {
        auto [lo, hi] = natural_range(h.bitpix);
        lo = lo * h.bscale + h.bzero;
        hi = hi * h.bscale + h.bzero;
        if (h.bscale < 0) std::swap(lo, hi);
        if (!h.has_datamin) h.datamin = lo;
        if (!h.has_datamax) h.datamax = hi;
    }
    if (h.datamax < h.datamin) std::swap(h.datamin, h.datamax);
    const double range = h.datamax - h.datamin;
    // A range below 1 would truncate to maxval 0, which is no map.
    if (h.has_datamin && h.has_datamax && range < 65535.0) maxval = range >= 1.0 ? static_cast<int>(range) : 1;
    const double scale = h.datamax != h.datamin ? maxval / range : 1.0;

    if (o.printmax) {
        std::printf("%lf %lf\n", h.datamin, h.datamax);
        pm_close(in);
        pm_close(stdout);
        return 0;
    }

    // Stored value to sample; NaN gives 0, infinities the ends.
    auto sample = [&](double v) -> xelval {
        const double t = (v * h.bscale + h.bzero - h.datamin) * scale;
        if (!(t >= 0.0)) return 0;
        if (t >= maxval) return static_cast<xelval>(maxval);
        return static_cast<xelval>(t);
    };
    // 8- and 16-bit codes go through a table.
    std::vector<xelval> lut;
    if (h.bitpix == 8) {
        lut.resize(256);
        for (int v = 0; v < 256; ++v) lut[static_cast<std::size_t>(v)] = sample(v);
    } else if (h.bitpix == 16) {
        lut.resize(65536);
        for (int v = -32768; v < 32768; ++v) lut[static_cast<std::size_t>(v + 32768)] = sample(v);
    }

    DataReader data(in, h.bitpix);
    std::vector<xelval> plane[3];  // grows as the data arrive
    // A regular file holds at most its size in values: room for a plane is
    // taken at once only up to that.
    std::size_t room = 0;
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        room = std::min(plane_values, static_cast<std::size_t>(st.st_size) / static_cast<std::size_t>(std::abs(h.bitpix) / 8));
    auto read_plane = [&](std::vector<xelval>& dst) {
        dst.reserve(room);
        if (h.bitpix == 8 || h.bitpix == 16) {
            // Codes index the table straight from the bytes; a 16-bit code
            // with its top bit flipped is the two's complement value + 32768.
            data.read_bytes(plane_values, [&](const unsigned char* p, std::size_t n) {
                const std::size_t at = dst.size();
                dst.resize(at + n);
                xelval* d = dst.data() + at;
                if (h.bitpix == 8) {
                    for (std::size_t i = 0; i < n; ++i) d[i] = lut[p[i]];
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        d[i] = lut[((unsigned{p[2 * i]} << 8) | p[2 * i + 1]) ^ 0x8000u];
                }
            });
            return;
        }
        data.read(plane_values, [&](const double* v, std::size_t n) {
            const std::size_t at = dst.size();
            dst.resize(at + n);
            xelval* d = dst.data() + at;
            for (std::size_t i = 0; i < n; ++i) d[i] = sample(v[i]);
        });
    };
    const int format = color ? PPM_FORMAT : PGM_FORMAT;
    if (!color) {
        pm_message("writing PGM file");
        for (int p = 1; plane_values > 0 && p <= image; ++p) {
            if (p < image) {
                pm_message("skipping image plane %d of %d", p, planes);
                data.skip(plane_values);
            } else {
                if (planes > 1) pm_message("reading image plane %d of %d", p, planes);
                read_plane(plane[2]);
            }
        }
    } else {
        pm_message("writing PPM file");
        for (int p = 1; plane_values > 0 && p <= 3; ++p) {
            pm_message("reading image plane %d of %d", p, 3);
            read_plane(plane[p - 1]);
        }
    }

    pnm_writepnminit(stdout, cols, rows, static_cast<xelval>(maxval), format, o.noraw ? 1 : 0);
    if (plane_values > 0) {
        maplib::Row<xel> row(cols);
        const auto w = static_cast<std::size_t>(cols);
        for (int y = 0; y < rows; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x) {
                row[x] = color ? xel{plane[0][at + x], plane[1][at + x], plane[2][at + x]}
                               : xel{0, 0, plane[2][at + x]};
            }
            pnm_writepnmrow(stdout, row, cols, static_cast<xelval>(maxval), format, o.noraw ? 1 : 0);
        }
    }
    pm_close(in);
    pm_close(stdout);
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
