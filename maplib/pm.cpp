// Core services: messages, option matching, streams, memory, byte order.
#include "maplib/pm.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace maplib {
namespace {

// Prefix of every message; stays "maplib" until init sees a usable argv[0], and then points into
// argv[0] itself rather than a copy.
const char* prog = "maplib";
ErrorHook error_hook = nullptr;

// Formats into a 256-byte stack buffer first, using a copy of ap because vsnprintf consumes the
// list, which leaves ap intact for a second pass.
std::string vformat(const char* format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // On an encoding error the unformatted format string is returned, so a message is still
    // printed.
    if (n < 0) return format;
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    // Too long for the buffer: n is the full length, e.g. 300, so a 300-character string is made
    // and written with size 301, the extra byte landing on the string's own terminator.
    std::string s(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(s.data(), s.size() + 1, format, ap);
    return s;
}

// "name: text" and a newline unless the text already ends with one.
void put_line(const std::string& text) {
    // Flushing stdout first keeps output written earlier ahead of the message when both streams
    // share a terminal.
    std::fflush(stdout);
    std::string line = std::string(prog) + ": " + text;
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stderr);
}

[[noreturn]] void fail(const std::string& message) {
    // A hook that throws skips both the message and the exit; one that returns falls through to
    // the normal report and status 1.
    if (error_hook) error_hook(message);
    put_line(message);
    std::exit(1);
}

// A failed write to standard output must not end as success.
void check_stdout_at_exit() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // errno is saved before fprintf can change it. _Exit is used because calling exit from
        // inside an atexit handler is undefined.
        const int e = errno;
        std::fprintf(stderr, "%s: error writing standard output: %s\n", prog, std::strerror(e));
        std::_Exit(1);
    }
}

}  // namespace

void init(int* argc, char* argv[]) {
    // An argv[0] of "/usr/bin/tool" gives "tool"; without a '/' the whole string is used.
    if (argc && *argc > 0 && argv && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        prog = slash ? slash + 1 : argv[0];
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        // setvbuf only takes effect before any other operation on the stream, so init must come
        // before the first output; the flag keeps a repeated init from setting it up twice.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        std::atexit(check_stdout_at_exit);
    }
}

const char* progname() { return prog; }

void set_error_hook(ErrorHook hook) { error_hook = hook; }

void quit(int status) {
    // The hook gets an empty text here, unlike the message text fail passes it.
    if (error_hook) error_hook(std::string());
    std::exit(status);
}

namespace {
// 0 means no bound; this file only stores and reports it.
std::uint64_t pixel_limit = 0;
}

void set_output_limit(std::uint64_t pixels) { pixel_limit = pixels; }
std::uint64_t output_limit() { return pixel_limit; }

std::size_t mul_size(std::size_t a, std::size_t b) {
    std::size_t r;
    // Overflow is reported instead of wrapping, so e.g. 2^33 * 2^33 on a 64-bit size_t is refused
    // rather than becoming 0.
    if (__builtin_mul_overflow(a, b, &r)) pm_error("image too large: size computation overflows");
    return r;
}

std::size_t add_size(std::size_t a, std::size_t b) {
    std::size_t r;
    if (__builtin_add_overflow(a, b, &r)) pm_error("image too large: size computation overflows");
    return r;
}

}  // namespace maplib

using maplib::fail;

void pm_usage(const char* usage) {
    // Unlike other messages this line starts with "usage:" and the program name, not the "name: "
    // prefix, and the hook sees the whole line.
    const std::string text = std::string("usage: ") + maplib::progname() + " " + usage;
    if (maplib::error_hook) maplib::error_hook(text);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    if (text.back() != '\n') std::fputc('\n', stderr);
    std::exit(1);
}

void pm_error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = maplib::vformat(format, ap);
    va_end(ap);
    fail(text);
}

void pm_perror(const char* reason) {
    // strerror is called before the string is built, so errno is read first. A null or empty
    // reason yields the bare error text.
    const char* err = std::strerror(errno);
    fail(reason && *reason ? std::string(reason) + ": " + err : std::string(err));
}

void pm_message(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = maplib::vformat(format, ap);
    va_end(ap);
    maplib::put_line(text);
}

int pm_keymatch(const char* arg, const char* keyword, int minlen) {
    const std::size_t n = std::strlen(arg);
    // Negative minlen counts as 0. Example: arg "-ver", keyword "-verbose", minlen 2: length 4
    // meets the minimum, 4 characters match and the keyword is long enough, so 1. An empty arg
    // with minlen 0 matches any keyword.
    if (n < static_cast<std::size_t>(minlen < 0 ? 0 : minlen)) return 0;
    return std::strncmp(arg, keyword, n) == 0 && std::strlen(keyword) >= n;
}

FILE* pm_openr(const char* name) {
    // Binary mode keeps raw map bytes unchanged where newlines would be translated. pm_perror does
    // not return, so a returned stream is never null.
    if (std::strcmp(name, "-") == 0) return stdin;
    FILE* f = std::fopen(name, "rb");
    if (!f) pm_perror(name);
    return f;
}

FILE* pm_openw(const char* name) {
    if (std::strcmp(name, "-") == 0) return stdout;
    FILE* f = std::fopen(name, "wb");
    if (!f) pm_perror(name);
    return f;
}

void pm_close(FILE* stream) {
    if (stream == stdin) return;
    if (stream == stdout) {
        // Flush only: the exit check still sees stdout, and a later close
        // by the runtime is harmless.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) pm_perror("error writing standard output");
        return;
    }
    // The error flag is read before fclose because a closed stream cannot be queried; a pending
    // error or a failed close both end the run.
    const bool bad = std::ferror(stream) != 0;
    if (std::fclose(stream) != 0 || bad) pm_perror("error closing file");
}

void* pm_allocrow(int cols, int size) {
    if (cols < 0 || size <= 0) pm_error("invalid row size: %d elements of %d bytes", cols, size);
    const std::size_t bytes = maplib::mul_size(static_cast<std::size_t>(cols), static_cast<std::size_t>(size));
    // A zero-byte request asks for 1 byte so that a null result can only mean exhaustion, as
    // malloc(0) may return null.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) pm_error("out of memory allocating a row of %d elements", cols);
    return p;
}

void pm_freerow(void* row) { std::free(row); }

namespace maplib {

char** allocarray_block(int cols, int rows, int size) {
    if (cols < 0 || rows < 0 || size <= 0)
        pm_error("invalid array size: %d x %d elements of %d bytes", cols, rows, size);
    const std::size_t table = mul_size(static_cast<std::size_t>(rows), sizeof(char*));
    const std::size_t row_bytes = mul_size(static_cast<std::size_t>(cols), static_cast<std::size_t>(size));
    // Example: cols 100, rows 50, size 6 with 8-byte pointers: table 400, each row 600, total 400
    // + 30000 = 30400 bytes; every product and the sum are checked.
    const std::size_t total = add_size(table, mul_size(static_cast<std::size_t>(rows), row_bytes));
    // Beyond any memory this runs on, and beyond what the sanitizers' allocator
    // takes without aborting: refused with a message instead.
    if (total > (std::size_t{1} << 39)) pm_error("image of %d x %d is too large to hold in memory", cols, rows);
    void* block = std::malloc(total ? total : 1);
    if (!block) pm_error("out of memory allocating an array of %d x %d elements", cols, rows);
    return static_cast<char**>(block);
}

char* array_row(char** array, int cols, int rows, int size, int y) {
    // Rows follow the table of row pointers; a row is cols * size bytes, so
    // every row stays aligned for the widest element (pixel: 2 bytes).
    const std::size_t row_bytes = static_cast<std::size_t>(cols) * static_cast<std::size_t>(size);
    // No overflow checks here; the caller must pass the sizes allocarray_block already checked.
    // Continuing the example, row 2 starts 400 + 2 * 600 = 1600 bytes into the block.
    return reinterpret_cast<char*>(array) + static_cast<std::size_t>(rows) * sizeof(char*) +
           static_cast<std::size_t>(y) * row_bytes;
}

}  // namespace maplib

char** pm_allocarray(int cols, int rows, int size) {
    char** ptrs = maplib::allocarray_block(cols, rows, size);
    for (int y = 0; y < rows; ++y) ptrs[y] = maplib::array_row(ptrs, cols, rows, size, y);
    return ptrs;
}

// Table and rows share one block, so one free releases everything and rows is not needed.
void pm_freearray(void* array, int /*rows*/) { std::free(array); }

namespace {

// Taking the array by reference lets N be deduced from its size. Any short read counts as failure,
// and the callers then leave *value untouched.
template <int N>
bool read_bytes(FILE* in, unsigned char (&b)[N]) {
    return std::fread(b, 1, N, in) == static_cast<std::size_t>(N);
}

}  // namespace

// Big-endian: bytes 0x12 0x34 give 0x1234; bytes 0xFF 0xFE give 0xFFFE, which converts to -2 under
// C++20's modular integer conversion.
int pm_readbigshort(FILE* in, std::int16_t* value) {
    unsigned char b[2];
    if (!read_bytes(in, b)) return -1;
    *value = static_cast<std::int16_t>((b[0] << 8) | b[1]);
    return 0;
}

int pm_readlittleshort(FILE* in, std::int16_t* value) {
    unsigned char b[2];
    if (!read_bytes(in, b)) return -1;
    *value = static_cast<std::int16_t>((b[1] << 8) | b[0]);
    return 0;
}

// The bytes are widened to uint32_t before shifting so that b[0] << 24 cannot overflow a signed
// int; 0x80 0 0 1 gives 0x80000001, stored as a negative int32_t.
int pm_readbiglong(FILE* in, std::int32_t* value) {
    unsigned char b[4];
    if (!read_bytes(in, b)) return -1;
    *value = static_cast<std::int32_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                       (std::uint32_t{b[2]} << 8) | b[3]);
    return 0;
}

int pm_readlittlelong(FILE* in, std::int32_t* value) {
    unsigned char b[4];
    if (!read_bytes(in, b)) return -1;
    *value = static_cast<std::int32_t>((std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) |
                                       (std::uint32_t{b[1]} << 8) | b[0]);
    return 0;
}

int pm_writebigshort(FILE* out, std::int16_t value) {
    // Converting to unsigned first makes the shifts act on the bit pattern: -2 becomes 0xFFFE and
    // is written as 0xFF then 0xFE.
    const auto v = static_cast<std::uint16_t>(value);
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return std::fwrite(b, 1, 2, out) == 2 ? 0 : -1;
}

int pm_writelittleshort(FILE* out, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return std::fwrite(b, 1, 2, out) == 2 ? 0 : -1;
}

int pm_writebiglong(FILE* out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return std::fwrite(b, 1, 4, out) == 4 ? 0 : -1;
}

std::vector<unsigned char> pm_read_unknown_size(FILE* in, long* count) {
    std::vector<unsigned char> buf;
    std::size_t have = 0;
    try {
        // Starts at 64 KiB and doubles whenever a read fills the buffer; a read that leaves room
        // means end of file or an error. Example: 100000 bytes fill 65536, the buffer grows to
        // 131072, the next read gets 34464 and the loop stops.
        buf.resize(1 << 16);
        for (;;) {
            const std::size_t got = std::fread(buf.data() + have, 1, buf.size() - have, in);
            have += got;
            if (have < buf.size()) break;
            buf.resize(buf.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        pm_error("out of memory reading the input");
    }
    // The loop cannot tell end of file from a read error, so the error flag is checked afterwards.
    if (std::ferror(in)) pm_perror("error reading input");
    buf.resize(have);
    *count = static_cast<long>(have);
    return buf;
}

int pm_maxvaltobits(int maxval) {
    // Finds the smallest bit count whose all-ones value reaches maxval, capped at 31: 255 gives 8,
    // 256 gives 9, and 0 or less gives 0.
    int bits = 0;
    while (bits < 31 && (1L << bits) - 1 < maxval) ++bits;
    return bits;
}

int pm_bitstomaxval(int bits) {
    if (bits <= 0) return 0;
    // 31 or more returns the largest int, since 1 << 31 would overflow; 8 gives 255.
    if (bits >= 31) return 0x7fffffff;
    return (1 << bits) - 1;
}
