// reduce256: cuts a color map down to at most 256 colors, optionally with
// Floyd-Steinberg dithering.
// Pixels are counted in a 32 x 64 x 32 cube (green gets the finer division);
// counts become logarithmic weights, and a serpentine scan of the cube picks
// the centres of cells whose weight passes a threshold, pushing what a cell
// does not use on to the neighbours it has not visited yet. The threshold is
// corrected after every green plane so the picks follow the weight. Each pick
// then moves towards the mean of the pixels mapped to it, and every pixel
// takes its nearest pick. Every pixel of a cube cell takes the pick found for
// the first pixel of that cell, so the colour map is searched at most once
// per cell and pass: the correction works from per-cell totals gathered with
// the counts, and the final mapping caches the pick per cell.
//
// Sums, distances and dither errors are 64-bit, so every maxval up to 65535
// works and no image size can overflow them; the colour map holds samples of
// the input's maxval.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <limits>
#include <memory>
#include <vector>

#include <sys/mman.h>

#include "maplib/ppm.h"

namespace {

constexpr char usage[] = "[-dither] [-verbose] [ppmfile]";

constexpr int red_cells = 32;
constexpr int green_cells = 64;
constexpr int blue_cells = 32;
constexpr int cube_cells = red_cells * green_cells * blue_cells;
constexpr int max_colors = 256;
constexpr int weight_steps = 128;
// Dither errors are kept in 1/1024 of a sample.
constexpr int fs_scale = 1024;
// Ten underscores, then ten backspaces: the stars overwrite the bar.
constexpr char bar[] = "__________\b\b\b\b\b\b\b\b\b\b";

// Samples of the entries, one array per component so that searches vectorise;
// every entry starts black.
struct ColorMap {
    std::int32_t r[max_colors] = {};
    std::int32_t g[max_colors] = {};
    std::int32_t b[max_colors] = {};
    pixel at(int i) const {
        return {static_cast<pixval>(r[i]), static_cast<pixval>(g[i]), static_cast<pixval>(b[i])};
    }
};

// A star on standard error for each tenth of the rows, when verbose.
class Progress {
public:
    Progress(int rows, bool on) : step_(rows / 10), next_(step_ / 2), on_(on) {}
    void before_row(int y) {
        if (on_ && y > next_) {
            std::fputc('*', stderr);
            next_ += step_;
        }
    }

private:
    int step_;
    int next_;
    bool on_;
};

class Quantiser {
public:
    Quantiser(pixval maxval, int verbosity, const char* name)
        : cube_(cube_cells, 0),
          totals_(cube_cells),
          tally_(maxval > 255 ? cube_cells : 0),
          // n * maxval stays within 32 bits.
          flush_at_(UINT32_MAX / (maxval ? maxval : 1)),
          packed_(maxval > 255 ? 0 : cube_cells),
          cache_(cube_cells, -1),
          maxval_(maxval),
          verbosity_(verbosity),
          name_(name) {
        // Cell index parts per sample value: floor(cells * v / (maxval + 1)).
        const std::size_t n = static_cast<std::size_t>(maxval) + 1;
        red_part_.resize(n);
        green_part_.resize(n);
        blue_part_.resize(n);
        for (std::size_t v = 0; v < n; ++v) {
            red_part_[v] = static_cast<int>(red_cells * v / n) * green_cells * blue_cells;
            green_part_[v] = static_cast<int>(green_cells * v / n) * blue_cells;
            blue_part_[v] = static_cast<int>(blue_cells * v / n);
        }
        // Lowest value of each cell, scanning down so the lowest is kept;
        // a cell no value falls in keeps 0 and never sees a pixel.
        for (std::size_t v = n; v-- > 0;) {
            red_low_[red_cells * v / n] = static_cast<int>(v);
            green_low_[green_cells * v / n] = static_cast<int>(v);
            blue_low_[blue_cells * v / n] = static_cast<int>(v);
        }
        if (maxval <= 255) {
            red_inc_.resize(n);
            green_inc_.resize(n);
            blue_inc_.resize(n);
            for (std::size_t v = 0; v < n; ++v) {
                red_inc_[v] = std::uint64_t(v - red_low_[red_cells * v / n]) << 32;
                green_inc_[v] = std::uint64_t(v - green_low_[green_cells * v / n]) << 16;
                blue_inc_[v] = std::uint64_t(v - blue_low_[blue_cells * v / n]);
            }
        }
        weight_[0] = weight_[1] = 0;
        for (int i = 2; i < weight_steps; ++i) weight_[i] = static_cast<int>(100.0 * std::log(i));
    }

    // Counts a row's pixels, with their sums and each cell's first pixel.
    void count_row(const pixel* row, int cols) {
        if (!packed_.empty()) {
            count_row_packed(row, cols);
            return;
        }
        // Neighbouring pixels of a noisy picture land far apart in the
        // tallies, so fetch a few pixels ahead.
        constexpr int ahead = 8;
        for (int x = 0; x < cols; ++x) {
            const pixel& p = row[x];
            if (x + ahead < cols) __builtin_prefetch(&tally_[static_cast<std::size_t>(cell_of(row[x + ahead]))], 1);
            const std::size_t c = static_cast<std::size_t>(cell_of(p));
            Tally& t = tally_[c];
            if (t.n == 0 && totals_[c].count == 0) totals_[c].first = p;
            ++t.n;
            t.r += p.r;
            t.g += p.g;
            t.b += p.b;
            if (t.n == flush_at_) flush(c);
        }
    }
    void count_row_packed(const pixel* row, int cols) {
        constexpr int ahead = 8;
        for (int x = 0; x < cols; ++x) {
            const pixel& p = row[x];
            if (x + ahead < cols) __builtin_prefetch(&packed_[static_cast<std::size_t>(cell_of(row[x + ahead]))], 1);
            const std::size_t c = static_cast<std::size_t>(cell_of(p));
            std::uint64_t& t = packed_[c];
            if (t == 0 && totals_[c].count == 0) totals_[c].first = p;
            t += packed_pixel + red_inc_[p.r] + green_inc_[p.g] + blue_inc_[p.b];
            if ((t >> 48) == packed_flush_at) flush_packed(c);
        }
    }
    void build_weights(int cols, int rows);
    void select_colors();
    void correct_map(int rows);
    // Writes the header; with dither, makes the error rows.
    void begin_mapping(int cols, int rows, bool dither);
    // Replaces row y's pixels by their colours, dithered or not.
    void map_row(int y, pixel* row);

private:
    static int cell(int r, int g, int b) { return (r * green_cells + g) * blue_cells + b; }
    int cell_of(const pixel& p) const {
        return red_part_[p.r] + green_part_[p.g] + blue_part_[p.b];
    }
    // The cached index of the pixel's cell, or a search that fills the cache.
    int nearest(const pixel& p) {
        std::int16_t& c = cache_[static_cast<std::size_t>(cell_of(p))];
        if (c < 0) c = static_cast<std::int16_t>(search(p));
        return c;
    }
    void sort_map();
    int search(const pixel& p) const;
    void visit(int r, int g, int b, int dr, int dg, int db);

    // Per cell: pixel count, then weight, then -1 once scanned.
    std::vector<std::int64_t> cube_;
    // Per cell: its pixels' count and sample sums, and its first pixel in
    // row order.
    struct CellTotal {
        std::int64_t count = 0, r = 0, g = 0, b = 0;
        pixel first{};
    };
    std::vector<CellTotal> totals_;
    // The same counts and sums in 32 bits, small enough for the processor's
    // cache; moved into the totals before a sum could overflow.
    struct Tally {
        std::uint32_t n = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Tally> tally_;
    std::uint32_t flush_at_;
    void flush(std::size_t c) {
        Tally& t = tally_[c];
        CellTotal& total = totals_[c];
        total.count += t.n;
        total.r += t.r;
        total.g += t.g;
        total.b += t.b;
        t = Tally{};
    }
    // Up to maxval 255 a cell spans at most 8 red, 4 green and 8 blue
    // values, so a pixel lies at most 7 above its cell's lowest values. One
    // word per cell then holds the count and the three sums of those
    // offsets in 16-bit fields (count on top), half the tallies' size; it
    // is flushed while 7 x count still fits 16 bits.
    static constexpr std::uint64_t packed_pixel = std::uint64_t{1} << 48;
    static constexpr std::uint64_t packed_flush_at = 8191;
    std::vector<std::uint64_t> packed_;
    std::vector<std::uint64_t> red_inc_, green_inc_, blue_inc_;
    int red_low_[red_cells] = {}, green_low_[green_cells] = {}, blue_low_[blue_cells] = {};
    void flush_packed(std::size_t c) {
        std::uint64_t& t = packed_[c];
        const std::int64_t n = static_cast<std::int64_t>(t >> 48);
        CellTotal& total = totals_[c];
        total.count += n;
        total.r += n * red_low_[c / (green_cells * blue_cells)] + static_cast<std::int64_t>((t >> 32) & 0xffff);
        total.g += n * green_low_[c / blue_cells % green_cells] + static_cast<std::int64_t>((t >> 16) & 0xffff);
        total.b += n * blue_low_[c % blue_cells] + static_cast<std::int64_t>(t & 0xffff);
        t = 0;
    }
    // Per cell in the final mapping: -1, or the index of the colour found
    // nearest for the first pixel of the cell. Small, so that it stays in the
    // processor's cache.
    std::vector<std::int16_t> cache_;
    std::vector<int> red_part_, green_part_, blue_part_;
    int weight_[weight_steps];
    std::int64_t plane_total_[green_cells] = {};
    ColorMap map_;
    // Entry indices in order of green, and their greens, for search().
    std::uint8_t by_green_[max_colors];
    std::int32_t green_sorted_[max_colors];
    int ncolors_ = 0;
    std::int64_t used_ = 0;
    std::int64_t total_weight_ = 0;
    std::int64_t final_weight_ = 0;
    std::int64_t rep_threshold_ = 0;
    pixval maxval_;
    int verbosity_;
    const char* name_;

    // Mapping state. Column x + 1 of the error rows serves pixel x; columns
    // 0 and cols + 1 are guards. Each column holds the errors of two rows,
    // three components each, in 1/1024 of a sample; the rows swap roles after
    // every image row.
    using ErrorColumn = std::int64_t[2][3];
    std::unique_ptr<ErrorColumn[], decltype(&std::free)> errors_{nullptr, &std::free};
    int current_ = 0;
    int cols_ = 0;
    Progress progress_{0, false};
};

void Quantiser::build_weights(int cols, int rows) {
    // The counting itself happened as the rows came in; the bar and its
    // stars are written as if it happened here.
    if (verbosity_ >= 1) std::fprintf(stderr, "%s: building color tables %s", name_, bar);
    Progress progress(rows, verbosity_ >= 1);
    for (int y = 0; y < rows; ++y) progress.before_row(y);
    for (std::size_t c = 0; c < cube_cells; ++c) {
        if (packed_.empty())
            flush(c);
        else
            flush_packed(c);
        cube_[c] = totals_[c].count;
    }

    std::int64_t divisor = static_cast<std::int64_t>(cols) * rows / 512;
    if (divisor == 0) divisor = 1;
    for (int g = 0; g < green_cells; ++g) {
        for (int r = 0; r < red_cells; ++r) {
            for (int b = 0; b < blue_cells; ++b) {
                std::int64_t& c = cube_[cell(r, g, b)];
                std::int64_t v = c * 2048 / divisor;
                if (v != 0) ++used_;
                if (v > weight_steps - 1) v = weight_steps - 1;
                c = weight_[v];
                total_weight_ += c;
            }
        }
        plane_total_[g] = total_weight_;
    }
    final_weight_ = total_weight_ / max_colors;
    if (verbosity_ >= 1) std::fputc('\n', stderr);
    if (verbosity_ >= 2) {
        const double used = used_ ? static_cast<double>(used_) : 1.0;
        std::fprintf(stderr, "  found %lld colors with total weight %lld\n",
                     static_cast<long long>(used_), static_cast<long long>(total_weight_));
        std::fprintf(stderr, "  avg weight for colors used  = %7.2f\n",
                     static_cast<double>(total_weight_) / used);
        std::fprintf(stderr, "  avg weight for all colors   = %7.2f\n",
                     static_cast<double>(total_weight_) / 65536.0);
        std::fprintf(stderr, "  avg weight for final colors = %4lld\n",
                     static_cast<long long>(final_weight_));
    }
}

void Quantiser::visit(int r, int g, int b, int dr, int dg, int db) {
    std::int64_t& c = cube_[cell(r, g, b)];
    if (ncolors_ == max_colors) {
        c = -1;
        return;
    }
    if (c > rep_threshold_) {
        const std::int32_t m = std::int32_t{maxval_} + 1;
        map_.r[ncolors_] = (2 * r + 1) * m / 64;
        map_.g[ncolors_] = (2 * g + 1) * m / 128;
        map_.b[ncolors_] = (2 * b + 1) * m / 64;
        ++ncolors_;
        c -= final_weight_;
    }
    // Steps point only at cells not yet scanned, or at this cell where a step
    // is 0; the shares add up to w.
    const std::int64_t w = c;
    const std::int64_t seven = 7 * w / 32;
    const std::int64_t three = 3 * w / 32;
    const std::int64_t rest = w - 3 * seven - 3 * three;
    c = 0;
    cube_[cell(r, g, b + db)] += seven;
    cube_[cell(r, g + dg, b)] += seven;
    cube_[cell(r + dr, g, b)] += seven;
    cube_[cell(r, g + dg, b + db)] += three;
    cube_[cell(r + dr, g, b + db)] += three;
    cube_[cell(r + dr, g + dg, b)] += three;
    cube_[cell(r + dr, g + dg, b + db)] += rest;
    if (c != 0) {
        if (dg != 0) {
            cube_[cell(r, g + dg, b)] += c;
        } else if (dr != 0) {
            cube_[cell(r + dr, g, b)] += c;
        } else if (db != 0) {
            cube_[cell(r, g, b + db)] += c;
        } else {
            std::fputs("\nlost error term\n", stderr);
        }
    }
    c = -1;
}

void Quantiser::select_colors() {
    rep_threshold_ = used_ ? (110000 / used_ + 28) * total_weight_ / 95000 : 0;
    if (verbosity_ >= 1) std::fprintf(stderr, "%s: selecting new colors...", name_);
    if (verbosity_ >= 3)
        std::fprintf(stderr, "\nrep_threshold: %lld", static_cast<long long>(rep_threshold_));

    for (int g = 0; g < green_cells; ++g) {
        const int dg = g == green_cells - 1 ? 0 : 1;
        const bool even_plane = g % 2 == 0;
        for (int i = 0; i < red_cells; ++i) {
            const int r = even_plane ? i : red_cells - 1 - i;
            const int dr = even_plane ? (r == red_cells - 1 ? 0 : 1) : (r == 0 ? 0 : -1);
            // The first row of each pair runs up in blue, the second down.
            const bool up = i % 2 == 0;
            for (int j = 0; j < blue_cells; ++j) {
                const int b = up ? j : blue_cells - 1 - j;
                const int db = up ? (b == blue_cells - 1 ? 0 : 1) : (b == 0 ? 0 : -1);
                visit(r, g, b, dr, dg, db);
            }
        }
        // An empty image has no weight to share out.
        if (total_weight_ == 0) continue;
        const std::int64_t expected = plane_total_[g] * max_colors / total_weight_;
        if (ncolors_ != expected) {
            rep_threshold_ += 4 * (ncolors_ - expected);
            if (verbosity_ >= 3)
                std::fprintf(stderr, " %lld", static_cast<long long>(rep_threshold_));
        }
    }
}

// Orders the entries by green (then index) for search().
void Quantiser::sort_map() {
    for (int k = 0; k < max_colors; ++k) by_green_[k] = static_cast<std::uint8_t>(k);
    std::stable_sort(by_green_, by_green_ + max_colors,
                     [this](std::uint8_t x, std::uint8_t y) { return map_.g[x] < map_.g[y]; });
    for (int k = 0; k < max_colors; ++k) green_sorted_[k] = map_.g[by_green_[k]];
}

// The first entry at the smallest 3 dr^2 + 4 dg^2 + 2 db^2; entries never
// chosen stay black and take part too. The entries are visited outwards from
// the pixel's green, and a side stops once its green term alone is above the
// best distance found, so ties with a lower index are still seen.
int Quantiser::search(const pixel& p) const {
    const std::int32_t pg = p.g;
    int up = static_cast<int>(std::lower_bound(green_sorted_, green_sorted_ + max_colors, pg) - green_sorted_);
    int down = up - 1;
    int best = max_colors;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    auto consider = [&](int i) {
        const std::int64_t dr = p.r - map_.r[i];
        const std::int64_t dg = p.g - map_.g[i];
        const std::int64_t db = p.b - map_.b[i];
        const std::int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < least || (d == least && i < best)) {
            least = d;
            best = i;
        }
    };
    while (up < max_colors || down >= 0) {
        if (up < max_colors) {
            const std::int64_t dg = green_sorted_[up] - pg;
            if (4 * dg * dg > least)
                up = max_colors;
            else
                consider(by_green_[up++]);
        }
        if (down >= 0) {
            const std::int64_t dg = pg - green_sorted_[down];
            if (4 * dg * dg > least)
                down = -1;
            else
                consider(by_green_[down--]);
        }
    }
    return best;
}

void Quantiser::correct_map(int rows) {
    struct Sum {
        std::int64_t r = 0, g = 0, b = 0, count = 0;
    };
    Sum sums[max_colors];
    if (verbosity_ >= 1)
        std::fprintf(stderr, "\n%s: Reducing errors in the color map %s", name_, bar);
    Progress progress(rows, verbosity_ >= 1);
    for (int y = 0; y < rows; ++y) progress.before_row(y);
    // Every pixel of a cell takes the entry found for the first pixel of that
    // cell, so the differences add up per cell from the totals of the first
    // pass, in one step for all the cell's pixels.
    sort_map();
    for (const CellTotal& t : totals_) {
        if (t.count == 0) continue;
        const int i = search(t.first);
        sums[i].r += t.r - t.count * map_.r[i];
        sums[i].g += t.g - t.count * map_.g[i];
        sums[i].b += t.b - t.count * map_.b[i];
        sums[i].count += t.count;
    }
    // Each move is the mean difference cut toward zero to a multiple of 4, so
    // an entry stays between its old value and the mean: within 0 .. maxval.
    for (int i = 0; i < max_colors; ++i) {
        const Sum& s = sums[i];
        if (s.count == 0) continue;
        map_.r[i] += static_cast<std::int32_t>(4 * (s.r / (4 * s.count)));
        map_.g[i] += static_cast<std::int32_t>(4 * (s.g / (4 * s.count)));
        map_.b[i] += static_cast<std::int32_t>(4 * (s.b / (4 * s.count)));
    }
}

void Quantiser::begin_mapping(int cols, int rows, bool dither) {
    if (verbosity_ >= 1) std::fprintf(stderr, "\n%s: Mapping image to new colors %s", name_, bar);
    ppm_writeppminit(stdout, cols, rows, maxval_, 0);
    sort_map();
    cols_ = cols;
    progress_ = Progress(rows, verbosity_ >= 1);
    if (dither) {
        const std::size_t n = maplib::add_size(static_cast<std::size_t>(cols), 2);
        errors_.reset(static_cast<ErrorColumn*>(std::calloc(n, sizeof(ErrorColumn))));
        if (!errors_) {
            std::fprintf(stderr, "\n%s: can't allocate Floyd-Steinberg error array.\n", name_);
            maplib::quit(1);
        }
    }
}

void Quantiser::map_row(int y, pixel* row) {
    progress_.before_row(y);
    if (!errors_) {
        for (int x = 0; x < cols_; ++x) row[x] = map_.at(nearest(row[x]));
        return;
    }
    const std::int64_t top = std::int64_t{maxval_} * fs_scale;
    ErrorColumn* errors = errors_.get();
    const int cur = current_;
    const int nxt = 1 - cur;
    for (int k = 0; k < 3; ++k) errors[1][nxt][k] = 0;
    for (int x = 0; x < cols_; ++x) {
        pixel& p = row[x];
        std::int64_t v[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k) {
            v[k] = v[k] * fs_scale + errors[x + 1][cur][k];
            if (v[k] < 0) v[k] = 0;
            if (v[k] > top) v[k] = top;
        }
        p = {static_cast<pixval>(v[0] / fs_scale), static_cast<pixval>(v[1] / fs_scale),
             static_cast<pixval>(v[2] / fs_scale)};
        const int i = nearest(p);
        const std::int64_t chosen[3] = {map_.r[i], map_.g[i], map_.b[i]};
        for (int k = 0; k < 3; ++k) {
            const std::int64_t err = v[k] - chosen[k] * fs_scale;
            errors[x + 2][cur][k] += err * 7 / 16;
            errors[x][nxt][k] += err * 3 / 16;
            errors[x + 1][nxt][k] += err * 5 / 16;
            errors[x + 2][nxt][k] = err / 16;
        }
        p = map_.at(i);
    }
    current_ = nxt;
}

// The image is read three times: counted as it comes in, then (through the
// per-cell totals) for the correction, then mapped. Up to maxval 255 it is
// held at one byte a sample.
struct Rgb8 {
    std::uint8_t r, g, b;
};

void store(const pixel* row, std::span<Rgb8> to) {
    for (std::size_t x = 0; x < to.size(); ++x) {
        to[x] = {static_cast<std::uint8_t>(row[x].r), static_cast<std::uint8_t>(row[x].g),
                 static_cast<std::uint8_t>(row[x].b)};
    }
}
void load(std::span<const Rgb8> from, pixel* row) {
    for (std::size_t x = 0; x < from.size(); ++x) row[x] = {from[x].r, from[x].g, from[x].b};
}
void store(const pixel* row, std::span<pixel> to) { std::copy(row, row + to.size(), to.begin()); }
void load(std::span<const pixel> from, pixel* row) { std::copy(from.begin(), from.end(), row); }

// The stored picture is written once and read twice; asking for huge pages
// spares the kernel a fault for every 4 KB of it. A hint only: without them
// everything works the same.
template <class Sample>
void prefer_huge_pages(maplib::Array<Sample>& image, int rows) {
    if (rows == 0 || image.cols() == 0) return;
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(image[0].data());
    const auto end = reinterpret_cast<std::uintptr_t>(image[rows - 1].data() + image.cols());
    const std::uintptr_t from = (first + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = end & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

template <class Sample>
void reduce(FILE* in, int cols, int rows, pixval maxval, int format, bool dither, int verbosity) {
    maplib::Array<Sample> image(cols, rows);
    prefer_huge_pages(image, rows);
    maplib::Row<pixel> row(cols);
    // The cube, map and sums are sizeable; keep them off the stack.
    auto q = std::make_unique<Quantiser>(maxval, verbosity, maplib::progname());
    for (int y = 0; y < rows; ++y) {
        ppm_readppmrow(in, row, cols, maxval, format);
        q->count_row(row, cols);
        store(row, image[y]);
    }
    pm_close(in);

    q->build_weights(cols, rows);
    q->select_colors();
    q->correct_map(rows);
    q->begin_mapping(cols, rows, dither);
    for (int y = 0; y < rows; ++y) {
        load(image[y], row);
        q->map_row(y, row);
        ppm_writeppmrow(stdout, row, cols, maxval, 0);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    ppm_init(&argc, argv);
    bool dither = false;
    int verbosity = 0;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        if (pm_keymatch(argv[a], "-dither", 2))
            dither = true;
        else if (pm_keymatch(argv[a], "-verbose", 2))
            ++verbosity;
        else
            pm_usage(usage);
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    pixval maxval;
    ppm_readppminit(in, &cols, &rows, &maxval, &format);
    if (maxval <= 255)
        reduce<Rgb8>(in, cols, rows, maxval, format, dither, verbosity);
    else
        reduce<pixel>(in, cols, rows, maxval, format, dither, verbosity);
    if (verbosity >= 1) std::fprintf(stderr, "\n%s: done.\n", maplib::progname());
    return 0;
}
