/*
 * Runs the textshade tool as a child process and checks its exact exit status, standard output and
 * standard error against tables of expected results. Each expected gray map is built with pgm at
 * maxval 127, where a cell is 127 minus the ink of the characters drawn there, divided by the -d
 * value; ink_of gives the ink of each 7-bit code. A line starting with + overstrikes the line
 * before it and adds its ink, and a byte with the high bit set shades as its low seven bits with
 * one warning. peak_kb forks the tool directly to measure its peak memory, so that a tall map can
 * be checked not to grow with its height.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

// Printed on standard error, with status 1, for each malformed command line in the table below.
const std::string usage = "usage: textshade [-d <val>] height width [asciifile]\n";
// Expected once per run on standard error, however many high-bit bytes the input holds: the 0xC1
// case has two such bytes and still expects one line.
const std::string warning = "(Warning: non-ASCII char(s) in input)\n";

// One run of the tool: the arguments after the tool name, the bytes fed on standard input, and the
// exact stdout, stderr and exit status expected; what labels any failure.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

// Worked from ink_of: '#' has ink 127, so at -d 2 it leaves 127 - 63 = 64. 'a' (97) struck three
// times at -d 3 gives 291 / 3 = 97, leaving 30. 'a' then '.' (4) gives 101, leaving 26. A byte
// 0xC1 shades as 0x41 'A', ink 73, leaving 54.
TEST(Textshade, Cases) {
    const Case cases[] = {
        {"empty input is white", {"2", "3"}, "", pgm(3, 2, 127, {127, 127, 127, 127, 127, 127}), "", 0},
        {"# is black, blank white, dot 123", {"1", "4"}, "# .", pgm(4, 1, 127, {0, 127, 123, 127}), "", 0},
        {"divisor 2 halves the ink", {"-d", "2", "1", "1"}, "#", pgm(1, 1, 127, {64}), "", 0},
        // 127 + 19 = 146 is more than white holds: clamped to black.
        {"M overstruck by a dash", {"1", "1"}, "M\n+-", pgm(1, 1, 127, {0}), "", 0},
        {"overstrike at divisor 2: 146 / 2", {"-d", "2", "1", "1"}, "M\n+-", pgm(1, 1, 127, {54}), "", 0},
        {"three overstrikes at divisor 3", {"-d", "3", "1", "2"}, "a\n+a\n+a", pgm(2, 1, 127, {30, 127}), "", 0},
        {"overstrike starts at column 0", {"1", "3"}, "ab\n+.", pgm(3, 1, 127, {26, 29, 127}), "", 0},
        {"blank line is a white row", {"3", "1"}, "#\n\n#", pgm(1, 3, 127, {0, 127, 0}), "", 0},
        {"rows after the text are white", {"3", "2"}, "#\n", pgm(2, 3, 127, {0, 127, 127, 127, 127, 127}), "", 0},
        {"+ at the very end", {"2", "1"}, "#\n+", pgm(1, 2, 127, {0, 127}), "", 0},
        {"+ not after a line end is ink", {"1", "1"}, "+", pgm(1, 1, 127, {84}), "", 0},
        {"characters past the width are dropped", {"2", "2"}, "###\n.", pgm(2, 2, 127, {0, 0, 123, 127}), "", 0},
        {"lines past the height are not used", {"1", "1"}, "#\n.\n.", pgm(1, 1, 127, {0}), "", 0},
        {"tab and carriage return take a cell", {"1", "3"}, "\t\r#", pgm(3, 1, 127, {127, 127, 0}), "", 0},
        {"0xC1 is A, warned once", {"1", "3"}, "\xc1\xc1" "A", pgm(3, 1, 127, {54, 54, 54}), warning, 0},
        {"0x80 is code 0", {"2", "1"}, "\x80\n\xa3", pgm(1, 2, 127, {127, 0}), warning, 0},
        {"lone - is not -d", {"-", "1", "1"}, "", "", usage, 1},
        {"other option", {"-x", "1", "1"}, "", "", usage, 1},
        {"-d without a number", {"-d", "x", "1", "1"}, "", "", usage, 1},
        {"-d and one size", {"-d", "2", "1"}, "", "", usage, 1},
        {"height not a number", {"h", "1"}, "", "", usage, 1},
        {"width not a number", {"1", "w"}, "", "", usage, 1},
        {"one argument", {"1"}, "", "", usage, 1},
        {"six arguments", {"-d", "1", "1", "1", "f", "g"}, "", "", usage, 1},
        {"two files", {"1", "1", "f", "g"}, "", "", usage, 1},
        {"height 0", {"0", "1"}, "", "", "textshade: height is less than 1\n", 1},
        {"width -1", {"1", "-1"}, "", "", "textshade: width is less than 1\n", 1},
        {"divisor 0", {"-d", "0", "1", "1"}, "", "", "textshade: divisor must be 1 or more, not 0\n", 1},
        {"negative divisor", {"-d", "-2", "1", "1"}, "", "", "textshade: divisor must be 1 or more, not -2\n", 1},
        {"missing file", {"1", "1", "/nonexistent/t"}, "", "", "textshade: /nonexistent/t: No such file or directory\n",
         1},
    };
    // Every field is compared even for failing runs, so an error case must also leave standard
    // output empty.
    for (const Case& c : cases) {
        const Result r = run_tool("textshade", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Every code's ink, 16 a row, from code 0.
constexpr int ink_of[128] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   33,  27,  127, 112, 37,  32,  10,  17,  17,  42,  43,  11,  19,  4,   16,
    48,  40,  50,  104, 57,  53,  57,  22,  56,  57,  20,  21,  17,  28,  17,  63,
    64,  73,  82,  24,  68,  60,  56,  56,  85,  40,  42,  112, 22,  127, 112, 20,
    96,  32,  98,  83,  26,  85,  54,  87,  80,  76,  90,  36,  16,  36,  94,  19,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 42,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
};

TEST(Textshade, EveryCodeHasItsInk) {
    // One line of every code but the line end, then the same codes with the
    // high bit set, which must print as their low seven bits.
    std::string line;
    std::vector<int> want;
    // The newline is skipped because it would end the line, so the first row holds 127 codes and
    // the map is 127 wide.
    for (int code = 0; code < 128; ++code) {
        if (code == '\n') continue;
        line += static_cast<char>(code);
        want.push_back(127 - ink_of[code]);
    }
    std::string high;
    // Setting bit 7 on each code makes the second row's bytes, and each of its cells must equal
    // the first row's cell; the whole run warns only once.
    for (char ch : line) high += static_cast<char>(static_cast<unsigned char>(ch) | 0x80);
    const int width = static_cast<int>(line.size());
    std::vector<int> both = want;
    both.insert(both.end(), want.begin(), want.end());
    const Result r = run_tool("textshade", {"2", std::to_string(width)}, line + "\n" + high);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, pgm(width, 2, 127, both));
    EXPECT_EQ(r.err, warning);
}

// Here H plus the underscore gives 85 + 19 = 104, leaving 23, and i alone gives 105, leaving 22.
// The + line merges into the first row, so the second row stays white.
TEST(Textshade, ReadsNamedFile) {
    TempDir dir;
    const std::string path = dir.write("t.txt", "Hi\n+_\n");
    // H 85, i 105; the underscore (19) adds to H only.
    const Result r = run_tool("textshade", {"-d", "1", "2", "2", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pgm(2, 2, 127, {23, 22, 127, 127}));
}

// Peak resident size in KB of textshade with args, reading an empty text
// and writing to /dev/null.
long peak_kb(const std::vector<std::string>& args) {
    // The child points stdin and stdout at /dev/null, so the tool reads empty text and its output
    // is not captured. Stderr stays inherited.
    std::vector<std::string> argv_s = {tool_path("textshade")};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        // _exit skips the parent's exit handlers in the forked child. Status 127 then makes the
        // parent return -1.
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0) _exit(127);
        std::vector<char*> argv;
        // The data() pointers stay valid because argv_s lives until execv replaces the process.
        for (std::string& s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage_of{};
    // wait4 also collects the child's resource usage. A failed fork, a wait error, a signal or any
    // nonzero exit returns -1, which the callers' ASSERT_GT then reports.
    if (pid < 0 || wait4(pid, &status, 0, &usage_of) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // ru_maxrss is reported in kilobytes on Linux.
    return usage_of.ru_maxrss;
}

// Compares 8000 rows against 10 rows at width 3000, and the difference must stay under 4 MB.
// Sanitizer runtimes add memory of their own, so the 16 MB total limit applies only to plain
// builds.
TEST(Textshade, TallMapKeepsOneRow) {
    // 3000 x 8000 samples are 48 MB held whole; one row is 6 KB.
    const long tall_kb = peak_kb({"8000", "3000"});
    const long short_kb = peak_kb({"10", "3000"});
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    if (!sanitized_build) {
        EXPECT_LT(tall_kb, 16 * 1024);
    }
}

}  // namespace
