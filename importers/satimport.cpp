// satimport: extracts one band of a SPOT satellite image file as a raw gray map.
// The file is a sequence of records, all big-endian:
//
//   record header (12): sequence number (4), four type bytes, record length (4)
//   image header record, type 3F C0: a long, 36 bytes skipped, 16 bytes whose
//     first is 'X' and tenth 'S' in a multispectral scene
//   image line record, type ED ED: line number (4), a short, band (2), three longs,
//     record length - 120 bytes of pixel data, then at 24 bytes past the pixel
//     data the line length in pixels (4)
//
// Other records are skipped whole. The gray map header goes out with the first
// line record; each line record in the chosen line range and band is one row.
// The rows written always number the height declared: surplus lines are left
// out, and a file that ends early is made up with zero rows.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "maplib/pgm.h"

namespace {

constexpr char usage_text[] =
    "Usage: satimport [-1|2|3] [Firstcol Firstline Lastcol Lastline] input_file\n";

constexpr long record_header_len = 12;
constexpr long line_header_len = 20;
constexpr long header_record_len = 56;  // read from an image header record
constexpr long line_ender_len = 28;  // the 24 bytes skipped and the line length
constexpr long line_overhead = 120;  // bytes of a line record besides its pixel data

// The leading signed decimal integer of text (0 when there is none), held to
// a range whose negation is still an int.
int leading_int(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -INT_MAX, INT_MAX));
}

struct Window {
    int band = 1;
    int firstcol = 0;
    int firstline = 0;
    int lastcol = 0;  // 0: the line length
    int lastline = 3000;
};

struct Extractor {
    Extractor(FILE* f, const Window& window) : in(f), w(window) {}

    FILE* in;
    Window w;
    bool multispectral = false;
    bool header_written = false;
    bool done = false;  // a line past the window was read
    int width = 0;
    int height = 0;
    int rows_written = 0;
    std::vector<unsigned char> data;  // pixel data of the current line
    std::vector<unsigned char> out;  // one output row

    // Reads n bytes of pixel data, growing the buffer only as they arrive.
    std::size_t read_data(std::size_t n) {
        constexpr std::size_t chunk = std::size_t{1} << 16;
        std::size_t got = 0;
        while (got < n) {
            const std::size_t want = data.size() >= n ? n - got : std::min(n - got, std::max(chunk, got));
            if (data.size() < got + want) data.resize(got + want);
            const std::size_t r = std::fread(data.data() + got, 1, want, in);
            got += r;
            if (r < want) break;
        }
        return got;
    }

    // The window must lie inside the first line's pixel data: that bounds the
    // row width by bytes actually read, not by a length field.
    void write_header(int line_length, std::size_t have) {
        if (w.lastcol == 0 || w.lastcol > line_length) w.lastcol = line_length;
        const long cols = static_cast<long>(w.lastcol) - w.firstcol;
        const long lines = static_cast<long>(w.lastline) - w.firstline;
        if (cols <= 0 || cols > INT_MAX)
            pm_error("window has no columns: Firstcol %d, Lastcol %d (line length %d)", w.firstcol,
                     w.lastcol, line_length);
        if (lines < 0 || lines > INT_MAX)
            pm_error("window has no lines: Firstline %d, Lastline %d", w.firstline, w.lastline);
        if (w.firstcol < 0 || static_cast<unsigned long>(w.lastcol) > have)
            pm_error("window columns %d to %d lie outside the %zu bytes of line data", w.firstcol,
                     w.lastcol - 1, have);
        width = static_cast<int>(cols);
        height = static_cast<int>(lines);
        std::printf("P5\n%d %d\n255\n", width, height);
        header_written = true;
        if (multispectral) std::fputs("Color image, ", stderr);
        std::fprintf(stderr, "%d pixels wide\n", line_length);
    }

    // A later line with less pixel data than the first gets zeros past its end.
    void write_row(std::size_t have) {
        out.assign(static_cast<std::size_t>(width), 0);
        const long first = w.firstcol;
        const long from = std::max(first, 0L);
        const long to = std::min(first + width, static_cast<long>(have));
        if (from < to)
            std::copy(data.begin() + from, data.begin() + to, out.begin() + (from - first));
        std::fwrite(out.data(), 1, out.size(), stdout);
        ++rows_written;
    }

    // Writes zero rows up to the height in the header; the run ends after
    // it. A file without line records writes nothing and is no error.
    void finish() {
        if (header_written && rows_written < height) {
            pm_message("warning: %d of %d lines found, the rest written as zero rows", rows_written,
                       height);
            out.assign(static_cast<std::size_t>(width), 0);
            while (rows_written < height) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                ++rows_written;
            }
        }
        pm_close(stdout);
    }

    // An image line record after its 12-byte header; returns the bytes of
    // the record still to skip.
    long line_record(long record_length) {
        std::int32_t line_number, unused32;
        std::int16_t band, unused16;
        if (pm_readbiglong(in, &line_number) == -1 || pm_readbigshort(in, &unused16) == -1 ||
            pm_readbigshort(in, &band) == -1 || pm_readbiglong(in, &unused32) == -1 ||
            pm_readbiglong(in, &unused32) == -1 || pm_readbiglong(in, &unused32) == -1)
            pm_error("EOF / read error reading line header");
        const std::size_t have = read_data(static_cast<std::size_t>(record_length - line_overhead));
        long consumed = line_header_len + static_cast<long>(have);
        if (!header_written) {
            if (std::fseek(in, 24, SEEK_CUR) != 0) pm_error("seek error");
            std::int32_t line_length;
            if (pm_readbiglong(in, &line_length) == -1) pm_error("EOF / read error reading line ender");
            write_header(line_length, have);
            consumed += line_ender_len;
        }
        if (line_number >= w.firstline && line_number <= w.lastline && band == w.band &&
            rows_written < height)
            write_row(have);
        if (line_number > w.lastline) done = true;
        return record_length - record_header_len - consumed;
    }

    // The image header record after its 12-byte header.
    long header_record(long record_length) {
        std::int32_t unused;
        if (pm_readbiglong(in, &unused) == -1) pm_error("EOF / read error reading header");
        if (std::fseek(in, 36, SEEK_CUR) != 0) pm_error("seek error");
        unsigned char id[16];
        if (std::fread(id, 1, sizeof id, in) != sizeof id) pm_error("EOF / read error reading header");
        multispectral = id[0] == 'X' && id[9] == 'S';
        return record_length - record_header_len - header_record_len;
    }

    // Returns once the file ends or a line past the window has been read.
    void run() {
        for (;;) {
            std::int32_t sequence;
            if (pm_readbiglong(in, &sequence) == -1) return finish();
            int type[4];
            for (int& t : type) t = std::getc(in);
            std::int32_t length;
            if (pm_readbiglong(in, &length) == -1) pm_error("EOF / read error reading a record");
            // A length shorter than what is read would seek backwards, and
            // could return to the same record for ever.
            long remaining;
            if (type[0] == 0xED && type[1] == 0xED) {
                if (length < line_overhead) pm_error("bad image line record length %d", length);
                remaining = line_record(length);
                if (done) return finish();
            } else if (type[0] == 0x3F && type[1] == 0xC0) {
                if (length < record_header_len + header_record_len)
                    pm_error("bad image header record length %d", length);
                remaining = header_record(length);
            } else {
                if (length < record_header_len) pm_error("bad record length %d", length);
                remaining = length - record_header_len;
            }
            std::fseek(in, remaining, SEEK_CUR);
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    pgm_init(&argc, argv);
    Window w;
    switch (argc) {
        case 2:
            break;
        case 3:
            w.band = -leading_int(argv[1]);
            break;
        case 6:
        case 7: {
            int a = 1;
            if (argc == 7) w.band = -leading_int(argv[a++]);
            w.firstcol = leading_int(argv[a++]);
            w.firstline = leading_int(argv[a++]);
            w.lastcol = leading_int(argv[a++]);
            w.lastline = leading_int(argv[a++]);
            break;
        }
        default:
            std::fputs(usage_text, stderr);
            return 1;
    }
    FILE* in = std::fopen(argv[argc - 1], "rb");
    if (!in) {
        std::perror("fopen");
        return 1;
    }
    Extractor x(in, w);
    x.run();
    std::fclose(in);
    return 0;
}
