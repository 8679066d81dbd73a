// See fuzz_common.h. Streams are tracked by wrapping fopen/fclose at link
// time (-Wl,--wrap=...), so a run that unwinds past an open stream does not
// leave it, and its buffer, behind for the leak checker.
#include "fuzz_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "maplib/pm.h"
#include "maplib/pnm.h"

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
int __real_fclose(FILE* f);

namespace {
std::vector<FILE*>* open_streams() {
    static std::vector<FILE*> v;
    return &v;
}
FILE* remember(FILE* f) {
    if (f) open_streams()->push_back(f);
    return f;
}
}  // namespace

FILE* __wrap_fopen(const char* path, const char* mode) { return remember(__real_fopen(path, mode)); }
FILE* __wrap_fopen64(const char* path, const char* mode) { return remember(__real_fopen64(path, mode)); }
int __wrap_fclose(FILE* f) {
    auto* v = open_streams();
    v->erase(std::remove(v->begin(), v->end(), f), v->end());
    return __real_fclose(f);
}
}

namespace fuzz {
namespace {

std::string dir;

[[noreturn]] void throw_stop(const std::string& message) { throw Stop{message}; }

}  // namespace

void setup() {
    if (!dir.empty()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/maptools-fuzz-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    dir = buf.data();
    // The tools write their maps to standard output: throw them away.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) {
        std::perror("/dev/null");
        std::abort();
    }
    close(null);
    // A short file may rightly claim billions of pixels (a GIF image whose
    // data ends early is written whole); writing them is no finding, only
    // slow, so such runs end at the header.
    maplib::set_output_limit(std::uint64_t{1} << 22);
    // The folder goes when the process ends normally.
    std::atexit([] {
        clean_workdir();
        rmdir(dir.c_str());
    });
}

const std::string& workdir() { return dir; }

std::string put_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = dir + "/" + name;
    FILE* f = __real_fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || __real_fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

void clean_workdir() {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(d);
    for (const auto& n : names) unlink((dir + "/" + n).c_str());
}

int run(const char* tool, Entry entry, const std::vector<std::string>& args, const std::vector<std::string>& remove) {
    // The library keeps a pointer to argv[0] as the program's name (used
    // by messages, even at exit): it must outlive the run.
    static std::string name;
    name = tool;
    std::vector<std::string> words(args);
    std::vector<char*> argv{name.data()};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    pnm_pbmmaxval = 1;
    maplib::set_error_hook(throw_stop);
    int status;
    try {
        status = entry(argc, argv.data());
    } catch (const Stop&) {
        status = -1;
    }
    maplib::set_error_hook(nullptr);
    std::fflush(stdout);
    std::clearerr(stdout);

    auto* open = open_streams();
    while (!open->empty()) __wrap_fclose(open->back());

    for (const auto& file : remove) unlink((dir + "/" + file).c_str());
    return status;
}

}  // namespace fuzz
