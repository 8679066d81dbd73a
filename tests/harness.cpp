/*
 * Implements the test harness: child processes with captured standard streams, Netpbm fixture
 * writers and a matching parser, temporary folders, and peak-memory measurement. run_tool resolves
 * a tool under TOOL_DIR and hands it to run_program, which forks, wires three pipes onto the
 * child's standard descriptors and then pumps input and output through a single poll loop until
 * both outputs close. have_program reuses run_program with a shell. pbm, pgm and ppm share the
 * header and samples_body helpers, and parse_map reads their output back. peak_through_pipe forks
 * a shell pipeline and reads the child's resource usage from wait4.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef TOOL_DIR
#error "TOOL_DIR must name the folder of the built tools"
#endif

namespace testing_tools {

// TOOL_DIR is fixed at compile time; the build fails without it.
std::string tool_path(const std::string& tool) { return std::string(TOOL_DIR) + "/" + tool; }

// Any pipe or fork failure throws std::runtime_error, and a child that cannot change folder or
// exec exits with status 127.
Result run_program(const std::string& program, const std::vector<std::string>& args, const std::string& in,
                const std::string& cwd) {
    int to_child[2], from_out[2], from_err[2];
    if (pipe(to_child) || pipe(from_out) || pipe(from_err)) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Child side: the pipe ends are duplicated onto descriptors 0, 1 and 2, and all six originals
    // are then closed. If the child kept to_child[1], its own standard input would never reach end
    // of file. If it kept the extra write ends of the output pipes, the parent would never see end
    // of file.
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_out[1], 1);
        dup2(from_err[1], 2);
        for (int fd : {to_child[0], to_child[1], from_out[0], from_out[1], from_err[0], from_err[1]}) close(fd);
        // A missing working folder and a missing program both show up as status 127.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // argv[0] is the program exactly as given; execvp searches PATH only when the name has no
        // '/'.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // _exit skips the parent's exit handlers and stdio flushing, which the forked copy must
        // not run.
        _exit(127);
    }
    // The parent drops the ends it does not use. Closing the write ends of the output pipes is
    // what lets read return 0 once the child exits.
    close(to_child[0]);
    close(from_out[1]);
    close(from_err[1]);
    // This is process-wide. A write to a child that has closed its input then fails with EPIPE,
    // which is handled below, instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);  // the child may stop reading early
    // Non-blocking, so a write after POLLOUT returns a partial count rather than blocking while
    // the child waits for its output to be drained.
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);

    Result r;
    std::size_t written = 0;
    int in_fd = to_child[1];
    // Empty input closes the pipe at once, so the child sees end of file immediately.
    if (in.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // Only the two output pipes keep the loop running; input still unwritten when both close is
    // abandoned and closed after the loop.
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        // The poll set is rebuilt on each pass, so closed descriptors drop out.
        if (out_open) fds[n++] = {from_out[0], POLLIN, 0};
        if (err_open) fds[n++] = {from_err[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // The timeout of -1 waits without limit, and a signal interruption simply polls again.
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < n; ++i) {
            // revents can also report POLLHUP or POLLERR; the read below then returns 0 or fails,
            // and the stream is closed.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = write(in_fd, in.data() + written, in.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // Any error other than EAGAIN, such as EPIPE from a child that stopped reading,
                // counts the rest of the input as written so the pipe gets closed. EAGAIN waits
                // for the next poll.
                if (w < 0 && errno != EAGAIN) written = in.size();
                if (written == in.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[i].fd);
                (fds[i].fd == from_out[0] ? out_open : err_open) = false;
            } else {
                (fds[i].fd == from_out[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    // waitpid is retried while interrupted; status stays 0 if it fails for another reason.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell convention: death by signal 11 gives status 139.
    if (WIFSIGNALED(status)) {
        r.signaled = true;
        r.status = 128 + WTERMSIG(status);
    } else {
        r.status = WEXITSTATUS(status);
    }
    return r;
}

Result run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& in,
             const std::string& cwd) {
    return run_program(tool_path(tool), args, in, cwd);
}

// The name is pasted unquoted into a shell command, so it is read as shell words; status 0 from
// command -v means it was found.
bool have_program(const std::string& program) {
    return run_program("sh", {"-c", "command -v " + program + " >/dev/null"}).status == 0;
}

namespace {

// Bit maps (P1, P4) carry no maxval line. For example, header('6', 2, 1, 255) gives "P6\n2
// 1\n255\n".
std::string header(char kind, int cols, int rows, int maxval) {
    std::string h = std::string("P") + kind + "\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n";
    if (kind != '1' && kind != '4') h += std::to_string(maxval) + "\n";
    return h;
}

// Plain bodies are decimals separated by spaces with one final newline, and an empty list gives an
// empty body. Raw bodies use one byte per sample, or two bytes high first when maxval exceeds 255,
// so 1000 becomes 0x03 0xE8. Samples are not checked against maxval.
std::string samples_body(const std::vector<int>& samples, int maxval, bool plain) {
    std::string body;
    if (plain) {
        for (std::size_t i = 0; i < samples.size(); ++i) body += std::to_string(samples[i]) + (i + 1 < samples.size() ? " " : "\n");
        return body;
    }
    for (int s : samples) {
        if (maxval > 255) body += static_cast<char>((s >> 8) & 0xff);
        body += static_cast<char>(s & 0xff);
    }
    return body;
}

}  // namespace

// Plain output writes one digit per bit with no separators. Raw output packs 8 pixels per byte,
// leftmost pixel in the top bit, and pads each row to whole bytes. For cols 3, bits 1 0 1 become
// 0xA0. In raw mode, bits must hold at least cols * rows entries.
std::string pbm(int cols, int rows, const std::vector<int>& bits, bool plain) {
    std::string out = header(plain ? '1' : '4', cols, rows, 1);
    if (plain) {
        for (std::size_t i = 0; i < bits.size(); ++i) out += bits[i] ? '1' : '0';
        out += '\n';
        return out;
    }
    for (int y = 0; y < rows; ++y) {
        for (int x0 = 0; x0 < cols; x0 += 8) {
            unsigned byte = 0;
            for (int x = x0; x < x0 + 8 && x < cols; ++x)
                if (bits[static_cast<std::size_t>(y * cols + x)]) byte |= 0x80u >> (x - x0);
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string pgm(int cols, int rows, int maxval, const std::vector<int>& samples, bool plain) {
    return header(plain ? '2' : '5', cols, rows, maxval) + samples_body(samples, maxval, plain);
}

// samples holds three values per pixel in red, green, blue order; its length is not checked
// against cols * rows.
std::string ppm(int cols, int rows, int maxval, const std::vector<int>& samples, bool plain) {
    return header(plain ? '3' : '6', cols, rows, maxval) + samples_body(samples, maxval, plain);
}

// Reads the header numbers, then either plain tokens (kinds 1 to 3) or a raw raster (kinds 4 to 6)
// of exactly the expected size. Every malformed case throws std::runtime_error.
Map parse_map(const std::string& bytes) {
    Map m;
    std::size_t pos = 0;
    auto fail = [](const std::string& why) { throw std::runtime_error("malformed map: " + why); };
    // Skips white space and '#' comments, which run to the end of the line.
    auto skip = [&]() {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
    };
    // The 1e9 cap keeps the value inside int before the cast.
    auto number = [&]() {
        skip();
        if (pos >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[pos]))) fail("number expected");
        long v = 0;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos]))) {
            v = v * 10 + (bytes[pos++] - '0');
            if (v > 1000000000) fail("number too large");
        }
        return static_cast<int>(v);
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') fail("bad magic");
    m.kind = bytes[1];
    pos = 2;
    m.cols = number();
    m.rows = number();
    // Bit maps have no maxval field, so maxval is taken as 1.
    m.maxval = (m.kind == '1' || m.kind == '4') ? 1 : number();
    const std::size_t per = (m.kind == '3' || m.kind == '6') ? 3 : 1;
    // n counts samples, three per pixel for color maps; for example, 2x1 P6 gives n = 6.
    const std::size_t n = static_cast<std::size_t>(m.cols) * static_cast<std::size_t>(m.rows) * per;
    // Plain maps read exactly n samples; anything after them is ignored. P1 bits are single '0' or
    // '1' characters and need no separators.
    if (m.kind <= '3') {
        for (std::size_t i = 0; i < n; ++i) {
            if (m.kind == '1') {
                skip();
                if (pos >= bytes.size() || (bytes[pos] != '0' && bytes[pos] != '1')) fail("bit expected");
                m.samples.push_back(bytes[pos++] - '0');
            } else {
                m.samples.push_back(number());
            }
        }
        return m;
    }
    // The one byte after the last header number is taken as the separator without being examined.
    ++pos;  // the single white space before the raster
    if (m.kind == '4') {
        const std::size_t row_bytes = (static_cast<std::size_t>(m.cols) + 7) / 8;
        // The raster must match the expected size exactly, so both short and overlong inputs fail.
        if (bytes.size() - pos != row_bytes * static_cast<std::size_t>(m.rows)) fail("raster size");
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.samples.push_back((static_cast<unsigned char>(bytes[pos + y * row_bytes + x / 8]) >> (7 - x % 8)) & 1);
        return m;
    }
    // Two bytes, high first, above maxval 255, matching samples_body.
    const std::size_t width = m.maxval > 255 ? 2 : 1;
    if (bytes.size() - pos != n * width) fail("raster size");
    for (std::size_t i = 0; i < n; ++i) {
        int v = static_cast<unsigned char>(bytes[pos + i * width]);
        if (width == 2) v = (v << 8) | static_cast<unsigned char>(bytes[pos + i * 2 + 1]);
        m.samples.push_back(v);
    }
    return m;
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "maptest.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the folder; on failure the constructor
    // throws.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    write_file(file(name), bytes);
    return file(name);
}

std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The file is truncated or created; the stream state is checked only after the write.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

// $0 is the file, $1 the tool path and $2 onward the arguments, each quoted so spaces survive.
// With args {"-f"} the script is cat "$0" | "$1" "$2" > /dev/null 2>&1, and the redirection
// applies to the tool. A pipeline's status is its last command's, so the shell's exit status is
// the tool's.
PeakRun peak_through_pipe(const std::string& tool, const std::vector<std::string>& args, const std::string& file) {
    std::string script = "cat \"$0\" | \"$1\"";
    for (std::size_t i = 0; i < args.size(); ++i) script += " \"$" + std::to_string(i + 2) + "\"";
    script += " > /dev/null 2>&1";
    std::vector<std::string> words = {"sh", "-c", script, file, tool_path(tool)};
    words.insert(words.end(), args.begin(), args.end());
    // /bin/sh is exec'd directly, without a PATH search. words holds mutable copies, so data()
    // yields the char pointers execv wants.
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    PeakRun run;
    int status = 0;
    rusage used{};
    // A fork failure, a wait failure or death by signal all return the defaults of -1 and -1.
    // ru_maxrss is in kilobytes on Linux.
    if (pid < 0 || wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status)) return run;
    run.status = WEXITSTATUS(status);
    run.kb = used.ru_maxrss;
    return run;
}

long peak_kb_through_pipe(const std::string& tool, const std::vector<std::string>& args, const std::string& file) {
    const PeakRun run = peak_through_pipe(tool, args, file);
    return run.status == 0 ? run.kb : -1;
}

// A missing file gives -1. After trailing newlines are stripped, the last line must be a number
// and nothing else. For "Command exited with non-zero status 1\n5120\n" the result is 5120, and an
// empty report gives -1.
long time_report_kb(const std::string& report) {
    std::string text;
    try {
        text = read_file(report);
    } catch (const std::exception&) {
        return -1;
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string last = text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
    char* end = nullptr;
    const long kb = std::strtol(last.c_str(), &end, 10);
    return end != last.c_str() && *end == '\0' ? kb : -1;
}

}  // namespace testing_tools
