/*
 * Runs confocalimport on Biorad stacks from the biorad helper and compares its exact status,
 * standard output and standard error. A table covers counting images, extracting one image as a
 * gray map, argument parsing and malformed headers. A 200 x 150 word stack read from a file checks
 * that earlier images are skipped. A sweep over every prefix, and over single-byte changes to the
 * first 76 bytes, checks that no input ends in a signal or a sanitizer report.
 */
#include <gtest/gtest.h>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// Sanitizer builds end a faulty run with status 1 too: look for their report.
bool sanitizer_report(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// The exact text printed for a bad argument; the cases compare standard error whole, so the
// trailing newline counts.
const std::string usage = "usage: confocalimport [-image#] [Bioradfile]\n";

// Samples of image k of a stack of 3 x 2 images.
std::vector<int> image(int k, int scale) {
    std::vector<int> s;
    // Sample i of image k is (k * 10 + i) * scale, so every image in a stack is different: image 1
    // at scale 1 is 10 to 15, and at scale 1000 it is 10000 to 15000, which needs 16 bits.
    for (int i = 0; i < 6; ++i) s.push_back((k * 10 + i) * scale);
    return s;
}

std::vector<int> stack(int n, int scale) {
    // Images are placed one after another, so image k starts at sample 6 * k.
    std::vector<int> s;
    for (int k = 0; k < n; ++k) {
        const std::vector<int> one = image(k, scale);
        s.insert(s.end(), one.begin(), one.end());
    }
    return s;
}

// One row of the table: `what` labels failures, and `in` is fed on standard input.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

TEST(Confocalimport, Cases) {
    // The fourth biorad argument chooses the sample width; the expected messages pair true with
    // "Byte image" and false with "Word image".
    const std::string three = biorad(3, 2, 3, true, stack(3, 1));
    const std::string words = biorad(3, 2, 3, false, stack(3, 1000));
    const std::string one = biorad(3, 2, 1, true, stack(1, 1));
    const std::string byte_info = "confocalimport: Image size: 3 cols, 2 rows\nconfocalimport: Byte image (8 bits)\n";
    const std::string word_info = "confocalimport: Image size: 3 cols, 2 rows\nconfocalimport: Word image (16 bits)\n";
    // A few cases pin down number parsing. "-2 -1" extracts image 1, and "-1x" reads as 1. The
    // huge number is reported as 2147483647. For "ends in the second row", the stack is cut after
    // the 76-byte header, the 12 bytes of image 0, one 6-byte row of image 1 and 5 more bytes. The
    // output is expected to hold the 13-byte map header and that one complete row, so rows read
    // before the failure are still written.
    const Case cases[] = {
        {"count only", {}, three, "", byte_info + "confocalimport: Input contains 3 images\n", 0},
        {"count of one", {}, one, "", byte_info + "confocalimport: Input contains 1 image\n", 0},
        {"count of a word file", {}, words, "", word_info + "confocalimport: Input contains 3 images\n", 0},
        {"first image", {"-0"}, three, pgm(3, 2, 255, image(0, 1)), byte_info, 0},
        {"last image", {"-2"}, three, pgm(3, 2, 255, image(2, 1)), byte_info, 0},
        {"middle image of words", {"-1"}, words, pgm(3, 2, 65535, image(1, 1000)), word_info, 0},
        {"last number wins", {"-2", "-1"}, three, pgm(3, 2, 255, image(1, 1)), byte_info, 0},
        {"digits then junk", {"-1x"}, three, pgm(3, 2, 255, image(1, 1)), byte_info, 0},
        {"lone dash is standard input", {"-0", "-"}, one, pgm(3, 2, 255, image(0, 1)), byte_info, 0},
        {"image past the end", {"-3"}, three, "",
         byte_info + "confocalimport: Cannot extract image 3, input contains only 3 images\n", 1},
        {"image past the end of one", {"-1"}, one, "",
         byte_info + "confocalimport: Cannot extract image 1, input contains only 1 image\n", 1},
        {"huge image number", {"-99999999999999"}, one, "",
         byte_info + "confocalimport: Cannot extract image 2147483647, input contains only 1 image\n", 1},
        {"16-bit little-endian sample", {"-0"}, biorad(1, 1, 1, false, {0x1234}), pgm(1, 1, 65535, {4660}),
         "confocalimport: Image size: 1 cols, 1 rows\nconfocalimport: Word image (16 bits)\n", 0},
        {"not Biorad", {}, biorad(3, 2, 1, true, stack(1, 1), 12346), "", "confocalimport: Not a Biorad file\n", 1},
        {"cols 0", {}, biorad(0, 2, 1, true, {}), "", "confocalimport: Strange image size, cols = 0\n", 1},
        {"rows 0", {}, biorad(3, 0, 1, true, {}), "", "confocalimport: Strange image size, rows = 0\n", 1},
        {"no images", {}, biorad(3, 2, 0, true, {}), "", "confocalimport: Number of images in file is 0\n", 1},
        {"empty input", {}, "", "", "confocalimport: EOF / read error\n", 1},
        {"short header", {}, three.substr(0, 75), "", "confocalimport: EOF / read error\n", 1},
        {"ends among the skipped images", {"-2"}, three.substr(0, 76 + 8), "", byte_info + "confocalimport: EOF / read error\n", 1},
        {"ends in the second row", {"-1"}, words.substr(0, 76 + 12 + 6 + 5),
         pgm(3, 2, 65535, image(1, 1000)).substr(0, 13 + 6), word_info + "confocalimport: EOF / read error\n", 1},
        {"letter option", {"-x"}, three, "", usage, 1},
        {"surplus argument", {"-0", "-", "extra"}, three, "", usage, 1},
        {"missing file", {"/nonexistent/b.pic"}, "", "", "confocalimport: /nonexistent/b.pic: No such file or directory\n", 1},
    };
    // The same loop checks every case: status, standard output and standard error.
    for (const Case& c : cases) {
        const Result r = run_tool("confocalimport", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Each image is 200 * 150 two-byte samples, or 60000 bytes, so extracting image 4 means skipping
// 240000 bytes.
TEST(Confocalimport, LargeStackFromFile) {
    // Skipping goes in blocks: a 200 x 150 word stack of 5, image 4.
    std::vector<int> samples;
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 200 * 150; ++i) samples.push_back((k * 7919 + i * 13) % 65536);
    TempDir dir;
    const std::string path = dir.write("stack.pic", biorad(200, 150, 5, false, samples));
    const Result r = run_tool("confocalimport", {"-4", path});
    EXPECT_EQ(r.status, 0);
    const std::vector<int> last(samples.end() - 200 * 150, samples.end());
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print two maps of about 60000
    // bytes each.
    EXPECT_TRUE(r.out == pgm(200, 150, 65535, last));
}

TEST(Confocalimport, EveryPrefixEndsCleanly) {
    // Two 3 x 2 word images after the 76-byte header make 100 bytes.
    const std::string file = biorad(3, 2, 2, false, stack(2, 300));
    // Image 1 needs every byte of the file, so each strict prefix, from empty to 99 bytes, must
    // end with status 1.
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Result r = run_tool("confocalimport", {"-1"}, file.substr(0, n));
        EXPECT_FALSE(r.signaled) << "prefix " << n;
        EXPECT_FALSE(sanitizer_report(r.err)) << "prefix " << n;
        EXPECT_EQ(r.status, 1) << "prefix " << n;
    }
    // Only the 76 header bytes are changed, each to 0, 1 and 0xff in turn. A changed byte may not
    // matter, so either status 0 or status 1 passes; the checks here are against a signal or a
    // sanitizer report.
    for (std::size_t i = 0; i < 76; ++i) {
        for (unsigned char v : {0x00, 0x01, 0xff}) {
            std::string bad = file;
            bad[i] = static_cast<char>(v);
            const Result r = run_tool("confocalimport", {"-1"}, bad);
            EXPECT_FALSE(r.signaled) << "byte " << i;
            EXPECT_FALSE(sanitizer_report(r.err)) << "byte " << i;
            EXPECT_TRUE(r.status == 0 || r.status == 1) << "byte " << i;
        }
    }
}

}  // namespace
