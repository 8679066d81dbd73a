// reduce256: cuts a color map down to at most 256 colors, optionally with
// Floyd-Steinberg dithering.
// Pixels are counted in a 32 x 64 x 32 cube (green gets the finer division);
// counts become logarithmic weights, and a serpentine scan of the cube picks
// the centres of cells whose weight passes a threshold, pushing what a cell
// does not use on to the neighbours it has not visited yet. The threshold is
// corrected after every green plane so the picks follow the weight. Each pick
// then moves towards the mean of the pixels mapped to it, and every pixel
// takes its nearest pick. In the two mapping passes the cube caches, per cell,
// the pick found for the first pixel of that cell, so a search of the colour
// map runs at most once per cell and pass.
//
// Sums, distances and dither errors are 64-bit, so every maxval up to 65535
// works and no image size can overflow them; the colour map holds samples of
// the input's maxval.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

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

struct Entry {
    std::int64_t r = 0, g = 0, b = 0;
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
        : cube_(cube_cells, 0), maxval_(maxval), verbosity_(verbosity), name_(name) {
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
        weight_[0] = weight_[1] = 0;
        for (int i = 2; i < weight_steps; ++i) weight_[i] = static_cast<int>(100.0 * std::log(i));
    }

    void build_tables(maplib::Array<pixel>& image);
    void select_colors();
    void correct_map(maplib::Array<pixel>& image);
    void map_image(maplib::Array<pixel>& image, bool dither);

private:
    static int cell(int r, int g, int b) { return (r * green_cells + g) * blue_cells + b; }
    int cell_of(const pixel& p) const {
        return red_part_[p.r] + green_part_[p.g] + blue_part_[p.b];
    }
    int nearest(const pixel& p);
    void visit(int r, int g, int b, int dr, int dg, int db);
    void reset_cache() { std::fill(cube_.begin(), cube_.end(), -1); }

    // Per cell: pixel count, then weight, then -1 once scanned; in the mapping
    // passes -1 or the index of the nearest colour (a cache).
    std::vector<std::int64_t> cube_;
    std::vector<int> red_part_, green_part_, blue_part_;
    int weight_[weight_steps];
    std::int64_t plane_total_[green_cells] = {};
    Entry map_[max_colors];
    int ncolors_ = 0;
    std::int64_t used_ = 0;
    std::int64_t total_weight_ = 0;
    std::int64_t final_weight_ = 0;
    std::int64_t rep_threshold_ = 0;
    pixval maxval_;
    int verbosity_;
    const char* name_;
};

void Quantiser::build_tables(maplib::Array<pixel>& image) {
    const int cols = image.cols();
    const int rows = image.height();
    if (verbosity_ >= 1) std::fprintf(stderr, "%s: building color tables %s", name_, bar);
    Progress progress(rows, verbosity_ >= 1);
    for (int y = 0; y < rows; ++y) {
        progress.before_row(y);
        for (const pixel& p : image[y]) ++cube_[cell_of(p)];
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
        const std::int64_t m = std::int64_t{maxval_} + 1;
        map_[ncolors_++] = {(2 * r + 1) * m / 64, (2 * g + 1) * m / 128, (2 * b + 1) * m / 64};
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

int Quantiser::nearest(const pixel& p) {
    std::int64_t& c = cube_[cell_of(p)];
    if (c >= 0) return static_cast<int>(c);
    int best = 0;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    // Entries never chosen stay black and take part too.
    for (int i = 0; i < max_colors; ++i) {
        const std::int64_t dr = p.r - map_[i].r;
        const std::int64_t dg = p.g - map_[i].g;
        const std::int64_t db = p.b - map_[i].b;
        const std::int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    c = best;
    return best;
}

void Quantiser::correct_map(maplib::Array<pixel>& image) {
    struct Sum {
        std::int64_t r = 0, g = 0, b = 0, count = 0;
    };
    Sum sums[max_colors];
    if (verbosity_ >= 1)
        std::fprintf(stderr, "\n%s: Reducing errors in the color map %s", name_, bar);
    reset_cache();
    Progress progress(image.height(), verbosity_ >= 1);
    for (int y = 0; y < image.height(); ++y) {
        progress.before_row(y);
        for (const pixel& p : image[y]) {
            const int i = nearest(p);
            sums[i].r += p.r - map_[i].r;
            sums[i].g += p.g - map_[i].g;
            sums[i].b += p.b - map_[i].b;
            ++sums[i].count;
        }
    }
    // Each move is the mean difference cut toward zero to a multiple of 4, so
    // an entry stays between its old value and the mean: within 0 .. maxval.
    for (int i = 0; i < max_colors; ++i) {
        const Sum& s = sums[i];
        if (s.count == 0) continue;
        map_[i].r += 4 * (s.r / (4 * s.count));
        map_[i].g += 4 * (s.g / (4 * s.count));
        map_[i].b += 4 * (s.b / (4 * s.count));
    }
    // The cached answers refer to the old map.
    reset_cache();
}

void Quantiser::map_image(maplib::Array<pixel>& image, bool dither) {
    const int cols = image.cols();
    const int rows = image.height();
    if (verbosity_ >= 1) std::fprintf(stderr, "\n%s: Mapping image to new colors %s", name_, bar);
    ppm_writeppminit(stdout, cols, rows, maxval_, 0);

    // Column x + 1 serves pixel x; columns 0 and cols + 1 are guards. Each
    // column holds the errors of two rows, three components each.
    using ErrorColumn = std::int64_t[2][3];
    std::unique_ptr<ErrorColumn[], decltype(&std::free)> errors(nullptr, &std::free);
    if (dither) {
        const std::size_t n = maplib::add_size(static_cast<std::size_t>(cols), 2);
        errors.reset(static_cast<ErrorColumn*>(std::calloc(n, sizeof(ErrorColumn))));
        if (!errors) {
            std::fprintf(stderr, "\n%s: can't allocate Floyd-Steinberg error array.\n", name_);
            std::exit(1);
        }
    }
    const std::int64_t top = std::int64_t{maxval_} * fs_scale;
    int cur = 0;
    Progress progress(rows, verbosity_ >= 1);
    for (int y = 0; y < rows; ++y) {
        progress.before_row(y);
        std::span<pixel> row = image[y];
        if (!dither) {
            for (pixel& p : row) {
                const Entry& e = map_[nearest(p)];
                p = {static_cast<pixval>(e.r), static_cast<pixval>(e.g), static_cast<pixval>(e.b)};
            }
        } else {
            const int nxt = 1 - cur;
            for (int k = 0; k < 3; ++k) errors[1][nxt][k] = 0;
            for (int x = 0; x < cols; ++x) {
                pixel& p = row[static_cast<std::size_t>(x)];
                std::int64_t v[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k) {
                    v[k] = v[k] * fs_scale + errors[x + 1][cur][k];
                    if (v[k] < 0) v[k] = 0;
                    if (v[k] > top) v[k] = top;
                }
                p = {static_cast<pixval>(v[0] / fs_scale), static_cast<pixval>(v[1] / fs_scale),
                     static_cast<pixval>(v[2] / fs_scale)};
                const Entry& e = map_[nearest(p)];
                const std::int64_t chosen[3] = {e.r, e.g, e.b};
                for (int k = 0; k < 3; ++k) {
                    const std::int64_t err = v[k] - chosen[k] * fs_scale;
                    errors[x + 2][cur][k] += err * 7 / 16;
                    errors[x][nxt][k] += err * 3 / 16;
                    errors[x + 1][nxt][k] += err * 5 / 16;
                    errors[x + 2][nxt][k] = err / 16;
                }
                p = {static_cast<pixval>(e.r), static_cast<pixval>(e.g), static_cast<pixval>(e.b)};
            }
            cur = nxt;
        }
        ppm_writeppmrow(stdout, row.data(), cols, maxval_, 0);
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

    int cols, rows;
    pixval maxval;
    pixel** pixels = ppm_readppm(in, &cols, &rows, &maxval);
    maplib::Array<pixel> image(pixels, cols, rows);
    pm_close(in);

    // The cube, map and sums are sizeable; keep them off the stack.
    auto q = std::make_unique<Quantiser>(maxval, verbosity, maplib::progname());
    q->build_tables(image);
    q->select_colors();
    q->correct_map(image);
    q->map_image(image, dither);
    if (verbosity >= 1) std::fprintf(stderr, "\n%s: done.\n", maplib::progname());
    return 0;
}
