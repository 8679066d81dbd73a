// Makes large deterministic test maps for the benchmarks: smooth gradients
// with a little noise, so that they look like photographs to the tools.
// usage: mkimage ppm|pgm|pbm width height maxval > out
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mkimage ppm|pgm|pbm width height maxval\n");
        return 1;
    }
    const char* kind = argv[1];
    const long w = std::atol(argv[2]), h = std::atol(argv[3]);
    const unsigned maxval = static_cast<unsigned>(std::atol(argv[4]));
    const int planes = std::strcmp(kind, "ppm") == 0 ? 3 : 1;
    const bool bits = std::strcmp(kind, "pbm") == 0;
    const int width = maxval > 255 ? 2 : 1;
    if (bits)
        std::printf("P4\n%ld %ld\n", w, h);
    else
        std::printf("P%d\n%ld %ld\n%u\n", planes == 3 ? 6 : 5, w, h, maxval);
    std::uint32_t seed = 12345;
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * planes * width + 8);
    for (long y = 0; y < h; ++y) {
        std::size_t n = 0;
        if (bits) {
            // Bits are ORed into the row below, so each row must start all zero.
            std::memset(row.data(), 0, row.size());
            for (long x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // blobs: black where a coarse pattern says so, with some noise
                const bool black = ((x / 37 + y / 23) % 3 == 0) != ((seed >> 28) == 0);
                // Eight pixels go in a byte, the first in the high bit.
                if (black) row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            n = static_cast<std::size_t>((w + 7) / 8);
        } else {
            for (long x = 0; x < w; ++x) {
                for (int p = 0; p < planes; ++p) {
                    seed = seed * 1664525u + 1013904223u;
                    // Plane 0 ramps across, plane 1 down, plane 2 along diagonals repeating every
                    // 512 pixels.
                    const double base = (p == 0 ? x * 1.0 / w : p == 1 ? y * 1.0 / h : ((x + y) % 512) / 511.0);
                    // The gradient gives 90% and one noise byte gives up to 10%: base 0.5 with
                    // noise 255 gives 0.55, which is 140 at maxval 255.
                    double v = base * 0.9 + ((seed >> 16) & 0xff) / 255.0 * 0.1;
                    unsigned s = static_cast<unsigned>(v * maxval);
                    if (s > maxval) s = maxval;
                    // Two-byte samples go high byte first.
                    if (width == 2) row[n++] = static_cast<unsigned char>(s >> 8);
                    row[n++] = static_cast<unsigned char>(s);
                }
            }
        }
        std::fwrite(row.data(), 1, n, stdout);
    }
    return 0;
}
