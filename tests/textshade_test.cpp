#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"

using namespace testing_tools;

namespace {

const std::string usage = "usage: textshade [-d <val>] height width [asciifile]\n";
const std::string warning = "(Warning: non-ASCII char(s) in input)\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string in, out, err;
    int status;
};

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
    for (const Case& c : cases) {
        const Result r = run_tool("textshade", c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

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
    std::vector<std::string> argv_s = {tool_path("textshade")};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0) _exit(127);
        std::vector<char*> argv;
        for (std::string& s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage_of{};
    if (pid < 0 || wait4(pid, &status, 0, &usage_of) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage_of.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(Textshade, TallMapKeepsOneRow) {
    // 3000 x 8000 samples are 48 MB held whole; one row is 6 KB.
    const long tall_kb = peak_kb({"8000", "3000"});
    const long short_kb = peak_kb({"10", "3000"});
    ASSERT_GT(tall_kb, 0);
    ASSERT_GT(short_kb, 0);
    EXPECT_LT(tall_kb - short_kb, 4 * 1024) << "grows with the height";
    if (!sanitized) {
        EXPECT_LT(tall_kb, 16 * 1024);
    }
}

}  // namespace
