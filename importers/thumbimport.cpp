// thumbimport: reads an XV thumbnail picture and writes a color map with maxval 255.
// The header is text lines: "P7 332", comments up to "#END_OF_COMMENTS", then
// "cols rows 255". One byte per pixel follows, 3-3-2 bits of red, green, blue.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[xvminipic]";

struct Table {
    pixval r[256], g[256], b[256];
    Table() {
        for (int i = 0; i < 256; ++i) {
            r[i] = static_cast<pixval>(((i >> 5) & 7) * 255 / 7);
            g[i] = static_cast<pixval>(((i >> 2) & 7) * 255 / 7);
            b[i] = static_cast<pixval>((i & 3) * 85);
        }
    }
};

// One line, or the next 255 characters of a longer one.
void read_line(FILE* in, char (&line)[256]) {
    if (!std::fgets(line, sizeof line, in)) {
        if (std::ferror(in)) pm_perror("read error");
        pm_error("unexpected EOF");
    }
}

// Reads like "%d %d %d": each number after optional white space, with an
// optional sign; values beyond int are held to its range. Returns the count.
int scan_three(const char* s, int (&v)[3]) {
    int n = 0;
    for (; n < 3; ++n) {
        while (std::isspace(static_cast<unsigned char>(*s))) ++s;
        const bool negative = *s == '-';
        if (*s == '-' || *s == '+') ++s;
        if (!std::isdigit(static_cast<unsigned char>(*s))) break;
        long long x = 0;
        for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) x = std::min(x * 10 + (*s - '0'), 1LL << 32);
        if (negative) x = -x;
        v[n] = static_cast<int>(std::clamp<long long>(x, INT_MIN, INT_MAX));
    }
    return n;
}

// Reads up to n bytes into buf, growing it only as data arrives, so the
// header's width cannot size it alone.
std::size_t read_up_to(FILE* in, std::vector<unsigned char>& buf, std::size_t n) {
    constexpr std::size_t chunk = std::size_t{1} << 16;
    std::size_t got = 0;
    while (got < n) {
        const std::size_t want = buf.size() >= n ? n - got : std::min(n - got, std::max(chunk, got));
        if (buf.size() < got + want) buf.resize(got + want);
        const std::size_t r = std::fread(buf.data() + got, 1, want, in);
        got += r;
        if (r < want) break;
    }
    return got;
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    if (argc > 2) pm_usage(usage);
    FILE* in = argc == 2 ? pm_openr(argv[1]) : stdin;

    const Table table;
    char line[256];
    read_line(in, line);
    if (std::strncmp(line, "P7 332", 6) != 0) pm_error("bad magic number - not a XV thumbnail picture");
    for (;;) {
        read_line(in, line);
        if (std::strncmp(line, "#END_OF_COMMENTS", 16) == 0) break;
        if (std::strncmp(line, "#BUILTIN", 8) == 0) pm_error("cannot convert builtin XV thumbnail pictures");
    }
    read_line(in, line);
    int dims[3];
    if (scan_three(line, dims) != 3) pm_error("error parsing dimension info");
    const int cols = dims[0], rows = dims[1], maxval = dims[2];
    if (maxval != 255) pm_error("bogus XV thumbnail maxval");
    if (cols < 0 || rows < 0) pm_error("invalid dimensions %d x %d", cols, rows);

    ppm_writeppminit(stdout, cols, rows, 255, 0);
    std::vector<unsigned char> raw;
    std::vector<pixel> row;
    const auto width = static_cast<std::size_t>(cols);
    // Rows of no pixels hold no bytes: nothing to read however many there are.
    for (int y = 0; cols > 0 && y < rows; ++y) {
        if (read_up_to(in, raw, width) != width) pm_error("unexpected EOF");
        // Sized after the first complete row: never more than the input holds.
        row.resize(width);
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned char c = raw[x];
            row[x] = {table.r[c], table.g[c], table.b[c]};
        }
        ppm_writeppmrow(stdout, row.data(), cols, 255, 0);
    }
    pm_close(in);
    return 0;
}
