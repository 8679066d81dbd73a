// Runs a built tool as a child process and builds small map fixtures, so that
// tool tests are tables of command-line cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_tools {

struct Result {
    int status = -1;      // exit status, or 128 + signal number
    bool signaled = false;  // killed by a signal: always a fault
    std::string out;
    std::string err;
};

// Runs bin/<tool> with args, feeding `in` on standard input. cwd, when not
// empty, is the working folder of the child.
Result run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& in = "",
             const std::string& cwd = "");
// Runs any program (found on PATH when it has no '/').
Result run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& in = "", const std::string& cwd = "");
std::string tool_path(const std::string& tool);
bool have_program(const std::string& program);

// Map fixtures from samples. Raw variants write 2-byte samples above 255.
std::string pbm(int cols, int rows, const std::vector<int>& bits, bool plain = false);
std::string pgm(int cols, int rows, int maxval, const std::vector<int>& samples, bool plain = false);
std::string ppm(int cols, int rows, int maxval, const std::vector<int>& samples, bool plain = false);

// A parsed map, from the output of a tool. Samples are in file order
// (three a pixel for color maps; bit maps give 1 for black).
struct Map {
    char kind = 0;  // '1' to '6'
    int cols = 0, rows = 0, maxval = 0;
    std::vector<int> samples;
};
// Throws std::runtime_error on a malformed map.
Map parse_map(const std::string& bytes);

// A folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const;  // returns its path
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// `tool args` reading `file` through `cat file |`, its output and messages
// thrown away: the tool's exit status (-1 when it did not exit) and the
// largest peak resident size in KB of the shell, cat and the tool.
struct PeakRun {
    int status = -1;
    long kb = -1;
};
PeakRun peak_through_pipe(const std::string& tool, const std::vector<std::string>& args, const std::string& file);
// The same peak for a run that must succeed; -1 when the tool fails.
long peak_kb_through_pipe(const std::string& tool, const std::vector<std::string>& args, const std::string& file);

// The peak resident size in KB that GNU time's "-f %M -o report" wrote, or -1.
// After a failed run time puts a status line first; the figure is the last line.
long time_report_kb(const std::string& report);

// True under AddressSanitizer, whose shadow memory (and slowness) leaves
// absolute bounds on a tool's peak memory meaningless.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif
#else
inline constexpr bool sanitized_build = false;
#endif

}  // namespace testing_tools
