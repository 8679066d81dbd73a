// Checks shared by the color effect tests: a clean refusal of bad input, and
// the peak memory on a tall color map that arrives through a pipe (the
// streaming tools must keep a few rows, whatever the height).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"

namespace coloreffects {

// A clean refusal: status 1 with one line on standard error from the tool
// itself; a signal or a sanitizer report (which also exits with 1) is not.
inline ::testing::AssertionResult clean_failure(const testing_tools::Result& r, const std::string& tool) {
    if (r.signaled) return ::testing::AssertionFailure() << "killed by a signal";
    if (r.status != 1) return ::testing::AssertionFailure() << "status " << r.status;
    const std::string prefix = tool + ": ";
    if (r.err.rfind(prefix, 0) != 0 || r.err.empty() || r.err.find('\n') != r.err.size() - 1)
        return ::testing::AssertionFailure() << "standard error: " << r.err;
    return ::testing::AssertionSuccess();
}

// The tall map of the memory checks; a sanitizer build runs far slower and
// measures its own shadow memory, so it streams fewer rows and only the
// growth with the height is checked there.
constexpr int tall_cols = 2000;
constexpr int tall_rows = testing_tools::sanitized_build ? 4000 : 40000;
constexpr int short_rows = 10;
constexpr long bound_kb = 16 * 1024;
constexpr long growth_kb = 4 * 1024;

// The header of a raw color map and one row of it with varied colors, so the
// tools have work to do on every pixel.
inline std::string header(int cols, int rows) {
    return "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
}
inline std::string row(int cols) {
    std::string r(static_cast<std::size_t>(cols) * 3, '\0');
    for (int x = 0; x < cols; ++x) {
        r[3 * x] = static_cast<char>(x * 7);
        r[3 * x + 1] = static_cast<char>(x * 13 + 50);
        r[3 * x + 2] = static_cast<char>(255 - x);
    }
    return r;
}

inline bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Streams a cols x rows map into fd from a child process that first closes
// the other descriptors in `others`; returns its pid.
inline pid_t feed(int fd, int cols, int rows, std::initializer_list<int> others) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int o : others)
            if (o >= 0 && o != fd) close(o);
        const std::string line = row(cols);
        bool ok = write_all(fd, header(cols, rows));
        for (int y = 0; ok && y < rows; ++y) ok = write_all(fd, line);
        _exit(ok ? 0 : 1);
    }
    return pid;
}

inline void write_tall_file(const std::string& path, int cols, int rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const std::string line = row(cols);
    std::fputs(header(cols, rows).c_str(), f);
    for (int y = 0; y < rows; ++y) std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

// Peak resident size in KB of the tool alone, run with args and a
// cols x rows map on a pipe as standard input; with second_pipe another such
// map is on a pipe at descriptor 3 (name it "/dev/fd/3" among the args).
// With stdin_pipe false, standard input is /dev/null. -1 when the tool fails.
// GNU time starts the tool and reports its peak: a process forked from this
// test would carry the test's own resident size into the figure.
inline long peak_kb(const std::string& tool, const std::vector<std::string>& args, int cols, int rows,
                    bool second_pipe = false, bool stdin_pipe = true) {
    const testing_tools::TempDir dir;
    const std::string report = dir.file("peak");
    int in[2] = {-1, -1}, extra[2] = {-1, -1};
    if (stdin_pipe && pipe(in) != 0) return -1;
    if (second_pipe && pipe(extra) != 0) return -1;
    std::vector<std::string> argv_s = {"/usr/bin/time", "-f", "%M", "-o", report, testing_tools::tool_path(tool)};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(stdin_pipe ? in[0] : null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (second_pipe) dup2(extra[0], 3);
        for (int fd : {in[0], in[1], extra[0], extra[1], null_fd})
            if (fd > 3) close(fd);
        std::vector<char*> argv;
        for (std::string& s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // A writer whose reader has gone ends on the broken pipe.
    std::vector<pid_t> writers;
    const std::initializer_list<int> fds = {in[0], in[1], extra[0], extra[1]};
    if (stdin_pipe) writers.push_back(feed(in[1], cols, rows, fds));
    if (second_pipe) writers.push_back(feed(extra[1], cols, rows, fds));
    for (int fd : fds)
        if (fd >= 0) close(fd);
    int status = 0;
    const bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    for (pid_t w : writers) waitpid(w, nullptr, 0);
    if (!ok) return -1;
    return testing_tools::time_report_kb(report);
}

// The tool on the tall map against the same tool on a short one: the growth
// must stay small, and outside sanitizer builds the peak below the bound.
inline void expect_streams(const std::string& tool, const std::vector<std::string>& args,
                           bool second_pipe = false) {
    ASSERT_TRUE(testing_tools::have_program("/usr/bin/time")) << "the memory checks need GNU time";
    const long tall_kb = peak_kb(tool, args, tall_cols, tall_rows, second_pipe);
    const long short_kb = peak_kb(tool, args, tall_cols, short_rows, second_pipe);
    ASSERT_GT(tall_kb, 0) << tool << " failed on the tall map";
    ASSERT_GT(short_kb, 0) << tool << " failed on the short map";
    EXPECT_LT(tall_kb - short_kb, growth_kb) << tool << " grows with the height";
    if (!testing_tools::sanitized_build) {
        EXPECT_LT(tall_kb, bound_kb) << tool;
    }
}

}  // namespace coloreffects
