// glyphunpack: PK fonts assembled here from their byte layout, and fonts
// made by METAFONT and gftopk with pk2bm as the peer that reads them.
#include <gtest/gtest.h>

#include <random>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
using namespace testing_formats;

namespace {

// A run on damaged input ends with a map or a message: no signal, no hang
// (timeout's 124), no sanitizer report (which also exits with 1).
::testing::AssertionResult ends_cleanly(const Result& r) {
    if (r.signaled || (r.status != 0 && r.status != 1))
        return ::testing::AssertionFailure() << "status " << r.status << " " << r.err;
    if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << r.err;
    return ::testing::AssertionSuccess();
}

const std::string banner = "glyphunpack: This is glyphunpack, version 2.4\n";
const std::string usage = "usage: glyphunpack pkfile[.pk] [[-c num] pbmfile]...\n";

// A bit map from rows of '#' (black) and '.'.
std::string glyph(const std::vector<std::string>& rows, int width = -1) {
    std::vector<int> b;
    for (const std::string& r : rows)
        for (char ch : r) b.push_back(ch == '#');
    return pbm(width >= 0 ? width : rows.empty() ? 0 : static_cast<int>(rows[0].size()),
               static_cast<int>(rows.size()), b);
}

// The 3 x 3 cross of the bit-map form and a 4 x 3 glyph in runs with a repeat.
const PkChar cross = {65, 3, 3, 14, false, pk_bits({0, 1, 0, 1, 1, 1, 0, 1, 0})};
const std::string cross_pbm = glyph({".#.", "###", ".#."});
// dyn_f 5: black 2, [15: repeat 1] white 4, black 2: rows ##.. twice, then ..##.
const PkChar bars = {66, 4, 3, 5, true, pk_nybbles({2, 15, 4, 2})};
const std::string bars_pbm = glyph({"##..", "##..", "..##"});

struct Unpacked {
    Result r;
    std::vector<std::string> files;  // contents of the named outputs ("" when absent)
};

// Runs the tool in a fresh folder with the font written as f.pk.
Unpacked unpack(const std::string& pk, const std::vector<std::string>& args, const std::vector<std::string>& outputs,
           const std::string& font_name = "f.pk") {
    TempDir dir;
    dir.write(font_name, pk);
    Unpacked run;
    run.r = run_tool("glyphunpack", args, "", dir.path());
    for (const std::string& o : outputs) {
        FILE* f = std::fopen(dir.file(o).c_str(), "rb");
        if (f) std::fclose(f);
        run.files.push_back(f ? dir.read(o) : "");
    }
    return run;
}

std::string tail(long long bytes) { return "glyphunpack: " + std::to_string(bytes) + " bytes read from packed file.\n"; }

TEST(Glyphunpack, BothRasterForms) {
    const std::string pk = pk_font({pk_short_char(cross), pk_short_char(bars)});
    const Unpacked run = unpack(pk, {"f.pk", "-c", "65", "A.pbm", "B.pbm"}, {"A.pbm", "B.pbm"});
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.r.err, banner + tail(static_cast<long long>(pk.size())));
    EXPECT_EQ(run.files[0], cross_pbm);
    EXPECT_EQ(run.files[1], bars_pbm);
}

TEST(Glyphunpack, PackedNumbers) {
    // dyn_f 10, one row: 5 (nybble 5) black, 30 (12, 3) white, 59 (0, 1, 0)
    // black, 16 (11, 5: (11 - 10 - 1) * 16 + 5 + 11) white.
    const PkChar c = {1, 5 + 30 + 59 + 16, 1, 10, true, pk_nybbles({5, 12, 3, 0, 1, 0, 11, 5})};
    std::string row = std::string(5, '#') + std::string(30, '.') + std::string(59, '#') + std::string(16, '.');
    Unpacked run = unpack(pk_font({pk_short_char(c)}), {"f", "-c1", "o.pbm"}, {"o.pbm"});
    EXPECT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_EQ(run.files[0], glyph({row}));

    // The large form with two zero nybbles: 0, 0, 1, 2, 3 is 0x123 = 291,
    // so 291 - 15 + (13 - 0) * 16 + 0 = 484 at dyn_f 0; then the
    // two-nybble form at dyn_f 0: (3 - 0 - 1) * 16 + 7 + 0 + 1 = 40.
    const PkChar big = {2, 524, 1, 0, false, pk_nybbles({0, 0, 1, 2, 3, 3, 7})};
    run = unpack(pk_font({pk_extended_char(big)}), {"f", "-c2", "o.pbm"}, {"o.pbm"});
    EXPECT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_EQ(run.files[0], glyph({std::string(484, '.') + std::string(40, '#')}));
}

TEST(Glyphunpack, RepeatCounts) {
    struct RCase {
        const char* what;
        PkChar c;
        std::vector<std::string> rows;
    };
    const std::vector<RCase> cases = {
        // 14 then a packed number: row ##.. (black 2, white 2) three times more.
        {"repeat by 14", {3, 4, 5, 5, true, pk_nybbles({2, 14, 3, 2, 4})}, {"##..", "##..", "##..", "##..", "####"}},
        // A run that spans rows: white 6 fills ..## and ...., black 2 ends.
        {"runs across rows", {3, 4, 3, 7, false, pk_nybbles({2, 2, 6, 2})}, {"..##", "....", "..##"}},
        // A repeat count set inside the second row applies to that row.
        {"repeat set mid-row", {3, 3, 4, 5, true, pk_nybbles({3, 1, 15, 1, 1, 3})}, {"###", ".#.", ".#.", "###"}},
        // The repeat count of 14 may itself be led by 15: the 15 is then
        // overruled by the number after it.
        {"14 then 15", {3, 2, 4, 5, true, pk_nybbles({14, 15, 2, 2, 2})}, {"##", "##", "##", ".."}},
    };
    for (const RCase& c : cases) {
        const Unpacked run = unpack(pk_font({pk_short_char(c.c)}), {"f", "-c3", "o.pbm"}, {"o.pbm"});
        EXPECT_EQ(run.r.status, 0) << c.what << run.r.err;
        EXPECT_EQ(run.files[0], glyph(c.rows)) << c.what;
    }
}

// Found by fuzzing: a few bytes of runs describing a 65535 x 65535 glyph
// made the tool allocate its 4 GB raster. Rasters above 2^28 pixels are
// refused; one at the limit's side length but short still unpacks.
TEST(Glyphunpack, HugeRunLengthGlyphRefused) {
    const PkChar huge = {65, 65535, 65535, 8, false, pk_nybbles({0, 0, 15, 15, 15, 15, 15, 15, 15, 15})};
    const Unpacked refused = unpack(pk_font({pk_long_char(huge, 65)}), {"f", "-c65", "A.pbm"}, {"A.pbm"});
    EXPECT_EQ(refused.r.status, 1);
    EXPECT_EQ(refused.r.err, banner + "glyphunpack: out of memory allocating bitmap\n");
    EXPECT_EQ(refused.files[0], "");
    // 16384 x 2, all white in one run: within the limit.
    const PkChar wide = {65, 16384, 2, 8, false, pk_nybbles({0, 0, 0, 7, 15, 11, 7})};
    const Unpacked ok = unpack(pk_font({pk_long_char(wide, 65)}), {"f", "-c65", "A.pbm"}, {"A.pbm"});
    EXPECT_EQ(ok.r.status, 0) << ok.r.err;
    EXPECT_EQ(ok.files[0], pbm(16384, 2, std::vector<int>(32768, 0)));
}

TEST(Glyphunpack, RasterErrors) {
    const std::string more = "glyphunpack: bad pk file (more bits than required)\n";
    const std::string length = "glyphunpack: bad pk file (bad packet length)\n";
    struct ECase {
        const char* what;
        std::string pk;
        std::string err;
    };
    PkChar long_run = bars;
    long_run.raster = pk_nybbles({2, 15, 4, 3});  // one black too many
    PkChar far_repeat = bars;
    far_repeat.raster = pk_nybbles({2, 14, 3, 2, 2});  // row repeated past the third row
    PkChar short_runs = bars;
    short_runs.raster = pk_nybbles({2, 15, 4, 1});  // last row not finished
    PkChar raster_cut = cross;
    raster_cut.raster = cross.raster.substr(0, 1);
    const std::string cut_packet = pk_short_char(raster_cut);
    PkChar fifteens = bars;
    fifteens.raster = "\xff\xff\xff";
    const ECase cases[] = {
        {"run past the last row", pk_font({pk_short_char(long_run)}), more},
        {"repeat past the last row", pk_font({pk_short_char(far_repeat)}), more},
        // The padding nybble 0 starts a large number that ends the glyph.
        {"file ends inside a row", pk_preamble() + pk_short_char(short_runs), length},
        {"bit-map packet too short", pk_font({cut_packet}), length},
        {"packet longer than its raster", pk_font({pk_short_char(bars) + "x"}).replace(1 + pk_preamble().size(), 1, "\x0b"),
         length},
        {"15s up to the end of the file", pk_preamble() + pk_short_char(fifteens), length},
    };
    for (const ECase& c : cases) {
        const Unpacked run = unpack(c.pk, {"f", "-c65", "A.pbm", "B.pbm"}, {"A.pbm", "B.pbm"});
        EXPECT_EQ(run.r.status, 1) << c.what;
        EXPECT_EQ(run.r.err, banner + c.err) << c.what;
        EXPECT_EQ(run.files[0] + run.files[1], "") << c.what;
    }
}

TEST(Glyphunpack, FileStructure) {
    const std::string a = pk_short_char(cross);
    struct SCase {
        const char* what;
        std::string pk;
        std::string err;
        int status;
        bool written;
    };
    const std::string pre = pk_preamble();
    const SCase cases[] = {
        {"not pre", "\xf6" + pre.substr(1) + a, "glyphunpack: bad PK file (pre command missing)\n", 1, false},
        {"empty file", "", "glyphunpack: bad PK file (pre command missing)\n", 1, false},
        {"wrong id", "\xf7\x83" + pre.substr(2) + a, "glyphunpack: wrong version of packed file\n", 1, false},
        {"aspect not 1:1", pk_font({a}, pk_preamble(65536, 70000)), "glyphunpack: Warning: aspect ratio not 1:1\n", 0, true},
        {"specials and no-ops between characters",
         pk_font({"\xf0\x03" "abc" "\xf3" + be_bytes(2, 4) + "xy\xf4" "abcd\xf6\xf6", a, "\xf1" + be_bytes(1, 2) + "z"}), "", 0, true},
        {"unexpected flag byte", pre + "\xfa" + a, "glyphunpack: unexpected flag byte 250\n", 1, false},
        {"pre again between characters", pre + a + "\xf7", "glyphunpack: unexpected flag byte 247\n", 1, true},
        // The end of the file reads as 255.
        {"no post", pre + a, "glyphunpack: unexpected flag byte 255\n", 1, true},
        {"special longer than the file", pre + "\xf3" + be_bytes(0x7fffffff, 4) + "abc",
         "glyphunpack: unexpected flag byte 255\n", 1, false},
    };
    for (const SCase& c : cases) {
        const Unpacked run = unpack(c.pk, {"f.pk", "-c65", "A.pbm"}, {"A.pbm"});
        std::string err = banner + c.err;
        if (c.status == 0) err += tail(static_cast<long long>(c.pk.size()));
        EXPECT_EQ(run.r.status, c.status) << c.what;
        EXPECT_EQ(run.r.err, err) << c.what;
        EXPECT_EQ(run.files[0], c.written ? cross_pbm : "") << c.what;
    }
}

TEST(Glyphunpack, WrittenGlyphsSurviveALaterError) {
    const std::string pk = pk_preamble() + pk_short_char(cross) + "\xfa";
    const Unpacked run = unpack(pk, {"f", "-c65", "A.pbm"}, {"A.pbm"});
    EXPECT_EQ(run.r.status, 1);
    EXPECT_EQ(run.r.err, banner + "glyphunpack: unexpected flag byte 250\n");
    EXPECT_EQ(run.files[0], cross_pbm);
}

TEST(Glyphunpack, PreambleForms) {
    // The same 4 x 3 runs in the three forms, and a wide glyph in runs.
    PkChar ext = bars;
    ext.code = 67;
    // dyn_f 13: 0, 0, 15, 9, 2 is 0xf92 = 3986, and 3986 - 15 + 0 + 13 =
    // 3984 black; 0xfb2 = 4018 gives 4016 white: the rest of the first row
    // and the whole second row.
    const PkChar wide2 = {68, 4000, 2, 13, true, pk_nybbles({0, 0, 15, 9, 2, 0, 0, 15, 11, 2})};
    PkChar lng = bars;
    const std::string pk =
        pk_font({pk_short_char(bars), pk_extended_char(ext), pk_long_char(lng, 69), pk_extended_char(wide2)});
    const Unpacked run = unpack(pk, {"f", "-c", "66", "B.pbm", "C.pbm", "D.pbm", "E.pbm"},
                           {"B.pbm", "C.pbm", "D.pbm", "E.pbm"});
    EXPECT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_EQ(run.r.err, banner + tail(static_cast<long long>(pk.size())));
    EXPECT_EQ(run.files[0], bars_pbm);
    EXPECT_EQ(run.files[1], bars_pbm);
    EXPECT_EQ(run.files[2], glyph({std::string(3984, '#') + std::string(16, '.'), std::string(4000, '.')}));
    EXPECT_EQ(run.files[3], bars_pbm);
}

TEST(Glyphunpack, SkippedAndMissingCharacters) {
    PkChar zero = {70, 5, 0, 5, false, ""};
    const std::string pk = pk_font({pk_short_char(cross), pk_long_char(bars, 300), pk_long_char(bars, -2), pk_short_char(zero),
                                 pk_short_char(cross), pk_long_char({71, 70000, 1, 5, false, "abc"}, 71)});
    const Unpacked run = unpack(pk, {"f", "-c", "65", "A.pbm", "B.pbm", "-c70", "F.pbm", "G.pbm"},
                           {"A.pbm", "B.pbm", "F.pbm", "G.pbm"});
    EXPECT_EQ(run.r.status, 0);
    EXPECT_EQ(run.r.err, banner + "glyphunpack: Character 300 out of range\nglyphunpack: Character -2 out of range\n"
                                  "glyphunpack: Warning: No character in position 66 (file B.pbm).\n"
                                  "glyphunpack: Warning: No character in position 71 (file G.pbm).\n" +
                             tail(static_cast<long long>(pk.size())));
    EXPECT_EQ(run.files[0], cross_pbm);  // the second 65 is skipped: its name is gone
    EXPECT_EQ(run.files[1], "");
    EXPECT_EQ(run.files[2], "P4\n5 0\n");
    EXPECT_EQ(run.files[3], "");
}

TEST(Glyphunpack, CommandLine) {
    const std::string pk = pk_font({pk_short_char(cross), pk_short_char(bars)});
    const std::string ok = banner + tail(static_cast<long long>(pk.size()));
    struct LCase {
        const char* what;
        std::string font_name;
        std::vector<std::string> args;
        std::string err;
        int status;
        std::string a, b;  // A.pbm, B.pbm afterwards
    };
    const std::string long_name = std::string(200, 'n') + ".pk";
    const LCase cases[] = {
        {".pk appended", "f.pk", {"f", "-c", "65", "A.pbm"}, ok, 0, cross_pbm, ""},
        {"path kept, .pk appended", "f.pk", {"./f", "-c", "65", "A.pbm"}, ok, 0, cross_pbm, ""},
        {"a dot in the name: unchanged", "f.300pk", {"f.300pk", "-c", "65", "A.pbm"}, ok, 0, cross_pbm, ""},
        {"-c attached", "f.pk", {"f", "-c65", "A.pbm", "B.pbm"}, ok, 0, cross_pbm, bars_pbm},
        {"-C", "f.pk", {"f", "-C", "66", "B.pbm"}, ok, 0, "", bars_pbm},
        {"later name for a code wins", "f.pk", {"f", "-c65", "X.pbm", "-c65", "A.pbm"}, ok, 0, cross_pbm, ""},
        {"no number: code 0", "f.pk", {"f", "-cx", "A.pbm"}, banner + "glyphunpack: Warning: No character in position 0 (file A.pbm).\n" + tail(static_cast<long long>(pk.size())), 0, "", ""},
        {"long font name", long_name, {long_name, "-c65", "A.pbm"}, ok, 0, cross_pbm, ""},
        {"no arguments", "f.pk", {}, banner + usage, 1, "", ""},
        {"-c last", "f.pk", {"f", "A.pbm", "-c"}, banner + usage, 1, "", ""},
        {"other option", "f.pk", {"f", "-x", "A.pbm"}, banner + usage, 1, "", ""},
        {"code 256", "f.pk", {"f", "-c", "256", "A.pbm"}, banner + "glyphunpack: character must be in range 0 to 255 (-c)\n", 1, "", ""},
        {"negative code", "f.pk", {"f", "-c-1", "A.pbm"}, banner + "glyphunpack: character must be in range 0 to 255 (-c)\n", 1, "", ""},
        {"code 256 without a file is no error", "f.pk", {"f", "-c65", "A.pbm", "-c", "256"}, ok, 0, cross_pbm, ""},
        {"missing font", "f.pk", {"g", "A.pbm"}, banner + "glyphunpack: g.pk: No such file or directory\n", 1, "", ""},
    };
    for (const LCase& c : cases) {
        const Unpacked run = unpack(pk, c.args, {"A.pbm", "B.pbm"}, c.font_name);
        EXPECT_EQ(run.r.status, c.status) << c.what;
        EXPECT_EQ(run.r.err, c.err) << c.what;
        EXPECT_EQ(run.files[0], c.a) << c.what;
        EXPECT_EQ(run.files[1], c.b) << c.what;
    }

    // 257 names from code 0: the last has no code.
    std::vector<std::string> args = {"f"};
    for (int i = 0; i < 257; ++i) args.push_back(std::to_string(i) + ".pbm");
    const Unpacked run = unpack(pk, args, {});
    EXPECT_EQ(run.r.status, 1);
    EXPECT_EQ(run.r.err, banner + "glyphunpack: character must be in range 0 to 255 (-c)\n");

    // The font from standard input, a glyph to standard output.
    const Result r = run_tool("glyphunpack", {"-", "-c66", "-"}, pk);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, bars_pbm);
}

// The folder part of a name is not searched for a dot.
TEST(Glyphunpack, DotInFolderName) {
    TempDir dir;
    run_program("mkdir", {dir.file("fonts.d")});
    write_file(dir.file("fonts.d/f.pk"), pk_font({pk_short_char(cross)}));
    const Result r = run_tool("glyphunpack", {"fonts.d/f", "-c65", "A.pbm"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("A.pbm"), cross_pbm);
}

std::string rich_font() {
    // 0, 0, 3, 8, 4 is 0x384 = 900 - 15 + 13 = 898 black, then 2 white.
    const PkChar wide = {68, 300, 3, 13, true, pk_nybbles({0, 0, 3, 8, 4, 2})};
    return pk_font({"\xf0\x02" "ab", pk_short_char(cross), pk_short_char(bars), pk_extended_char(wide), pk_long_char(bars, 69)});
}

TEST(Glyphunpack, EveryPrefixEndsCleanly) {
    const std::string pk = rich_font();
    const Unpacked full = unpack(pk, {"f", "-c65", "A", "B", "C", "D", "E"}, {"A", "D", "E"});
    ASSERT_EQ(full.r.status, 0) << full.r.err;
    EXPECT_EQ(full.files[0], cross_pbm);
    EXPECT_EQ(full.files[1], glyph({std::string(300, '#'), std::string(300, '#'), std::string(298, '#') + ".."}));
    EXPECT_EQ(full.files[2], bars_pbm);
    for (std::size_t n = 0; n < pk.size(); ++n) {
        TempDir dir;
        dir.write("f.pk", pk.substr(0, n));
        const Result r = run_program("timeout", {"20", tool_path("glyphunpack"), "f", "-c65", "A", "B", "C", "D", "E"},
                                     "", dir.path());
        EXPECT_TRUE(ends_cleanly(r)) << "prefix " << n;
    }
}

TEST(Glyphunpack, CorruptedBytesEndCleanly) {
    const std::string pk = rich_font();
    std::mt19937 gen(11);
    for (std::size_t i = 0; i < pk.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            std::string bad = pk;
            bad[i] = static_cast<char>(k == 0 ? 0xff : k == 1 ? 0x00 : gen() & 255);
            TempDir dir;
            dir.write("f.pk", bad);
            const Result r = run_program(
                "timeout", {"20", tool_path("glyphunpack"), "f", "-c65", "A", "B", "C", "D", "E"}, "", dir.path());
            EXPECT_TRUE(ends_cleanly(r)) << "byte " << i;
        }
    }
}

// METAFONT draws the glyphs, gftopk packs them (choosing dyn_f and the
// bit-map form itself), pk2bm shows them as rows of '*'.
TEST(Glyphunpack, AgreesWithTeXFontTools) {
    for (const char* tool : {"inimf", "gftopk", "pk2bm"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed (texlive-binaries)";
    TempDir dir;
    dir.write("g.mf",
              "delimiters ();\n"
              "def -- = {curl 1}..{curl 1} enddef;\n"
              "fontmaking:=1; proofing:=0; hppp:=1; vppp:=1; designsize:=10; mag:=1;\n"
              "picture p;\n"
              "def ch(expr c, w) = charcode:=c; charwd:=w; chardx:=w; shipout p; p:=nullpicture; enddef;\n"
              "p:=nullpicture;\n"
              // A frame with a hole.
              "addto p contour (0,0)--(9,0)--(9,7)--(0,7)--cycle;\n"
              "addto p contour (2,2)--(2,5)--(6,5)--(6,2)--cycle; ch(65, 9);\n"
              // A disk: many repeated rows.
              "addto p contour (20,0)..(40,20)..(20,40)..(0,20)..cycle; ch(66, 40);\n"
              // A checkerboard: the bit-map form is shorter.
              "for i=0 step 1 until 7: for j=0 step 1 until 7: if odd(i+j): "
              "addto p contour (i,j)--(i+1,j)--(i+1,j+1)--(i,j+1)--cycle; fi endfor endfor ch(67, 8);\n"
              // A bar wider than 255: the extended short form.
              "addto p contour (0,0)--(300,0)--(300,3)--(0,3)--cycle; ch(68, 300);\n"

              "end\n");
    const std::string dirp = dir.path();
    Result r = run_program("sh", {"-c", "cd '" + dirp +
                                            "' && MFINPUTS=.: inimf ./g.mf </dev/null >/dev/null 2>&1 && "
                                            "gftopk ./g.72gf ./g.pk >/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool("glyphunpack", {"g", "-c65", "A", "B", "C", "D"}, "", dirp);
    ASSERT_EQ(r.status, 0) << r.err;
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const Result peer = run_program("pk2bm", {"-b", "-c", std::string(1, static_cast<char>('A' + i)), "g.pk"}, "", dirp);
        ASSERT_EQ(peer.status, 0) << peer.err;
        // Rows of '*' and ' ' after the header lines and a blank line.
        std::vector<std::string> rows;
        std::size_t pos = peer.out.find("\n\n");
        ASSERT_NE(pos, std::string::npos);
        std::string body = peer.out.substr(pos + 2);
        int width = 0;
        {
            const std::size_t w = peer.out.find("width : ");
            ASSERT_NE(w, std::string::npos);
            width = std::atoi(peer.out.c_str() + w + 8);
        }
        for (std::size_t at = 0; at < body.size();) {
            std::size_t nl = body.find('\n', at);
            if (nl == std::string::npos) nl = body.size();
            std::string line = body.substr(at, nl - at);
            at = nl + 1;
            if (line.empty()) continue;
            // pk2bm indents rows by two spaces and may drop trailing blanks.
            line = line.substr(std::min<std::size_t>(2, line.size()));
            line.resize(static_cast<std::size_t>(width), ' ');
            for (char& ch : line) ch = ch == '*' ? '#' : '.';
            rows.push_back(line);
        }
        const Map m = parse_map(dir.read(names[i]));
        EXPECT_EQ(m.cols, width) << names[i];
        EXPECT_EQ(dir.read(names[i]), glyph(rows, width)) << names[i] << "\n" << peer.out;
    }
}

}  // namespace
