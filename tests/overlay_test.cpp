/*
 * Runs the overlay tool, which puts an overlay image named on the command line over a base image
 * from standard input or a file, and checks the exact result. The Cases table sets where the
 * overlay lands for given offsets and how it is clipped, how an alpha mask mixes the two images,
 * which type and maxval the output takes, and which argument lists give the usage line.
 * FilesAndStandardInputOverlay swaps roles: the overlay comes from standard input, the image and
 * output are files, and bad data must end with status 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using namespace testing_tools;

namespace {

// Printed with status 1 for every malformed command line in the table.
const std::string usage = "usage: overlay [-invert] [-xoff N] [-yoff N] [-alpha file] overlay [image] [output]\n";
// Given when the alpha map's size differs from the overlay's, as in the wide_mask case.
const std::string size_msg = "overlay: Alpha map and Image are not the same size\n";

struct Case {
    const char* what;
    std::vector<std::string> args;  // "@name" is a fixture file
    std::string in, out, err;
    int status;
};

TEST(Overlay, Cases) {
    TempDir dir;
    // Writes a fixture into the temporary directory and returns its path, which goes into the
    // argument list.
    auto file = [&](const std::string& name, const std::string& bytes) { return dir.write(name, bytes); };
    // A 2x2 overlay of 5..8 on a 4x3 image of 1s, both maxval 9.
    const std::string ov = file("ov.pgm", pgm(2, 2, 9, {5, 6, 7, 8}));
    // The base image is passed on standard input in every case of the table.
    const std::string image = pgm(4, 3, 9, std::vector<int>(12, 1));
    // Masks for it (maxval 4): 0, a quarter, a half, all.
    const std::string mask = file("mask.pgm", pgm(2, 2, 4, {0, 1, 2, 4}));
    // 4 x 3 like the image, not 2 x 2 like the overlay, so the size check refuses it.
    const std::string wide_mask = file("wide.pgm", pgm(4, 3, 4, std::vector<int>(12, 4)));
    const std::string ov_color = file("ovc.ppm", ppm(1, 1, 9, {9, 0, 3}));
    // The same one-pixel color as ov_color, but in plain form (last argument true).
    const std::string ov_color_plain = file("ovcp.ppm", ppm(1, 1, 9, {9, 0, 3}, true));
    // Maxval 255 against images of maxval 65535 and 5 shows that the smaller maxval is scaled up:
    // 128 * 65535 / 255 = 32896, and image values 1, 2 and 5 at maxval 5 become 51, 102 and 255.
    const std::string ov_wide = file("ov255.pgm", pgm(2, 1, 255, {255, 128}));
    const std::string ov_bits = file("ov.pbm", pbm(2, 1, {1, 0}));
    const std::string ov_gray_plain = file("ovp.pgm", pgm(1, 1, 9, {4}, true));

    // An overlay pixel (x, y) lands at (x + xoff, y + yoff), and parts off the image are dropped,
    // even with offsets at the int limits. A mask value m of maxval 4 gives a = m / 4, and a *
    // overlay + (1 - a) * image keeps only the whole part, e.g. 2.25 gives 2. Gray joined with
    // color gives color, and two bit maps give a bit map. A bit-map overlay on gray gives 0 for
    // black and the maxval for white. Plain input still gives raw output.
    const Case cases[] = {
        {"covered pixels replaced", {"-xoff", "1", "-yoff", "1", ov}, image,
         pgm(4, 3, 9, {1, 1, 1, 1, 1, 5, 6, 1, 1, 7, 8, 1}), "", 0},
        {"no offsets", {ov}, image, pgm(4, 3, 9, {5, 6, 1, 1, 7, 8, 1, 1, 1, 1, 1, 1}), "", 0},
        {"negative offsets clip", {"-x", "-1", "-y", "-1", ov}, image,
         pgm(4, 3, 9, {8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), "", 0},
        {"clipped at the right and bottom", {"-x", "3", "-y", "2", ov}, image,
         pgm(4, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5}), "", 0},
        {"wholly outside", {"-x", "100", "-y", "-100", ov}, image, image, "", 0},
        {"extreme offsets", {"-x", "2147483647", "-y", "-2147483648", ov}, image, image, "", 0},
        // a = 0, 1/4, 1/2, 1 over image 1 and overlay 5..8:
        // 1, 0.75 + 1.5 = 2.25, 0.5 + 3.5 = 4, 8.
        {"mask mixes", {"-alpha", mask, ov}, image, pgm(4, 3, 9, {1, 2, 1, 1, 4, 8, 1, 1, 1, 1, 1, 1}), "", 0},
        // a = 1, 3/4, 1/2, 0: 5, 0.25 + 4.5 = 4.75, 0.5 + 3.5 = 4, 1.
        {"inverted mask", {"-invert", "-alpha", mask, ov}, image,
         pgm(4, 3, 9, {5, 4, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1}), "", 0},
        {"short options", {"-i", "-a", mask, ov}, image, pgm(4, 3, 9, {5, 4, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1}), "", 0},
        {"invert without a mask does nothing", {"-invert", ov}, image,
         pgm(4, 3, 9, {5, 6, 1, 1, 7, 8, 1, 1, 1, 1, 1, 1}), "", 0},
        {"mask follows the overlay", {"-x", "2", "-y", "1", "-alpha", mask, ov}, image,
         pgm(4, 3, 9, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 4, 8}), "", 0},
        {"gray overlay on color image", {ov}, ppm(2, 1, 9, {1, 2, 3, 4, 5, 6}),
         ppm(2, 1, 9, {5, 5, 5, 6, 6, 6}), "", 0},
        {"color overlay on gray image", {"-x", "1", ov_color}, pgm(2, 1, 9, {2, 7}),
         ppm(2, 1, 9, {2, 2, 2, 9, 0, 3}), "", 0},
        {"plain color overlay on raw gray image gives color", {ov_color_plain}, pgm(2, 1, 9, {2, 7}),
         ppm(2, 1, 9, {9, 0, 3, 7, 7, 7}), "", 0},
        {"plain gray overlay on raw bit map gives gray", {ov_gray_plain}, pbm(2, 1, {1, 0}),
         pgm(2, 1, 9, {4, 9}), "", 0},
        {"overlay rescaled to the larger maxval", {ov_wide}, pgm(3, 1, 65535, {1, 2, 3}),
         pgm(3, 1, 65535, {65535, 32896, 3}), "", 0},
        {"image rescaled to the larger maxval", {"-x", "2", ov_wide}, pgm(3, 1, 5, {1, 2, 5}),
         pgm(3, 1, 255, {51, 102, 255}), "", 0},
        {"bit maps stay bit maps", {ov_bits}, pbm(3, 1, {0, 1, 1}), pbm(3, 1, {1, 0, 1}), "", 0},
        {"bit overlay on gray", {ov_bits}, pgm(3, 1, 255, {9, 9, 9}), pgm(3, 1, 255, {0, 255, 9}), "", 0},
        {"plain image written raw", {ov}, pgm(2, 1, 9, {1, 1}, true), pgm(2, 1, 9, {5, 6}), "", 0},
        {"lone dash image is standard input", {ov, "-"}, pgm(2, 1, 9, {1, 1}), pgm(2, 1, 9, {5, 6}), "", 0},
        {"mask of the image's size refused", {"-alpha", wide_mask, ov}, image, "", size_msg, 1},
        {"second mask", {"-alpha", mask, "-alpha", mask, ov}, image, "", usage, 1},
        {"no overlay", {}, image, "", usage, 1},
        {"offset missing at the end", {"-xoff"}, image, "", usage, 1},
        {"offset not a number", {"-yoff", "x", ov}, image, "", usage, 1},
        {"mask missing", {"-alpha"}, image, "", usage, 1},
        {"unknown option", {"-z", ov}, image, "", usage, 1},
        {"missing overlay file", {dir.file("none.pgm")}, image, "", "overlay: " + dir.file("none.pgm") +
         ": No such file or directory\n", 1},
    };
    // A signal fails the case on its own, even where status and output would match.
    for (const Case& c : cases) {
        const Result r = run_tool("overlay", c.args, c.in);
        EXPECT_FALSE(r.signaled) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Overlay, FilesAndStandardInputOverlay) {
    TempDir dir;
    const std::string image = dir.write("img.ppm", ppm(2, 1, 255, {1, 2, 3, 4, 5, 6}));
    const std::string out = dir.file("out.ppm");
    // The overlay comes from standard input; the output goes to a file, and
    // arguments after it are not used.
    Result r = run_tool("overlay", {"-x", "1", "-", image, out, "ignored"}, pgm(1, 1, 255, {200}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The image keeps maxval 255; the gray overlay pixel 200 lands at x 1 as 200 200 200.
    EXPECT_EQ(read_file(out), ppm(2, 1, 255, {1, 2, 3, 200, 200, 200}));

    // An output path inside a directory that does not exist must give status 1, not a crash.
    r = run_tool("overlay", {dir.write("ov.pgm", pgm(1, 1, 255, {0})), image, dir.file("no/such/dir")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);

    // Bad image data after a good header.
    r = run_tool("overlay", {dir.file("ov.pgm")}, "P5\n2 2\n255\nab");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("premature EOF"), std::string::npos) << r.err;
    // A bad overlay.
    r = run_tool("overlay", {dir.write("bad.pgm", "P5\n9 9\n255\nxyz")}, pgm(1, 1, 255, {0}));
    EXPECT_EQ(r.status, 1);
    // Only that some message appears is checked, not its wording.
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
