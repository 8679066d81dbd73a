/*
 * Tests the inkjetout tool by decoding its printer byte stream and comparing the parts with
 * expected values. decode splits the output into setup commands, an 18-byte configuration block,
 * an optional palette and raster rows, unpacking rows with unpackbits while compression mode 2 is
 * in force. The tests cover the exact header of a trivial image, the choice of palette or direct
 * encoding by color count, a pixel-for-pixel round trip, when rows are compressed and when the
 * mode is switched, option parsing, and refusals. indexed_image and bytes build the inputs and the
 * expected raw byte strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "harness.h"

using namespace testing_tools;

namespace {

// The escape byte that begins every printer command.
const std::string esc = "\033";

// A decoded printer stream.
struct Stream {
    std::string setup;                   // everything before ESC*v18W
    std::string config;                  // the 18 configuration bytes
    std::vector<std::vector<int>> palette;  // r, g, b for each index
    // A switch appears only when the tool changes compression mode; an empty prefix keeps the
    // previous row's mode.
    std::vector<std::string> row_prefix; // between ESC*b and the count: "", "2m" or "0m"
    std::vector<std::string> sent;       // row bytes as sent
    // Each row is decoded with the mode in force when it arrives, so it follows the most recent
    // switch in any earlier row.
    std::vector<std::string> rows;       // row bytes after PackBits decoding
};

// Each control byte k is read as signed. 0 to 127 copy the next k + 1 bytes literally, and a
// negative k repeats the next byte 1 - k times, so FD 00 gives four zeros and F7 03 gives ten 3s.
// -128 is taken as a repeat of 129. Truncated input throws.
std::string unpackbits(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const int k = static_cast<signed char>(in[i++]);
        if (k >= 0) {
            if (i + static_cast<std::size_t>(k) + 1 > in.size()) throw std::runtime_error("literal past the end");
            out += in.substr(i, static_cast<std::size_t>(k) + 1);
            i += static_cast<std::size_t>(k) + 1;
        } else {
            if (i >= in.size()) throw std::runtime_error("repeat past the end");
            out += std::string(static_cast<std::size_t>(1 - k), in[i++]);
        }
    }
    return out;
}

Stream decode(const std::string& s) {
    Stream st;
    // ESC*v18W is 6 bytes long, and the 18 configuration bytes follow it directly.
    std::size_t p = s.find(esc + "*v18W");
    if (p == std::string::npos) throw std::runtime_error("no configuration");
    st.setup = s.substr(0, p);
    p += 6;
    st.config = s.substr(p, 18);
    p += 18;
    if (s.compare(p, 3, esc + "*v") == 0) {
        p += 3;
        std::vector<int> entry(3, 0);
        for (;;) {
            std::size_t q = p;
            while (std::isdigit(static_cast<unsigned char>(s[q]))) ++q;
            // std::stoi throws when a letter has no digits before it.
            const int v = std::stoi(s.substr(p, q - p));
            const char letter = s[q];
            p = q + 1;
            if (letter == 'a') entry[0] = v;
            else if (letter == 'b') entry[1] = v;
            else if (letter == 'c') entry[2] = v;
            else if (letter == 'i' || letter == 'I') {
                if (v != static_cast<int>(st.palette.size())) throw std::runtime_error("palette index out of order");
                st.palette.push_back(entry);
                entry.assign(3, 0);
                if (letter == 'I') break;
            } else {
                throw std::runtime_error("bad palette letter");
            }
        }
    }
    // Anything between the palette and the ESC*r start command is skipped. p lands just past its
    // closing 'A', as in ESC*r1A or ESC*r3A.
    const std::size_t start = s.find(esc + "*r", p);
    if (start == std::string::npos) throw std::runtime_error("no start of raster");
    p = s.find('A', start) + 1;
    bool compressed = false;
    // Each row is ESC*b, an optional 2m or 0m switch, a decimal byte count, 'W', then that many
    // bytes.
    while (s.compare(p, 3, esc + "*b") == 0) {
        p += 3;
        std::string prefix;
        if (s.compare(p, 2, "2m") == 0 || s.compare(p, 2, "0m") == 0) {
            prefix = s.substr(p, 2);
            compressed = prefix == "2m";
            p += 2;
        }
        std::size_t q = p;
        while (std::isdigit(static_cast<unsigned char>(s[q]))) ++q;
        if (s[q] != 'W') throw std::runtime_error("row count without W");
        const auto n = static_cast<std::size_t>(std::stoi(s.substr(p, q - p)));
        const std::string bytes = s.substr(q + 1, n);
        p = q + 1 + n;
        st.row_prefix.push_back(prefix);
        st.sent.push_back(bytes);
        st.rows.push_back(compressed ? unpackbits(bytes) : bytes);
    }
    // The last row must be followed by exactly ESC*rC, so any trailing bytes fail.
    if (s.substr(p) != esc + "*rC") throw std::runtime_error("stream does not end with ESC*rC");
    return st;
}

// A color map whose first row brings in `ncolors` colors in order, gray
// levels 1, 2, ...: the palette index of color i is i.
std::string indexed_image(int cols, const std::vector<std::vector<int>>& index_rows, int ncolors) {
    std::vector<int> samples;
    for (int x = 0; x < cols; ++x) {
        // Columns past ncolors repeat the last color. Index i is gray i + 1, so the later rows
        // reuse the palette order fixed by this first row, and the image has one more row than
        // index_rows.
        const int i = x < ncolors ? x : ncolors - 1;
        samples.insert(samples.end(), {i + 1, i + 1, i + 1});
    }
    for (const auto& row : index_rows)
        for (int i : row) samples.insert(samples.end(), {i + 1, i + 1, i + 1});
    return ppm(cols, static_cast<int>(index_rows.size()) + 1, 255, samples);
}

// Values above 127 wrap into char, giving the raw byte with that value.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

// One color takes palette mode with 1 index bit. Its single row is all index 0, so once trailing
// zero bytes are dropped it is sent with a count of 0. The progress text goes to standard error.
TEST(Inkjetout, OneColorPalette) {
    Result r = run_tool("inkjetout", {}, ppm(3, 1, 255, {10, 0, 30, 10, 0, 30, 10, 0, 30}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "(Computing colormap...  Done.  1 colors found.)\n");
    EXPECT_EQ(r.out, esc + "*r3s1T" + esc + "*t180r0J" + esc + "*v18W" +
                         bytes({0, 1, 1, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0}) + esc + "*v10a30c0I" +
                         esc + "*r1A" + esc + "*b0W" + esc + "*rC");
    r = run_tool("inkjetout", {}, ppm(1, 1, 255, {0, 0, 0}));
    ASSERT_EQ(r.status, 0);
    // A black entry leaves out a, b and c, so the palette is just ESC*v0I.
    EXPECT_NE(r.out.find(esc + "*v0I" + esc + "*r1A"), std::string::npos);
}

// The configuration bytes checked are 1 mode, 2 index bits, 3 to 5 red, green and blue bits, and 7
// the low byte of maxval. In this table the index bits are the smallest of 1, 2, 4 and 8 whose
// range exceeds the color count, so 3 colors fit 2 bits but 4 need 4. From 256 colors on, direct
// mode 3 is used with no palette.
TEST(Inkjetout, EncodingByColorCount) {
    struct Case {
        int ncolors, maxval;
        int mode, index_bits, red, green, blue;
    };
    const Case cases[] = {
        {1, 255, 1, 1, 0, 0, 0},  {2, 255, 1, 2, 0, 0, 0},   {3, 255, 1, 2, 0, 0, 0},  {4, 255, 1, 4, 0, 0, 0},
        {15, 255, 1, 4, 0, 0, 0}, {16, 255, 1, 8, 0, 0, 0},  {255, 255, 1, 8, 0, 0, 0}, {256, 255, 3, 0, 8, 8, 8},
        {300, 15, 3, 0, 8, 4, 4}, {1024, 255, 3, 0, 8, 8, 8},
    };
    for (const Case& c : cases) {
        std::vector<int> samples;
        const int m = c.maxval + 1;
        // Color i is i written in base maxval + 1. With maxval 15, color 300 is (12, 2, 1), so
        // colors stay distinct while ncolors is at most (maxval + 1) cubed.
        for (int i = 0; i < c.ncolors; ++i) samples.insert(samples.end(), {i % m, i / m % m, i / m / m});
        const Result r = run_tool("inkjetout", {}, ppm(c.ncolors, 1, c.maxval, samples));
        ASSERT_EQ(r.status, 0) << c.ncolors << r.err;
        const Stream st = decode(r.out);
        EXPECT_EQ(st.config[1], c.mode) << c.ncolors;
        EXPECT_EQ(st.config[2], c.index_bits) << c.ncolors;
        EXPECT_EQ(st.config[3], c.red) << c.ncolors;
        EXPECT_EQ(st.config[4], c.green) << c.ncolors;
        EXPECT_EQ(st.config[5], c.blue) << c.ncolors;
        EXPECT_EQ(static_cast<unsigned char>(st.config[7]), c.maxval & 255) << c.ncolors;
        EXPECT_EQ(st.palette.size(), c.mode == 1 ? static_cast<std::size_t>(c.ncolors) : 0u) << c.ncolors;
    }
    // 1025 distinct colors are refused. The error follows the unfinished progress text on the same
    // line of standard error.
    std::vector<int> many;
    for (int i = 0; i < 1025; ++i) many.insert(many.end(), {i % 256, i / 256, 0});
    const Result r = run_tool("inkjetout", {}, ppm(1025, 1, 255, many));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "(Computing colormap...inkjetout: too many colours; reduce with palettize\n");
}

// Every pixel comes back from the stream: palette and direct modes.
TEST(Inkjetout, StreamDecodesToTheInput) {
    // Colors 2, 5 and 40 give palette mode, and 600 gives direct mode.
    for (int ncolors : {2, 5, 40, 600}) {
        const int cols = 37, rows = 9;
        std::vector<int> samples;
        std::vector<std::vector<int>> colors;  // first-appearance order
        std::map<std::vector<int>, int> index;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // runs and noise, so that rows compress and some do not
                const int k = (y % 3 == 0) ? (x / 9) % ncolors : (x * 7 + y * 13 + x * x) % ncolors;
                const std::vector<int> c = {k % 16 * 16, (k / 16) % 16 * 16, k / 256 * 100};
                samples.insert(samples.end(), c.begin(), c.end());
                // colors records first-appearance order, which the palette must follow; not every
                // k has to occur.
                if (!index.count(c)) {
                    index[c] = static_cast<int>(colors.size());
                    colors.push_back(c);
                }
            }
        for (const std::vector<std::string>& opts : {std::vector<std::string>{}, std::vector<std::string>{"-nopack"}}) {
            const Result r = run_tool("inkjetout", opts, ppm(cols, rows, 255, samples));
            ASSERT_EQ(r.status, 0) << r.err;
            const Stream st = decode(r.out);
            ASSERT_EQ(st.rows.size(), static_cast<std::size_t>(rows));
            const bool palette = st.config[1] == 1;
            if (palette) {
                ASSERT_EQ(st.palette, colors);
            }
            const int ib = st.config[2];
            for (int y = 0; y < rows; ++y) {
                std::string row = st.rows[static_cast<std::size_t>(y)];
                // trailing zero bytes were dropped
                const std::size_t rowbytes = palette ? (static_cast<std::size_t>(cols * ib) + 7) / 8 : 3u * cols;
                ASSERT_LE(row.size(), rowbytes);
                if (!row.empty()) {
                    EXPECT_NE(row.back(), '\0');
                }
                row.resize(rowbytes, '\0');
                for (int x = 0; x < cols; ++x) {
                    const std::size_t s = static_cast<std::size_t>((y * cols + x) * 3);
                    const std::vector<int> c(samples.begin() + static_cast<long>(s), samples.begin() + static_cast<long>(s) + 3);
                    if (palette) {
                        const std::size_t bit = static_cast<std::size_t>(x * ib);
                        const int byte = static_cast<unsigned char>(row[bit / 8]);
                        // Indices are packed from the top of each byte. With ib 4 and x 3, bit is
                        // 12, so the index sits in byte 1 with a shift of 8 - 4 - 4 = 0, in the
                        // low nibble. Widths of 1, 2, 4 and 8 never straddle a byte.
                        const int v = (byte >> (8 - ib - static_cast<int>(bit % 8))) & ((1 << ib) - 1);
                        ASSERT_EQ(v, index[c]) << ncolors << " " << x << "," << y;
                    } else {
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(static_cast<unsigned char>(row[static_cast<std::size_t>(x * 3 + k)]), c[static_cast<std::size_t>(k)]);
                    }
                }
            }
            // With -nopack no compression switch appears on any row.
            if (!opts.empty()) {
                for (const std::string& p : st.row_prefix) EXPECT_EQ(p, "");
            }
        }
    }
}

TEST(Inkjetout, PackBitsAndCompressionState) {
    // 8-bit indices: the first row brings in 16 colors, index i at column i.
    const auto run_rows = [](const std::vector<std::vector<int>>& rows) {
        const Result r = run_tool("inkjetout", {}, indexed_image(16, rows, 16));
        EXPECT_EQ(r.status, 0) << r.err;
        return decode(r.out);
    };
    {
        const Stream st = run_rows({{0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
        // packed 00 00 00 00 05 06 (zeros dropped) compresses to 5 bytes
        EXPECT_EQ(st.row_prefix[1], "2m");
        EXPECT_EQ(st.sent[1], bytes({0xFD, 0x00, 0x01, 0x05, 0x06}));
    }
    {
        // A row is packed only when packing makes it strictly shorter. A switch is sent only when
        // the mode differs from the previous row's, which is why row 2 needs 0m and row 4 needs
        // none.
        const Stream st = run_rows({{0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {9, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {1, 1, 1, 2, 3, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
        // 09 08 08 08 -> 00 09 FE 08, not shorter: sent as is, state back to 0
        EXPECT_EQ(st.row_prefix[2], "0m");
        EXPECT_EQ(st.sent[2], bytes({9, 8, 8, 8}));
        // all zeros: empty, no state change
        EXPECT_EQ(st.row_prefix[3], "");
        EXPECT_EQ(st.sent[3], "");
        // 01 01 01 02 03 04 04 -> FE 01 03 02 03 04 04: 7 bytes, sent as is
        EXPECT_EQ(st.row_prefix[4], "");
        EXPECT_EQ(st.sent[4], bytes({1, 1, 1, 2, 3, 4, 4}));
    }
    {
        // 128 bytes that all differ from their neighbours, then a run:
        // a 128-byte literal and a separate repeat.
        std::vector<int> first;
        for (int i = 0; i < 16; ++i) first.push_back(i);
        std::vector<int> row;
        // Alternating 1 and 2 means no two neighbours are equal for 128 bytes. Control byte 127
        // then copies all 128, and F7 03 repeats 3 ten times: 131 bytes instead of 138.
        for (int i = 0; i < 128; ++i) row.push_back(1 + i % 2);
        for (int i = 0; i < 10; ++i) row.push_back(3);
        std::vector<int> samples;
        for (int i : first) samples.insert(samples.end(), {i + 1, i + 1, i + 1});
        // The rest of the first row is index 0 (gray 1), so the 16-color palette stays unchanged.
        for (std::size_t i = first.size(); i < row.size(); ++i) samples.insert(samples.end(), {1, 1, 1});
        for (int i : row) samples.insert(samples.end(), {i + 1, i + 1, i + 1});
        const Result r = run_tool("inkjetout", {}, ppm(138, 2, 255, samples));
        ASSERT_EQ(r.status, 0);
        const Stream st = decode(r.out);
        std::string want = bytes({127});
        for (int i = 0; i < 128; ++i) want += static_cast<char>(1 + i % 2);
        want += bytes({0xF7, 3});
        EXPECT_EQ(st.sent[1], want);
        EXPECT_EQ(st.row_prefix[1], "2m");
    }
}

TEST(Inkjetout, OptionsAndHeader) {
    // A 100x2 all-black image. Every setup starts ESC*r100s2T, matching the columns and rows, as
    // ESC*r3s1T does for the 3x1 image above.
    const std::string img = ppm(100, 2, 255, std::vector<int>(600, 0));
    struct Case {
        std::vector<std::string> args;
        std::string setup;  // everything before ESC*v18W
    };
    // Options may be abbreviated, as -xs, -xsc, -xsh, -d, -di, -dit and -c show. A shift adds an
    // ESC&a command before ESC*t, and -presentation adds ESC*o1Q.
    const Case cases[] = {
        {{}, esc + "*r100s2T" + esc + "*t180r0J"},
        {{"-xsize", "2in"}, esc + "*r100s2T" + esc + "*t1440h0J"},
        {{"-width", "10pt"}, esc + "*r100s2T" + esc + "*t100h0J"},
        {{"-x", "100"}, esc + "*r100s2T" + esc + "*t400h0J"},
        {{"-xs", "1cm", "-ysize", "3dp"}, esc + "*r100s2T" + esc + "*t283h3v0J"},
        {{"-xsc", "2"}, esc + "*r100s2T" + esc + "*t800h0J"},
        {{"-yscale", "1.5"}, esc + "*r100s2T" + esc + "*t12v0J"},
        {{"-xsh", "5", "-yshift", "0"}, esc + "*r100s2T" + esc + "&a+20h+0V" + esc + "*t180r0J"},
        {{"-presentation", "-gamma", "2.2", "-d"}, esc + "*r100s2T" + esc + "*o1Q" + esc + "*t180r2.200i1k0J"},
        {{"-", "1"}, esc + "*r100s2T" + esc + "*t180r1.000i0J"},
        {{"-di"}, esc + "*r100s2T" + esc + "*t180r4J"},
        {{"-dit"}, esc + "*r100s2T" + esc + "*t180r3J"},
        {{"-c"}, esc + "*r100s2T" + esc + "*t180r7J"},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("inkjetout", c.args, img);
        ASSERT_EQ(r.status, 0) << c.args[0] << r.err;
        EXPECT_EQ(decode(r.out).setup, c.setup) << c.args[0];
        // A setup without 180r counts as sized, and then the raster start must read ESC*r3A
        // instead of ESC*r1A.
        const bool sized = c.setup.find("180r") == std::string::npos;
        EXPECT_NE(r.out.find(esc + (sized ? "*r3A" : "*r1A")), std::string::npos) << c.args[0];
    }
}

// Each refusal exits with status 1, writes nothing to standard output and prints the exact
// message. A fractional or negative measure is named by what is left of it, as with .5in and -10.
TEST(Inkjetout, Refusals) {
    const std::string usage_start = "usage: inkjetout [-nopack] [-gamma <n>] [-presentation] [-dark]\n";
    const std::string one = ppm(1, 1, 255, {0, 0, 0});
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in, err;
    };
    const Case cases[] = {
        {"2.5in", {"-xsize", "2.5in"}, one, "inkjetout: illegal unit of measure .5in\n"},
        {"negative shift", {"-xshift", "-10"}, one, "inkjetout: illegal unit of measure -10\n"},
        {"unknown unit", {"-ysize", "3mm"}, one, "inkjetout: illegal unit of measure mm\n"},
        {"two algorithms", {"-dither", "-cluster"}, one, "inkjetout: only one of -diffuse, -dither and -cluster may be used\n"},
        {"xsize and xscale", {"-xsize", "1", "-xscale", "1"}, one, "inkjetout: only one of -xsize and -xscale may be used\n"},
        {"ysize and yscale", {"-height", "1", "-yscale", "1"}, one, "inkjetout: only one of -ysize and -yscale may be used\n"},
        {"2049 columns", {}, ppm(2049, 1, 255, std::vector<int>(2049 * 3, 0)), "inkjetout: image too large; reduce with resample\n"},
        {"32768 rows", {}, pgm(1, 32768, 255, std::vector<int>(32768, 0)), "inkjetout: image too large; reduce with resample\n"},
        {"maxval 256", {}, ppm(1, 1, 256, {0, 0, 0}), "inkjetout: colour range too large; reduce with depthcut\n"},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("inkjetout", c.args, c.in);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // A malformed argument list prints usage text; rfind at position 0 checks only that err begins
    // with usage_start.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-bogus"}, {"-gamma"}, {"a", "b"}, {"-xsize"}}) {
        const Result r = run_tool("inkjetout", args, one);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(usage_start, 0), 0u) << r.err;
    }
    // the limits themselves are accepted
    EXPECT_EQ(run_tool("inkjetout", {}, ppm(2048, 1, 255, std::vector<int>(2048 * 3, 0))).status, 0);
    EXPECT_EQ(run_tool("inkjetout", {}, pgm(1, 32767, 255, std::vector<int>(32767, 0))).status, 0);
}

}  // namespace
