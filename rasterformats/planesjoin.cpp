// planesjoin: joins three YUV plane files (base.Y, base.U, base.V) into a color map.
// The planes have no header: Y is H' rows of W' bytes, U and V are H'/2 rows of
// W'/2 bytes, one chroma byte (difference + 128) per 2x2 block; W' and H' are
// the given size rounded down to even. Values are full range, or studio range
// (Y 16-235, chroma 128 +- 112) with -ccir601. The conversion is 16.16 fixed
// point; results clip to 0..255.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "maplib/ppm.h"

constexpr char usage[] = "<basename> <width> <height> [-ccir601]";

namespace {

// A leading signed decimal, 0 when the text does not start with one;
// out-of-range values clip to the int range.
int leading_int(const char* text) {
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

struct Plane {
    std::string name;
    FILE* file = nullptr;
    std::size_t row_bytes = 0;
    std::size_t rows = 0;
};

// A short plane ends the run rather than joining stale bytes. A regular file
// is measured before anything is written.
void check_size(const Plane& p) {
    struct stat st;
    if (fstat(fileno(p.file), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::size_t need = maplib::mul_size(p.row_bytes, p.rows);
    if (static_cast<std::uint64_t>(st.st_size) < need)
        pm_error("plane file %s is too short: %lld bytes, %zu needed", p.name.c_str(),
                 static_cast<long long>(st.st_size), need);
}

void read_row(const Plane& p, unsigned char* buf) {
    if (p.row_bytes && std::fread(buf, 1, p.row_bytes, p.file) != p.row_bytes)
        pm_error("plane file %s is too short: premature EOF", p.name.c_str());
}

// 16.16 fixed point to a sample.
pixval clip(std::int64_t v) {
    if (v > 16777215) return 255;
    if (v < 65536) return 0;
    return static_cast<pixval>(v >> 16);
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc != 4 && argc != 5) pm_usage(usage);
    bool studio = false;
    if (argc == 5) {
        if (argv[4][0] != '-' || argv[4][1] != 'c') pm_usage(usage);
        studio = true;
    }
    const int width = leading_int(argv[2]);
    const int height = leading_int(argv[3]);
    if (width <= 0 || height <= 0) pm_usage(usage);

    const std::string base = argv[1];
    Plane uplane{base + ".U"}, vplane{base + ".V"}, yplane{base + ".Y"};
    for (Plane* p : {&uplane, &vplane, &yplane}) {
        p->file = std::fopen(p->name.c_str(), "rb");
        if (!p->file) {
            std::perror("error opening input files");
            return 1;
        }
    }

    const int cols = width & ~1;
    const int rows = height & ~1;
    const auto ucols = static_cast<std::size_t>(cols);
    yplane.row_bytes = ucols;
    yplane.rows = static_cast<std::size_t>(rows);
    uplane.row_bytes = vplane.row_bytes = ucols / 2;
    uplane.rows = vplane.rows = static_cast<std::size_t>(rows / 2);
    for (const Plane* p : {&yplane, &uplane, &vplane}) check_size(*p);

    ppm_writeppminit(stdout, cols, rows, 255, 0);
    if (width % 2) std::fprintf(stderr, "%s: Warning: odd columns count, exceed ignored\n", argv[0]);
    if (height % 2) std::fprintf(stderr, "%s: Warning: odd rows count, exceed ignored\n", argv[0]);

    maplib::Row<pixel> upper(cols), lower(cols);
    maplib::Row<unsigned char> yupper(cols), ylower(cols), urow(cols / 2 + 1), vrow(cols / 2 + 1);
    for (int pair = 0; pair < rows / 2; ++pair) {
        read_row(yplane, yupper);
        read_row(yplane, ylower);
        read_row(uplane, urow);
        read_row(vplane, vrow);
        for (std::size_t j = 0; j < ucols / 2; ++j) {
            int u = urow[j] - 128;
            int v = vrow[j] - 128;
            if (studio) {
                u = u * 255 / 224;
                v = v * 255 / 224;
            }
            const std::int64_t r_part = std::int64_t{91880} * v;
            const std::int64_t g_part = -std::int64_t{22580} * u - std::int64_t{46799} * v;
            const std::int64_t b_part = std::int64_t{116128} * u;
            for (std::size_t k = 2 * j; k < 2 * j + 2; ++k) {
                for (int half = 0; half < 2; ++half) {
                    int y = half ? ylower[k] : yupper[k];
                    if (studio) y = (y - 16) * 255 / 219;
                    const std::int64_t luma = std::int64_t{y} * 65536;
                    (half ? lower : upper)[k] =
                        pixel{clip(luma + r_part), clip(luma + g_part), clip(luma + b_part)};
                }
            }
        }
        ppm_writeppmrow(stdout, upper, cols, 255, 0);
        ppm_writeppmrow(stdout, lower, cols, 255, 0);
    }
    pm_close(stdout);
    for (Plane* p : {&yplane, &uplane, &vplane}) std::fclose(p->file);
    return 0;
}
