// Core services shared by every tool: types, format codes, messages, option
// matching, streams, row and array memory, byte-order I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

using pixval = std::uint16_t;
using gray = std::uint16_t;
using xelval = pixval;
using bit = unsigned char;

// Red, green, blue. In any-map rows a gray or bit value lies in b, r and g 0.
struct pixel {
    pixval r, g, b;
    friend bool operator==(const pixel&, const pixel&) = default;
};
using xel = pixel;

constexpr bit PBM_WHITE = 0;
constexpr bit PBM_BLACK = 1;

// 'P' * 256 + the digit of the magic number.
constexpr int PBM_FORMAT = 0x5031;
constexpr int PGM_FORMAT = 0x5032;
constexpr int PPM_FORMAT = 0x5033;
constexpr int RPBM_FORMAT = 0x5034;
constexpr int RPGM_FORMAT = 0x5035;
constexpr int RPPM_FORMAT = 0x5036;
// A class is the plain code of its family.
constexpr int PBM_TYPE = PBM_FORMAT;
constexpr int PGM_TYPE = PGM_FORMAT;
constexpr int PPM_TYPE = PPM_FORMAT;

constexpr pixval PNM_OVERALLMAXVAL = 65535;

[[noreturn]] void pm_usage(const char* usage);
[[noreturn]] void pm_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void pm_perror(const char* reason);
void pm_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Nonzero when arg is a prefix of keyword at least minlen long ("-" counts).
int pm_keymatch(const char* arg, const char* keyword, int minlen);

// "-" is standard input. Failure to open ends the run with a message.
FILE* pm_openr(const char* name);
FILE* pm_openw(const char* name);
// Closing standard output flushes it and ends the run if a write failed.
void pm_close(FILE* stream);

// Exhaustion and absurd sizes end the run with a message.
void* pm_allocrow(int cols, int size);
void pm_freerow(void* row);
// rows pointers into one block of rows * cols elements; free with pm_freearray.
char** pm_allocarray(int cols, int rows, int size);
void pm_freearray(void* array, int rows);

// 0 on success, -1 at end of file or on error.
int pm_readbigshort(FILE* in, std::int16_t* value);
int pm_readbiglong(FILE* in, std::int32_t* value);
int pm_readlittleshort(FILE* in, std::int16_t* value);
int pm_readlittlelong(FILE* in, std::int32_t* value);
// 0 on success, -1 on failure.
int pm_writebigshort(FILE* out, std::int16_t value);
int pm_writebiglong(FILE* out, std::int32_t value);
int pm_writelittleshort(FILE* out, std::int16_t value);

// Every byte left in the stream; *count is their number.
std::vector<unsigned char> pm_read_unknown_size(FILE* in, long* count);

int pm_maxvaltobits(int maxval);
int pm_bitstomaxval(int bits);

namespace maplib {

// Called by each family's init: names the program after argv[0]'s last '/',
// sets stream buffering and the final check of standard output.
void init(int* argc, char* argv[]);
const char* progname();

// Test and fuzz builds install a hook that throws, so a fatal message unwinds
// instead of ending the process. The hook gets the text without the prefix.
using ErrorHook = void (*)(const std::string& message);
void set_error_hook(ErrorHook hook);

// Ends the run with status, for tools that write their own message first.
// An installed error hook is called first (with an empty text), so that
// test and fuzz builds can unwind instead of exiting.
[[noreturn]] void quit(int status);

// Fuzz builds bound the size of the maps a run may write: a short file may
// rightly describe a picture of billions of pixels, whose output alone would
// outlast any time limit. A map header of more pixels (a row without
// columns counting as one) ends the run through pm_error. 0, the default,
// is no bound.
void set_output_limit(std::uint64_t pixels);
std::uint64_t output_limit();

// Checked size arithmetic: overflow ends the run with a message.
std::size_t mul_size(std::size_t a, std::size_t b);
std::size_t add_size(std::size_t a, std::size_t b);

// Class (PBM_TYPE, PGM_TYPE, PPM_TYPE) of a format or class code, or 0.
constexpr int format_type(int format) {
    switch (format) {
        case PBM_FORMAT: case RPBM_FORMAT: return PBM_TYPE;
        case PGM_FORMAT: case RPGM_FORMAT: return PGM_TYPE;
        case PPM_FORMAT: case RPPM_FORMAT: return PPM_TYPE;
        default: return 0;
    }
}

// A row of cols elements from pm_allocrow; move-only, frees itself.
template <class T>
class Row {
public:
    explicit Row(int cols)
        : p_(static_cast<T*>(pm_allocrow(cols, static_cast<int>(sizeof(T))))),
          n_(static_cast<std::size_t>(cols)) {}
    ~Row() { pm_freerow(p_); }
    Row(Row&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    Row& operator=(Row&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    T* data() { return p_; }
    const T* data() const { return p_; }
    std::size_t size() const { return n_; }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }
    T* begin() { return p_; }
    T* end() { return p_ + n_; }
    std::span<T> span() { return {p_, n_}; }
    operator T*() { return p_; }
    operator const T*() const { return p_; }

private:
    T* p_;
    std::size_t n_;
};

// The pm_allocarray block with its row pointers not yet set, and the address
// of row y in it. The whole-image readers set each pointer as its row
// arrives, so that the pages a lying header asks for are never touched.
char** allocarray_block(int cols, int rows, int size);
char* array_row(char** array, int cols, int rows, int size, int y);

// A whole image: rows row pointers into one block (pm_allocarray layout).
// Adopts the arrays the whole-image readers return. The sizes are taken by
// reference so that Array(read(&cols, &rows), cols, rows) reads them only
// after the reader has set them, whatever the order arguments are evaluated in.
template <class T>
class Array {
public:
    Array(int cols, int rows)
        : Array(reinterpret_cast<T**>(pm_allocarray(cols, rows, static_cast<int>(sizeof(T)))),
                cols, rows) {}
    Array(T** rows_of, const int& cols, const int& rows) : p_(rows_of), cols_(cols), rows_(rows) {}
    ~Array() { pm_freearray(p_, rows_); }
    Array(Array&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)), cols_(o.cols_), rows_(std::exchange(o.rows_, 0)) {}
    Array& operator=(Array&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(cols_, o.cols_);
        std::swap(rows_, o.rows_);
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    std::span<T> operator[](int y) { return {p_[y], static_cast<std::size_t>(cols_)}; }
    std::span<const T> operator[](int y) const {
        return {p_[y], static_cast<std::size_t>(cols_)};
    }
    T** rows() { return p_; }
    T** release() {
        rows_ = 0;
        return std::exchange(p_, nullptr);
    }
    int cols() const { return cols_; }
    int height() const { return rows_; }

private:
    T** p_;
    int cols_;
    int rows_;
};

}  // namespace maplib
