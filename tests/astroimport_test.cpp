/*
 * Tests for the astroimport tool, which turns FITS files into PGM or PPM text. The helpers build
 * each FITS file in memory: card and head produce header cards, fits pads them and the data to
 * 2880-byte blocks, and u8, s16, s32, f32 and f64 encode samples big-endian. run_cases writes each
 * Case to a temporary file, or feeds it on standard input, runs the tool and compares stdout,
 * stderr and exit status exactly. The expected maps come from the harness helpers pgm and ppm.
 * Later tests check every truncation of a valid file, randomly corrupted copies, and files written
 * by ImageMagick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    // Only these two substrings count as a report; any other text on stderr is treated as none.
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

using Cards = std::vector<std::string>;

// "KEY     = value" as FITS writes it; the reader takes any blanks.
std::string card(const std::string& key, const std::string& value) {
    // 81 bytes hold one 80-column card plus the terminator; snprintf cuts anything longer.
    char text[81];
    // The key is left-justified in 8 columns and the value right-justified in 20 after "= ", so
    // card("BITPIX", "8") is "BITPIX  = " followed by 19 blanks and "8", ending in column 30.
    std::snprintf(text, sizeof text, "%-8s= %20s", key.c_str(), value.c_str());
    return text;
}

// Header cards then END, padded to a block; the data padded with zeros.
std::string fits(std::vector<std::string> cards, const std::string& data) {
    // cards is taken by value, so appending END does not touch the caller's list.
    cards.push_back("END");
    std::string s;
    for (std::string c : cards) {
        // resize both pads short cards with blanks and cuts cards longer than 80 columns.
        c.resize(80, ' ');
        s += c;
    }
    // Rounds the header up to whole 2880-byte blocks of blanks: 9 cards take 720 bytes and become
    // 2880, while 48 cards take 3840 and become 5760.
    s.resize((s.size() + 2879) / 2880 * 2880, ' ');
    std::string d = data;
    // The data is rounded up the same way but with zero bytes; empty data stays empty, since (0 +
    // 2879) / 2880 is 0.
    d.resize((d.size() + 2879) / 2880 * 2880, '\0');
    return s + d;
}

// With planes left at 0, the header is 2-axis with no NAXIS3 card; any nonzero planes value gives
// NAXIS 3 and a NAXIS3 card.
std::vector<std::string> head(int bitpix, int cols, int rows, int planes = 0) {
    std::vector<std::string> c = {card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                  card("NAXIS", planes ? "3" : "2"), card("NAXIS1", std::to_string(cols)),
                                  card("NAXIS2", std::to_string(rows))};
    if (planes) c.push_back(card("NAXIS3", std::to_string(planes)));
    return c;
}

// Joins card lists; a is a copy, so neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> range(const std::string& lo, const std::string& hi) {
    return {card("DATAMIN", lo), card("DATAMAX", hi)};
}

// Each int becomes one byte holding its low 8 bits.
std::string u8(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += static_cast<char>(x);
    return s;
}
// Two's complement, high byte first: -2 becomes 0xFFFE, the bytes FF FE.
std::string s16(const std::vector<int>& v) {
    std::string s;
    for (int x : v) {
        const auto u = static_cast<std::uint16_t>(x);
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xff);
    }
    return s;
}
// Four bytes per value, most significant first; the value is cut to 32 bits first.
std::string s32(const std::vector<long>& v) {
    std::string s;
    for (long x : v) {
        const auto u = static_cast<std::uint32_t>(x);
        for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((u >> sh) & 0xff);
    }
    return s;
}
// The float's IEEE bits are copied out with memcpy and written most significant byte first, as
// FITS stores them.
std::string f32(const std::vector<float>& v) {
    std::string s;
    for (float x : v) {
        std::uint32_t u;
        std::memcpy(&u, &x, 4);
        for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((u >> sh) & 0xff);
    }
    return s;
}
// Same as f32 with 8-byte doubles, starting at bit 56.
std::string f64(const std::vector<double>& v) {
    std::string s;
    for (double x : v) {
        std::uint64_t u;
        std::memcpy(&u, &x, 8);
        for (int sh = 56; sh >= 0; sh -= 8) s += static_cast<char>((u >> sh) & 0xff);
    }
    return s;
}

// Printed on stderr for any bad command line.
const std::string usage =
    "usage: astroimport [-image N] [-noraw] [-scanmax] [-printmax] [-min f] [-max f] [FITSfile]\n";
const std::string pgm_msg = "astroimport: writing PGM file\n";
const std::string ppm_msg = "astroimport: writing PPM file\n";
const std::string scan_msg = "astroimport: Scanning file for scaling parameters\n";
const std::string stdin_msg = "astroimport: warning: cannot scan max and read from stdin\n";

// The lines printed when all n planes are read for a color picture, plane 1 first.
std::string planes_msg(int n) {
    std::string s;
    for (int p = 1; p <= n; ++p)
        s += "astroimport: reading image plane " + std::to_string(p) + " of " + std::to_string(n) + "\n";
    return s;
}

// args go before the file path; out, err and status are the exact expected stdout, stderr and exit
// status. on_stdin sends file on standard input and adds no path.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string file;
    std::string out, err;
    int status;
    bool on_stdin = false;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A fresh TempDir per case, so no case sees another case's file.
        TempDir dir;
        std::vector<std::string> args = c.args;
        // The path goes last, after all options.
        if (!c.on_stdin) args.push_back(dir.write("in.fits", c.file));
        // Standard input is empty when the file is passed by path.
        const Result r = run_tool("astroimport", args, c.on_stdin ? c.file : "");
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Astroimport, PlanesAndClasses) {
    // Three 2x1 planes, {1, 2}, {3, 4} and {5, 6}, interleave as red, green, blue per pixel into
    // {1, 3, 5, 2, 4, 6}.
    const std::string three = fits(head(8, 2, 1, 3) + range("0", "255"), u8({1, 2, 3, 4, 5, 6}));
    // Four 1x1 planes are not a color picture, so a plane must be chosen with -image.
    const std::string four = fits(head(8, 1, 1, 4) + range("0", "255"), u8({1, 2, 3, 4}));
    const std::string one = fits(head(8, 2, 1, 1) + range("0", "255"), u8({7, 8}));
    // Each expected message is what the tool prints, in order: the output kind first, then one
    // line per plane skipped or read. A plane number of 0, or any plane number for a 2-axis file,
    // leaves the default choice. With NAXIS 4, only NAXIS3 decides the planes and NAXIS4 gets only
    // a warning. A 0x0 picture still yields a valid empty PGM.
    run_cases({
        {"gray, first row on top", {}, fits(head(8, 3, 2) + range("0", "255"), u8({1, 2, 3, 4, 5, 6})),
         pgm(3, 2, 255, {1, 2, 3, 4, 5, 6}), pgm_msg, 0},
        {"three planes are red, green, blue", {}, three, ppm(2, 1, 255, {1, 3, 5, 2, 4, 6}), ppm_msg + planes_msg(3), 0},
        {"-image 2 of three", {"-image", "2"}, three, pgm(2, 1, 255, {3, 4}),
         pgm_msg + "astroimport: skipping image plane 1 of 3\nastroimport: reading image plane 2 of 3\n", 0},
        {"-i 3 of four", {"-i", "3"}, four, pgm(1, 1, 255, {3}),
         pgm_msg + "astroimport: skipping image plane 1 of 4\nastroimport: skipping image plane 2 of 4\n"
                   "astroimport: reading image plane 3 of 4\n",
         0},
        {"four planes and no -image", {}, four, "", "astroimport: need to specify a plane using the -imagenum flag\n", 1},
        {"-image beyond four", {"-image", "5"}, four, "", "astroimport: only 4 planes in this file\n", 1},
        {"-image 2 of one", {"-image", "2"}, one, "", "astroimport: only 1 plane in this file\n", 1},
        {"one plane, NAXIS 3", {}, one, pgm(2, 1, 255, {7, 8}), pgm_msg, 0},
        {"-image 1 of one", {"-image", "1"}, one, pgm(2, 1, 255, {7, 8}), pgm_msg, 0},
        {"NAXIS 2 takes no plane number", {"-image", "5"}, fits(head(8, 1, 1) + range("0", "255"), u8({9})),
         pgm(1, 1, 255, {9}), pgm_msg, 0},
        {"-image 0 is no choice", {"-image", "0"}, three, ppm(2, 1, 255, {1, 3, 5, 2, 4, 6}), ppm_msg + planes_msg(3), 0},
        {"four axes: a warning, then the planes of NAXIS3", {},
         fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "4"), card("NAXIS1", "1"), card("NAXIS2", "1"),
               card("NAXIS3", "1"), card("NAXIS4", "7")} + range("0", "255"),
              u8({42})),
         pgm(1, 1, 255, {42}), "astroimport: Warning: FITS file has 4 axes\n" + pgm_msg, 0},
        {"empty picture", {}, fits(head(8, 0, 0) + range("0", "255"), ""), pgm(0, 0, 255, {}), pgm_msg, 0},
    });
}

// Each expected sample is (value - DATAMIN) * maxval / (DATAMAX - DATAMIN), truncated and held
// between 0 and maxval. maxval is the range width, but at most 65535 and at least 1. Example:
// range 0..100000 gives maxval 65535, and 50000 becomes 32767.5, written as 32767.
TEST(Astroimport, ValueMapping) {
    // inf and nan are doubles; the single-float case casts them to float before encoding.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked values from the table: 16-bit -32768..32767 maps -1 to 32767 and 256 to 33024. BZERO
    // 10 and BSCALE 2 turn bytes 0, 100, 255 into 10, 210, 520, which become 0, 200, 510 over
    // range 10..520. Range 10.5..20.5 has maxval 10, so 11 gives 0.5, truncated to 0, and 15 gives
    // 4.5, truncated to 4. NaN becomes 0 and infinities clip to the ends. A swapped DATAMIN and
    // DATAMAX is put back in order, and -printmax prints the range with %f precision in place of a
    // picture.
    run_cases({
        {"range 100000: maxval 65535, scale 0.65535", {},
         fits(head(32, 5, 1) + range("0", "100000"), s32({0, 50000, 100000, 200000, -5})),
         pgm(5, 1, 65535, {0, 32767, 65535, 65535, 0}), pgm_msg, 0},
        {"16 bits are signed: FF FE is -2", {}, fits(head(16, 3, 1) + range("-2", "1"), s16({-2, 0, 1})),
         pgm(3, 1, 3, {0, 2, 3}), pgm_msg, 0},
        {"16 bits at both ends of their range", {},
         fits(head(16, 4, 1) + range("-32768", "32767"), s16({-32768, 32767, -1, 256})),
         pgm(4, 1, 65535, {0, 65535, 32767, 33024}), pgm_msg, 0},
        {"32 bits take four bytes each", {}, fits(head(32, 2, 1) + range("0", "2"), s32({1, 2})), pgm(2, 1, 2, {1, 2}),
         pgm_msg, 0},
        {"BSCALE and BZERO make physical values", {},
         fits(head(8, 3, 1) + Cards{card("BZERO", "10"), card("BSCALE", "2")} + range("10", "520"),
              u8({0, 100, 255})),
         pgm(3, 1, 510, {0, 200, 510}), pgm_msg, 0},
        {"below DATAMIN is 0, above DATAMAX maxval, truncation between", {},
         fits(head(8, 4, 1) + range("10.5", "20.5"), u8({5, 11, 15, 30})), pgm(4, 1, 10, {0, 0, 4, 10}), pgm_msg, 0},
        {"single floats: NaN 0, infinities at the ends", {},
         fits(head(-32, 5, 1) + range("0", "10"),
              f32({2.5f, static_cast<float>(nan), static_cast<float>(inf), static_cast<float>(-inf), 20.0f})),
         pgm(5, 1, 10, {2, 0, 10, 0, 10}), pgm_msg, 0},
        {"doubles", {}, fits(head(-64, 4, 1) + range("-1", "1"), f64({-1.0, 0.0, 0.999, nan})),
         pgm(4, 1, 2, {0, 1, 1, 0}), pgm_msg, 0},
        {"DATAMAX below DATAMIN: the two swapped", {}, fits(head(8, 2, 1) + range("255", "0"), u8({0, 200})),
         pgm(2, 1, 255, {0, 200}), pgm_msg, 0},
        {"no range at all: maxval 1", {}, fits(head(8, 3, 1) + range("7", "7"), u8({6, 7, 8})), pgm(3, 1, 1, {0, 0, 1}),
         pgm_msg, 0},
        {"a range below 1 still gives maxval 1", {}, fits(head(-64, 2, 1) + range("0", "0.5"), f64({0.0, 0.5})),
         pgm(2, 1, 1, {0, 1}), pgm_msg, 0},
        {"-min and -max replace the header's range", {"-min", "0", "-max", "255"},
         fits(head(8, 2, 1) + range("100", "110"), u8({0, 255})), pgm(2, 1, 255, {0, 255}), pgm_msg, 0},
        {"-ma and -mi, no scan needed", {"-ma", "255", "-mi", "0"}, fits(head(8, 2, 1), u8({0, 255})),
         pgm(2, 1, 255, {0, 255}), pgm_msg, 0},
        {"-noraw writes the plain variant", {"-noraw"}, fits(head(8, 3, 1) + range("0", "255"), u8({0, 1, 255})),
         pgm(3, 1, 255, {0, 1, 255}, true), pgm_msg, 0},
        {"-printmax: the range and no image", {"-printmax"}, fits(head(8, 1, 1) + range("-1.5", "255"), u8({0})),
         "-1.500000 255.000000\n", "", 0},
        {"-p after a swap", {"-p"}, fits(head(8, 1, 1) + range("3", "2"), u8({0})), "2.000000 3.000000\n", "", 0},
    });
}

TEST(Astroimport, RangeScan) {
    // A missing DATAMIN or DATAMAX makes the tool scan the data, and the scan sets both ends: with
    // DATAMAX 255 in the header, samples 10, 20, 30 still give range 10..30 and maxval 20. With
    // BSCALE -1, samples 1, 5, 10 become -1, -5, -10, so the range is -10..-1 and the map is {9,
    // 5, 0}. A -min value survives the scan. The scan reads every plane even with -image, so 4 of
    // the 12 data bytes fail it. Infinities and NaN do not widen the range, which stays 1..5.
    run_cases({
        {"no DATAMIN: the file is scanned", {}, fits(head(8, 3, 1) + Cards{card("DATAMAX", "255")},
                                                      u8({10, 20, 30})),
         pgm(3, 1, 20, {0, 10, 20}), scan_msg + pgm_msg, 0},
        {"BSCALE -1: DATAMIN from the largest value", {"-printmax"},
         fits(head(16, 3, 1) + Cards{card("BSCALE", "-1")}, s16({1, 5, 10})),
         "-10.000000 -1.000000\n", scan_msg, 0},
        {"BSCALE -1 picture", {}, fits(head(16, 3, 1) + Cards{card("BSCALE", "-1")}, s16({1, 5, 10})),
         pgm(3, 1, 9, {9, 5, 0}), scan_msg + pgm_msg, 0},
        {"-scanmax overrides the header", {"-scanmax"}, fits(head(8, 2, 1) + range("0", "255"), u8({50, 60})),
         pgm(2, 1, 10, {0, 10}), scan_msg + pgm_msg, 0},
        {"-min keeps its value through the scan", {"-s", "-min", "0"}, fits(head(8, 2, 1), u8({50, 60})),
         pgm(2, 1, 60, {50, 60}), scan_msg + pgm_msg, 0},
        {"only the chosen plane sets the range", {"-image", "2"},
         fits(head(8, 2, 1, 3), u8({0, 255, 100, 110, 0, 255})), pgm(2, 1, 10, {0, 10}),
         scan_msg + pgm_msg + "astroimport: skipping image plane 1 of 3\nastroimport: reading image plane 2 of 3\n", 0},
        {"the scan reads every plane", {"-image", "1"}, fits(head(8, 2, 2, 3), u8({0, 1, 2, 3})).substr(0, 2884), "",
         scan_msg + "astroimport: EOF / read error\n", 1},
        {"infinities and NaN are no part of the range", {},
         fits(head(-32, 4, 1), f32({1.0f, std::numeric_limits<float>::infinity(), 5.0f, std::nanf("")})),
         pgm(4, 1, 4, {0, 4, 4, 0}), scan_msg + pgm_msg, 0},
    });
}

TEST(Astroimport, StandardInput) {
    // Standard input cannot be scanned, so a warning is printed and a range fixed by BITPIX is
    // used, at maxval 65535. 8 bits use 0..255, where 128 becomes 128 * 257 = 32896. 16 bits use
    // -32768..32767, with BZERO added to the samples. Floats use 0..1, so 0.5 becomes 32767 and
    // 2.0 clips. A lone DATAMAX is ignored, while a full header range needs no scan and no
    // warning.
    run_cases({
        {"8 bits, no range: 0..255 on 0..65535", {}, fits(head(8, 3, 1), u8({0, 128, 255})),
         pgm(3, 1, 65535, {0, 32896, 65535}), stdin_msg + pgm_msg, 0, true},
        {"16 bits, no range: -32768..32767", {}, fits(head(16, 3, 1), s16({-32768, 0, 32767})),
         pgm(3, 1, 65535, {0, 32768, 65535}), stdin_msg + pgm_msg, 0, true},
        {"16 bits with BZERO 32768", {},
         fits(head(16, 2, 1) + Cards{card("BZERO", "32768")}, s16({-32768, 32767})),
         pgm(2, 1, 65535, {0, 65535}), stdin_msg + pgm_msg, 0, true},
        {"floats, no range: 0..1", {}, fits(head(-32, 3, 1), f32({0.0f, 0.5f, 2.0f})), pgm(3, 1, 65535, {0, 32767, 65535}),
         stdin_msg + pgm_msg, 0, true},
        {"only DATAMAX given", {}, fits(head(8, 2, 1) + Cards{card("DATAMAX", "127.5")}, u8({0, 255})),
         pgm(2, 1, 65535, {0, 65535}), stdin_msg + pgm_msg, 0, true},
        {"a full range needs no scan", {}, fits(head(8, 2, 1) + range("0", "255"), u8({0, 255})),
         pgm(2, 1, 255, {0, 255}), pgm_msg, 0, true},
        {"-scanmax on standard input: the header's range", {"-scanmax"},
         fits(head(8, 2, 1) + range("0", "255"), u8({0, 255})), pgm(2, 1, 255, {0, 255}), stdin_msg + pgm_msg, 0, true},
        {"a lone dash is standard input", {"-"}, fits(head(8, 1, 1) + range("0", "255"), u8({5})), pgm(1, 1, 255, {5}),
         pgm_msg, 0, true},
    });
}

TEST(Astroimport, Cards) {
    const std::string px = u8({5});
    // Every file here holds the single sample 5 after its header.
    auto with_cards = [&](std::vector<std::string> cards) { return fits(cards, px); };
    const std::vector<std::string> tail = {card("NAXIS1", "1"), card("NAXIS2", "1"), card("DATAMIN", "0"),
                                           card("DATAMAX", "255")};
    const std::vector<std::string> start = {card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2")};
    std::string at80 = "NAXIS1  =";  // the value 1 in column 80; the next card starts with 2
    // Pads to 79 columns so the appended '1' is the 80th and last column of the card.
    at80.resize(79, ' ');
    at80 += '1';
    // The header reader takes "=" with or without blanks, and a lowercase t for SIMPLE. It ignores
    // key-like text in COMMENT and HISTORY cards, and never reads a value on into the next
    // 80-column card. A BITPIX card with nothing after "=" counts as missing even when the next
    // card is "8". Cards after END in the same 2880-byte block are still read. 40 filler cards
    // make 48 cards, or 3840 bytes, so the header spans two blocks.
    run_cases({
        {"blanks around = are optional", {},
         with_cards(Cards{"SIMPLE=T", "BITPIX=8", "NAXIS   =2", "NAXIS1=    1", "NAXIS2 = 1", "DATAMIN=0", "DATAMAX=255"}),
         pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"lowercase t", {}, with_cards(Cards{"SIMPLE  = t", "BITPIX = 8", "NAXIS = 2"} + tail), pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"other cards pass", {},
         with_cards(start + Cards{"COMMENT NAXIS1 = 9", "HISTORY BITPIX = 16", card("OBJECT", "'M31'")} +
                    tail),
         pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"a value does not reach into the next card", {},
         with_cards(start + Cards{at80, "2", card("NAXIS2", "1")} + range("0", "255")),
         pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"an empty BITPIX is none, whatever follows", {},
         with_cards(Cards{card("SIMPLE", "T"), "BITPIX  =", "8", card("NAXIS", "2")} + tail), "",
         "astroimport: FITS header has no BITPIX card, can't read\n", 1},
        {"cards after END in its block still count", {},
         fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS1", "1"), "END",
               card("NAXIS2", "1"), card("DATAMIN", "0"), card("DATAMAX", "255")},
              px),
         pgm(1, 1, 255, {5}), pgm_msg, 0},
        {"a header of two blocks", {},
         fits(start + std::vector<std::string>(40, "COMMENT filler") + tail, px), pgm(1, 1, 255, {5}), pgm_msg, 0},
    });
}

TEST(Astroimport, Failures) {
    const std::string px = u8({5});
    const std::vector<std::string> tail = {card("NAXIS1", "1"), card("NAXIS2", "1")};
    // good is one header block plus one data block holding 4 sample bytes.
    const std::string good = fits(head(8, 2, 2) + range("0", "255"), u8({1, 2, 3, 4}));
    // Cutting good at 2883 leaves the header and 3 of the 4 data bytes, so the PGM message comes
    // out before the read error. A cut at 2000, or 2880 blanks with no END, fails in the header.
    // The "no planes" file has two NAXIS cards, and its expected message shows the later card, 3,
    // is the one used. "-m" with a value gets the usage text, while "-ma" and "-mi" are accepted
    // in ValueMapping.
    run_cases({
        {"no SIMPLE", {}, fits(Cards{card("BITPIX", "8"), card("NAXIS", "2")} + tail, px), "",
         "astroimport: FITS file is not in simple format, can't read\n", 1},
        {"SIMPLE F", {}, fits(Cards{card("SIMPLE", "F"), card("BITPIX", "8"), card("NAXIS", "2")} + tail, px), "",
         "astroimport: FITS file is not in simple format, can't read\n", 1},
        {"BITPIX 12", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "12"), card("NAXIS", "2")} + tail, px), "",
         "astroimport: unusual bits per pixel (12), can't read\n", 1},
        {"no NAXIS", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8")} + tail, px), "",
         "astroimport: FITS header has no NAXIS card, can't read\n", 1},
        {"no NAXIS1", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS2", "1")}, px), "",
         "astroimport: FITS header has no NAXIS1 card, can't read\n", 1},
        {"no NAXIS2", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "2"), card("NAXIS1", "1")}, px), "",
         "astroimport: FITS header has no NAXIS2 card, can't read\n", 1},
        {"NAXIS 3 without NAXIS3", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "3")} + tail, px), "",
         "astroimport: FITS header has no NAXIS3 card, can't read\n", 1},
        {"NAXIS 1 has no rows", {}, fits(Cards{card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "1"), card("NAXIS1", "1")}, px),
         "", "astroimport: Warning: FITS file has 1 axes\nastroimport: FITS header has no NAXIS2 card, can't read\n", 1},
        {"no planes", {}, fits(head(8, 1, 1, 0) + Cards{card("NAXIS", "3"), card("NAXIS3", "0")}, px), "",
         "astroimport: no image plane in this file (NAXIS3 = 0)\n", 1},
        {"negative size", {}, fits(head(8, -1, 1), px), "", "astroimport: invalid image size -1 x 1\n", 1},
        {"negative -image", {"-image", "-1"}, good, "", "astroimport: image plane number -1 is negative\n", 1},
        {"data cut short", {}, good.substr(0, 2883), "", pgm_msg + "astroimport: EOF / read error\n", 1},
        {"header without END", {}, std::string(2880, ' '), "", "astroimport: error reading header\n", 1},
        {"header cut short", {}, good.substr(0, 2000), "", "astroimport: error reading header\n", 1},
        {"empty file", {}, "", "", "astroimport: error reading header\n", 1},
        {"-m is too short", {"-m", "3"}, good, "", usage, 1},
        {"-max without a value", {"-max"}, good, "", usage, 1},
        {"-min not a number", {"-min", "x"}, good, "", usage, 1},
        {"-image not a number", {"-image", "two"}, good, "", usage, 1},
        {"unknown option", {"-q"}, good, "", usage, 1},
    });
    // A second positional argument after "-" is a usage error, even when standard input holds a
    // valid file.
    const Result r = run_tool("astroimport", {"-", "extra"}, good);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage);
}

// Every prefix of a valid file, and files with bytes changed, end with
// status 0 or 1 and never a signal.
TEST(Astroimport, TruncatedAndCorruptedInput) {
    // Without its zero padding: the reader stops after the last value.
    const std::string file =
        fits(head(16, 3, 2, 3) + range("-5", "300"), s16({1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 300, 0, 0, -9, 1, 2, 3}))
            .substr(0, 2880 + 36);
    // One file path, rewritten for each prefix.
    TempDir dir;
    const std::string path = dir.file("cut.fits");
    // n runs up to the full length of 2916 bytes (one header block plus 18 16-bit samples); only
    // the full file may succeed.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        write_file(path, file.substr(0, n));
        const Result r = run_tool("astroimport", {path});
        EXPECT_FALSE(r.signaled) << n;
        EXPECT_EQ(r.status, n < file.size() ? 1 : 0) << n;
        if (r.status == 1) {
            EXPECT_EQ(r.out, "") << n;
            // Cut in the header, or in the data after the plane messages.
            const std::string last = n < 2880 ? "astroimport: error reading header\n" : "astroimport: EOF / read error\n";
            // Only the end of stderr is compared, since plane messages may come first; min keeps
            // substr in range when stderr is shorter than the message.
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << n << ": " << r.err;
            EXPECT_FALSE(sanitizer_report(r.err)) << n;
        }
    }
    // A fixed seed for a 32-bit xorshift, so the 200 corrupted files are the same on every run.
    std::uint32_t seed = 88172645u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Header values and separators likely to upset the parser: negatives, zero, huge numbers, nan,
    // -inf, a stray "=" and an END.
    const char* junk[] = {"-64", "-1", "999999999999", "0", "3", "nan", "-inf", "1e308", "=", "END "};
    for (int i = 0; i < 200; ++i) {
        std::string f = file;
        // Values pasted into the header cards, and random bytes anywhere.
        const std::size_t cardno = next() % 12;
        // Cards 0 to 11 all lie in the first 2880-byte block, so some picks land on blank cards
        // after END.
        const std::string j = junk[next() % 10];
        // Overwrites j.size() bytes starting at column 10 to 29 of the card, so the file length
        // never changes.
        f.replace(cardno * 80 + 10 + next() % 20, j.size(), j);
        // Then one random byte anywhere, in the header or the data.
        f[next() % f.size()] = static_cast<char>(next());
        write_file(path, f);
        const Result r = run_tool("astroimport", {path});
        EXPECT_FALSE(r.signaled) << i;
        // A corrupt file may be rejected or read, but must end with an ordinary status.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << i;
        EXPECT_FALSE(sanitizer_report(r.err)) << i << ": " << r.err;
    }
}

// FITS written by ImageMagick: it stores the bottom row first, so the
// picture read back is the given one upside down.
TEST(Astroimport, ReadsImageMagickFiles) {
    if (!have_program("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    std::vector<int> c8, c16;
    // 45 samples, enough for a 5x3 color map; multiplying by 71 spreads the values over 0..255.
    for (int i = 0; i < 5 * 3 * 3; ++i) c8.push_back((i * 71) % 256);
    for (int i = 0; i < 5 * 3 * 3; ++i) c16.push_back((i * 4481 + 7) % 65536);
    struct Peer {
        const char* what;
        std::string map;
    };
    // Gray maps take the first 15 samples, one per pixel.
    const Peer peers[] = {
        {"8-bit gray", pgm(5, 3, 255, std::vector<int>(c8.begin(), c8.begin() + 15))},
        {"16-bit gray", pgm(5, 3, 65535, std::vector<int>(c16.begin(), c16.begin() + 15))},
        {"8-bit color", ppm(5, 3, 255, c8)},
        {"16-bit color", ppm(5, 3, 65535, c16)},
    };
    TempDir dir;
    for (const Peer& p : peers) {
        const std::string in = dir.write("in.pnm", p.map);
        const std::string out = dir.file("peer.fits");
        // The "fits:" prefix makes convert write FITS whatever the file name.
        const Result w = run_program("convert", {in, "fits:" + out});
        ASSERT_EQ(w.status, 0) << p.what << w.err;
        const Result r = run_tool("astroimport", {out});
        ASSERT_EQ(r.status, 0) << p.what << r.err;
        const Map got = parse_map(r.out);
        const Map want = parse_map(p.map);
        EXPECT_EQ(got.kind, want.kind) << p.what;
        EXPECT_EQ(got.maxval, want.maxval) << p.what;
        ASSERT_EQ(got.cols, want.cols) << p.what;
        ASSERT_EQ(got.rows, want.rows) << p.what;
        // Samples per row: 5 for gray, 15 for color.
        const std::size_t row = want.samples.size() / static_cast<std::size_t>(want.rows);
        for (int y = 0; y < want.rows; ++y) {
            const auto at = static_cast<std::size_t>(y) * row;
            // Row y of the tool's output must equal row rows - 1 - y of the map given to convert.
            const auto flipped = static_cast<std::size_t>(want.rows - 1 - y) * row;
            EXPECT_TRUE(std::equal(got.samples.begin() + static_cast<long>(at),
                                   got.samples.begin() + static_cast<long>(at + row),
                                   want.samples.begin() + static_cast<long>(flipped)))
                << p.what << " row " << y;
        }
    }
}

}  // namespace
