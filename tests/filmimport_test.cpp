/*
 * Feeds filmimport SIR files built field by field and checks the PGM or PPM it writes, its
 * messages and its exit status. The table covers good type 17 and type 11 files, wrong magic,
 * types and sizes, and data cut short. Further tests cover named files, every length of a cut file
 * and randomly corrupted files; for the corrupted ones the only demand is a clean end with status
 * 0 or 1. A short gray file keeps the header and its full rows, while a short color file keeps
 * only the header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // A clean failure from the tool contains neither text in its message.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// Little-endian word at byte 2 * word, the order of every SIR header word.
void put_word(std::string& s, std::size_t word, int value) {
    s[2 * word] = static_cast<char>(value & 0xff);
    s[2 * word + 1] = static_cast<char>((value >> 8) & 0xff);
}

// A SIR file from its named fields: 1536 little-endian words, then data.
std::string sir(int type, int cols, int rows, const std::string& data, int magic = 0x3A4F) {
    // The header filmexport writes, with the magic left open so a swapped byte order can be tried.
    std::string s(3072, '\0');
    const int first[] = {magic, 0, type, cols, rows, 0, 1, 6, 0, 0};
    for (std::size_t i = 0; i < 10; ++i) put_word(s, i, first[i]);
    const int second[] = {5412, 0, 5, 256, 256};
    for (std::size_t i = 0; i < 5; ++i) put_word(s, 256 + i, second[i]);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 0; k < 3; ++k) put_word(s, 512 + 4 * i + k, static_cast<int>(i * 256));
    return s + data;
}

std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

const std::string usage = "usage: filmimport [sirfile]\n";
// Printed for any read past the end of input, in the header and in the data alike.
const std::string short_file = "filmimport: Error reading SIR file\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Filmimport, Cases) {
    const std::string gray8 = bytes({0, 1, 2, 3, 250, 251, 254, 255});
    std::vector<int> color_data;
    for (int i = 0; i < 24; ++i) color_data.push_back(10 * i);
    const std::string color24 = bytes(color_data);
    // Bytes 0-7 red, 8-15 green, 16-23 blue.
    std::vector<int> rgb;
    // The planes follow one another, so pixel p takes byte p of each: pixel 0 is (0, 80, 160).
    for (int p = 0; p < 8; ++p)
        for (int plane = 0; plane < 3; ++plane) rgb.push_back(color_data[static_cast<std::size_t>(plane * 8 + p)]);

    // Gray data cut one byte short still yields the header and the one full row. Color data cut
    // short yields only the header, because rows wait for all three planes. A header declaring
    // 32767 x 32767 with three data bytes ends as a short read, not a crash.
    const Case cases[] = {
        {"type 17 reads 8 bytes into a 4x2 gray map", {}, sir(17, 4, 2, gray8),
         pgm(4, 2, 255, {0, 1, 2, 3, 250, 251, 254, 255}), "filmimport: Writing a PGM file\n", 0},
        {"bytes after the picture are ignored", {}, sir(17, 4, 2, gray8 + "junk"),
         pgm(4, 2, 255, {0, 1, 2, 3, 250, 251, 254, 255}), "filmimport: Writing a PGM file\n", 0},
        {"type 11 reads three planes", {}, sir(11, 4, 2, color24), ppm(4, 2, 255, rgb),
         "filmimport: Writing a PPM file\n", 0},
        {"empty picture", {}, sir(11, 0, 0, ""), ppm(0, 0, 255, {}), "filmimport: Writing a PPM file\n", 0},
        {"lone dash is standard input", {"-"}, sir(17, 1, 1, "\x7f"), pgm(1, 1, 255, {127}),
         "filmimport: Writing a PGM file\n", 0},
        {"magic in the other byte order", {}, sir(17, 4, 2, gray8, 0x4F3A), "",
         "filmimport: Input file is not a Solitaire file\n", 1},
        {"unknown type", {}, sir(12, 4, 2, gray8), "", "filmimport: Input is not MGI TYPE 11 or MGI TYPE 17\n", 1},
        {"negative columns", {}, sir(17, -4, 2, gray8), "",
         "filmimport: invalid image size in SIR header: -4 columns, 2 rows\n", 1},
        {"negative rows", {}, sir(11, 4, -1, gray8), "",
         "filmimport: invalid image size in SIR header: 4 columns, -1 rows\n", 1},
        {"empty input", {}, "", "", short_file, 1},
        {"header cut short", {}, sir(17, 4, 2, gray8).substr(0, 3000), "", short_file, 1},
        {"gray data cut short leaves the header", {}, sir(17, 4, 2, gray8.substr(0, 7)), "P5\n4 2\n255\n" + bytes({0, 1, 2, 3}),
         "filmimport: Writing a PGM file\n" + short_file, 1},
        {"color data cut short leaves the header", {}, sir(11, 4, 2, color24.substr(0, 23)), "P6\n4 2\n255\n",
         short_file, 1},
        {"huge declared size with no data", {}, sir(11, 32767, 32767, "abc"), "P6\n32767 32767\n255\n", short_file, 1},
        {"two arguments", {"a", "b"}, "", "", usage, 1},
        {"a single -x is a file name", {"-x"}, "", "", "filmimport: -x: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        const Result r = run_tool("filmimport", c.args, c.in);
        // Each case must end by exit, never by a signal.
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Filmimport, NamedFiles) {
    TempDir dir;
    // The SIR file is the single operand.
    const std::string good = dir.write("good.sir", sir(17, 2, 1, bytes({9, 200})));
    Result r = run_tool("filmimport", {good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pgm(2, 1, 255, {9, 200}));

    // A regular file is measured before the planes are loaded.
    const std::string cut = dir.write("cut.sir", sir(11, 32767, 32767, std::string(100, 'x')));
    // 3 x 32767 x 32767 bytes declared against 100 present: the run must end with the short-read
    // message and no signal.
    r = run_tool("filmimport", {cut});
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, short_file);
}

TEST(Filmimport, EveryPrefixEndsCleanly) {
    std::string data;
    for (int i = 0; i < 24; ++i) data += static_cast<char>(i * 7);
    // Every prefix through the words that are read and through the data; the
    // 1531 skipped words in between are read alike, so there every 7th prefix
    // (both parities) stands for the rest and keeps the sanitizer run short.
    const std::string color = sir(11, 4, 2, data);
    const std::string gray = sir(17, 4, 2, data.substr(0, 8));
    std::vector<std::pair<const std::string*, std::size_t>> prefixes;
    for (const std::string* file : {&color, &gray})
        for (std::size_t n = 0; n <= file->size(); ++n)
            if (n < 64 || n >= 3040 || n % 7 == 0) prefixes.push_back({file, n});
    for (const auto& [file_ptr, n] : prefixes) {
        const std::string& file = *file_ptr;
        {
            const Result r = run_tool("filmimport", {}, file.substr(0, n));
            ASSERT_FALSE(r.signaled) << "prefix " << n;
            // Only the whole file succeeds; every shorter one must fail with status 1.
            ASSERT_EQ(r.status, n == file.size() ? 0 : 1) << "prefix " << n << ": " << r.err;
            if (r.status == 1) {
                // The short-read message must come last, after any "Writing a ..." line printed
                // before the data ran out; std::min guards a message shorter than it.
                const std::string tail = r.err.substr(r.err.size() - std::min(r.err.size(), short_file.size()));
                EXPECT_EQ(tail, short_file) << "prefix " << n << ": " << r.err;
            }
        }
    }
}

// Changed header words and data bytes: a message and status 1, or a picture;
// never a signal or a sanitizer report.
TEST(Filmimport, CorruptedInput) {
    std::string data;
    for (int i = 0; i < 24; ++i) data += static_cast<char>(i * 7);
    const int values[] = {0, 1, -1, 11, 17, -32768, 32767, 0x3A4F, 255, 3};
    // A fixed seed with the 13, 17, 5 xorshift step gives the same 150 files on every run.
    std::uint32_t seed = 362436069u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int i = 0; i < 150; ++i) {
        // Odd rounds build type 11 files, even rounds type 17.
        std::string f = sir(i % 2 ? 11 : 17, 4, 2, data);
        // Overwrites one of words 0 to 4 (magic, the word after it, type, columns, rows) with a
        // listed value, mixing the valid magic and types with boundary sizes.
        put_word(f, next() % 5, values[next() % 10]);
        // Then one byte anywhere, header or data, takes a random value.
        f[next() % f.size()] = static_cast<char>(next());
        // Every third file is also cut to a shorter random length, possibly zero.
        if (i % 3 == 0) f.resize(next() % f.size());
        const Result r = run_tool("filmimport", {}, f);
        EXPECT_FALSE(r.signaled) << i;
        // A picture or a clean error are both accepted; only the way the run ends is checked.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << i;
        EXPECT_FALSE(sanitizer_report(r.err)) << i << ": " << r.err;
    }
}

}  // namespace
