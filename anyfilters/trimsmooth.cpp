// trimsmooth: alpha-trimmed mean, optimal estimation or edge enhancement of an
// any-map over hexagonal sub-areas of each 3x3 neighbourhood.
// The 3x3 block is resampled into seven hexagons (a centre one and its six
// neighbours in a hexagonal tiling) of the given radius. The exact overlap of
// each hexagon with each pixel square is found once; the overlaps, the sample
// scale and the filter's weights are folded into integer tables, so that each
// pixel costs only lookups, additions, comparisons and shifts (optimal
// estimation adds a few integer products and one 64-bit division). Sub-area
// values carry 8 fractional bits. Color maps are filtered channel by channel; the
// output always has maxval 65535.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "maplib/pnm.h"

constexpr char usage[] =
    "alpha radius pnmfile\n"
    " 0.0 <= alpha <= 0.5 for alpha trimmed mean -or- \n"
    " 1.0 <= alpha <= 2.0 for optimal estimation -or- \n"
    " -0.1 >= alpha >= -0.9 for edge enhancement\n"
    " 0.3333 <= radius <= 1.0 specify effective radius\n";

constexpr xelval out_maxval = 65535;

namespace {

constexpr int n_samples = 65536;
constexpr int trim_size = 524288;

struct Tables {
    std::array<std::array<std::int32_t, n_samples>, 11> w;  // w[k - 1] is Wk
    std::array<std::int32_t, trim_size> trim;
    std::int64_t nv;  // kind 5: noise variance
    // Kinds 0 and 4 need only the sum of the seven sub-areas, in which each
    // of the nine neighbours meets a fixed set of Wk: these are those sums
    // of table entries, so the result is the same to the bit. Middle column
    // above, centre, below; side columns above, level, below.
    std::array<std::array<std::int32_t, n_samples>, 6> lin;
};

// ---- Geometry: exact area of a convex polygon clipped to a unit square ----

struct Point {
    double x, y;
};

// Keeps the part of a convex polygon on the side of one axis-parallel line.
// axis 0 clips x, 1 clips y; keep_below keeps coordinates <= limit.
int clip(const Point* in, int n, Point* out, int axis, double limit, bool keep_below) {
    auto coord = [axis](const Point& p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](const Point& p) { return keep_below ? coord(p) <= limit : coord(p) >= limit; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out[m++] = a;
        if (ia != ib) {
            const double t = (limit - coord(a)) / (coord(b) - coord(a));
            out[m++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        }
    }
    return m;
}

double polygon_area(const Point* p, int n) {
    double twice = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0;
}

// Area shared by pixel (px, py) and the hexagon of size r centred at (hx, hy).
double overlap(int px, int py, double hx, double hy, double r) {
    // Each clip adds at most one vertex to a convex polygon: 6 + 4 at most.
    Point a[12] = {
        {hx, hy + 0.5773502692 * r},       {hx - r / 2, hy + 0.2886751346 * r},
        {hx - r / 2, hy - 0.2886751346 * r}, {hx, hy - 0.5773502692 * r},
        {hx + r / 2, hy - 0.2886751346 * r}, {hx + r / 2, hy + 0.2886751346 * r},
    };
    Point b[12];
    int n = 6;
    n = clip(a, n, b, 0, px - 0.5, false);
    n = clip(b, n, a, 0, px + 0.5, true);
    n = clip(a, n, b, 1, py - 0.5, false);
    n = clip(b, n, a, 1, py + 0.5, true);
    return n < 3 ? 0.0 : polygon_area(a, n);
}

// ---- Per-pixel rules ----
// Pixels are taken in blocks: the table lookups fill seven arrays of
// sub-area values, then each rule runs over the block element by element,
// which lets the compiler vectorize the comparisons.

constexpr int block = 64;

struct Block {
    std::int32_t v[7][block];  // v[0] is the centre sub-area
    std::int32_t sum[block];
    std::int32_t index[block];  // trim table index, kinds 1 to 3
};

// Sub-area values of one channel for pixel i of the block. Neighbourhood:
// c centre, l left, bl below-left, b below, br below-right, r right,
// ar above-right, a above, al above-left.
inline void sub_areas(const Tables& t, Block& k, int i, int c, int l, int bl, int b, int br, int r,
                      int ar, int a, int al) {
    const auto& w = t.w;
    const std::int32_t lower = w[0][c] + w[1][b];
    const std::int32_t upper = w[0][c] + w[1][a];
    const std::int32_t v0 = w[4][c] + w[5][b] + w[6][a];
    const std::int32_t v1 = w[7][c] + w[8][br] + w[9][r] + w[10][ar];
    const std::int32_t v2 = w[7][c] + w[8][bl] + w[9][l] + w[10][al];
    const std::int32_t v3 = lower + w[2][br] + w[3][r];
    const std::int32_t v4 = lower + w[2][bl] + w[3][l];
    const std::int32_t v5 = upper + w[2][ar] + w[3][r];
    const std::int32_t v6 = upper + w[2][al] + w[3][l];
    k.v[0][i] = v0, k.v[1][i] = v1, k.v[2][i] = v2, k.v[3][i] = v3;
    k.v[4][i] = v4, k.v[5][i] = v5, k.v[6][i] = v6;
    k.sum[i] = v0 + v1 + v2 + v3 + v4 + v5 + v6;
}

inline void order(std::int32_t& a, std::int32_t& b) {
    const std::int32_t lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

// The seven values of pixel i in ascending order (16-comparator network).
struct Sorted {
    std::int32_t s[7];
};
inline Sorted sort7(const Block& k, int i) {
    std::int32_t a = k.v[0][i], b = k.v[1][i], c = k.v[2][i], d = k.v[3][i], e = k.v[4][i],
                 f = k.v[5][i], g = k.v[6][i];
    order(a, g); order(c, d); order(e, f);
    order(a, c); order(b, e); order(d, g);
    order(a, b); order(c, f); order(d, e);
    order(b, c); order(e, g);
    order(c, d); order(e, f);
    order(b, c); order(d, e); order(f, g);
    return {{a, b, c, d, e, f, g}};
}

// Rounding in the tables can carry a result a unit past the top sample.
inline xelval clamp_sample(std::int32_t v) {
    return static_cast<xelval>(std::clamp(v, std::int32_t{0}, std::int32_t{out_maxval}));
}

// Subtracts the trimmed fraction, looked up per pixel, from the partial sums.
inline void finish_trim(const Tables& t, const Block& k, int n, xelval* res) {
    for (int i = 0; i < n; ++i) res[i] = clamp_sample((k.sum[i] - t.trim[k.index[i]]) >> 8);
}

void rule_trim1(const Tables& t, Block& k, int n, xelval* res) {
    for (int i = 0; i < n; ++i) {
        std::int32_t lo = k.v[0][i], hi = k.v[0][i];
        for (int j = 1; j < 7; ++j) {
            lo = std::min(lo, k.v[j][i]);
            hi = std::max(hi, k.v[j][i]);
        }
        k.index[i] = (hi + lo) >> 8;
    }
    finish_trim(t, k, n, res);
}

void rule_trim2(const Tables& t, Block& k, int n, xelval* res) {
    for (int i = 0; i < n; ++i) {
        const Sorted v = sort7(k, i);
        k.sum[i] -= v.s[6] + v.s[0];
        k.index[i] = (v.s[5] + v.s[1]) >> 8;
    }
    finish_trim(t, k, n, res);
}

void rule_trim3(const Tables& t, Block& k, int n, xelval* res) {
    for (int i = 0; i < n; ++i) {
        const Sorted v = sort7(k, i);
        k.sum[i] -= v.s[6] + v.s[5] + v.s[0] + v.s[1];
        k.index[i] = (v.s[4] + v.s[2]) >> 8;
    }
    finish_trim(t, k, n, res);
}

// The mean is floor(64 * (S >> 6) / 7) and each squared spread term
// floor(d * d / 64), d = (h - m) >> 6: computed here rather than looked up
// in tables of 1.8 and 0.5 million entries, which would miss the cache.
void rule_optimal(const Tables& t, Block& k, int n, xelval* res) {
    for (int i = 0; i < n; ++i) {
        const std::int32_t m = static_cast<std::int32_t>(64 * std::int64_t{k.sum[i] >> 6} / 7);
        const std::int32_t c = k.v[0][i];
        std::int64_t spread = 0;
        for (int j = 0; j < 7; ++j) {
            const std::int64_t d = (k.v[j][i] - m) >> 6;
            spread += (d * d) >> 6;
        }
        std::int64_t result = c;
        if (spread != 0) result = m + spread * (c - m) / (spread + t.nv);
        if (result < 0) result = 0;
        res[i] = static_cast<xelval>(std::min<std::int64_t>((result + 128) >> 8, out_maxval));
    }
}

// Kinds 0 and 4: S = mid(x) + side(x - 1) + side(x + 1), each column term
// three lookups, and each side term shared by two pixels.
void filter_channel_sum(const Tables& t, const xel* above, const xel* cur, const xel* below, xel* out,
                        int cols, pixval xel::*ch) {
    const auto& l = t.lin;
    auto side = [&](int x) { return l[3][above[x].*ch] + l[4][cur[x].*ch] + l[5][below[x].*ch]; };
    std::int32_t left = side(0), here = left;
    for (int x = 0; x < cols; ++x) {
        const std::int32_t right = x + 1 < cols ? side(x + 1) : here;
        const std::int32_t sum = l[0][above[x].*ch] + l[1][cur[x].*ch] + l[2][below[x].*ch] + left + right;
        out[x].*ch = clamp_sample(sum >> 8);
        left = here;
        here = right;
    }
}

void filter_row_sum(const Tables& t, const xel* above, const xel* cur, const xel* below, xel* out, int cols,
                    bool color) {
    if (color) {
        filter_channel_sum(t, above, cur, below, out, cols, &xel::r);
        filter_channel_sum(t, above, cur, below, out, cols, &xel::g);
    } else {
        for (int x = 0; x < cols; ++x) out[x].r = out[x].g = 0;
    }
    filter_channel_sum(t, above, cur, below, out, cols, &xel::b);
}

using Rule = void (*)(const Tables&, Block&, int, xelval*);

// Filters one channel of one row; the rule is a template argument so that
// it inlines.
template <Rule rule>
void filter_channel(const Tables& t, const xel* above, const xel* cur, const xel* below, xel* out,
                    int cols, pixval xel::*ch) {
    Block k;
    xelval res[block];
    for (int x0 = 0; x0 < cols; x0 += block) {
        const int n = std::min(block, cols - x0);
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            const int xl = x > 0 ? x - 1 : x;
            const int xr = x + 1 < cols ? x + 1 : x;
            sub_areas(t, k, i, cur[x].*ch, cur[xl].*ch, below[xl].*ch, below[x].*ch, below[xr].*ch,
                      cur[xr].*ch, above[xr].*ch, above[x].*ch, above[xl].*ch);
        }
        rule(t, k, n, res);
        for (int i = 0; i < n; ++i) out[x0 + i].*ch = res[i];
    }
}

template <Rule rule>
void filter_row(const Tables& t, const xel* above, const xel* cur, const xel* below, xel* out,
                int cols, bool color) {
    if (color) {
        filter_channel<rule>(t, above, cur, below, out, cols, &xel::r);
        filter_channel<rule>(t, above, cur, below, out, cols, &xel::g);
    } else {
        for (int x = 0; x < cols; ++x) out[x].r = out[x].g = 0;
    }
    filter_channel<rule>(t, above, cur, below, out, cols, &xel::b);
}

using RowFilter = void (*)(const Tables&, const xel*, const xel*, const xel*, xel*, int, bool);

// Indexed by filter kind.
constexpr RowFilter row_filters[6] = {
    filter_row_sum,        filter_row<rule_trim1>, filter_row<rule_trim2>,
    filter_row<rule_trim3>, filter_row_sum,         filter_row<rule_optimal>,
};

// Chooses the kind and fills the tables; returns the kind.
int setup(Tables& t, double alpha, double radius, xelval maxval) {
    const double scale = 65535.0 / maxval;
    int kind;
    double f = 0.0;
    double wc, wo;
    if (alpha >= 0.0 && alpha < 1.0) {
        // The weight left after trimming 2f values.
        const double d = 1.0 + 12.0 * (0.5 - alpha);
        wc = wo = scale / d;
        if (alpha == 0.0) {
            kind = 0;
        } else if (alpha < 1.0 / 6.0) {
            kind = 1;
            f = (7.0 - d) / 2.0;
        } else if (alpha < 1.0 / 3.0) {
            kind = 2;
            f = (5.0 - d) / 2.0;
        } else {
            kind = 3;
            f = (3.0 - d) / 2.0;
        }
    } else if (alpha < 0.0) {
        kind = 4;
        const double a = -alpha;
        wo = -a * scale / (7.0 * (1.0 - a));
        wc = scale / (1.0 - a) + wo;
    } else {
        kind = 5;
        wc = wo = scale;
        const auto n = static_cast<std::int64_t>((alpha - 1.0) * 65535.0);
        t.nv = n * n / 8;
    }

    const double r = radius;
    const double dy = 3.0 * r / std::sqrt(12.0);
    const double q = r * dy;
    struct Piece {
        int px, py;
        double hx, hy, weight;
    };
    const Piece pieces[11] = {
        {0, 0, r / 2, dy, wo},  {0, 1, r / 2, dy, wo}, {1, 1, r / 2, dy, wo}, {1, 0, r / 2, dy, wo},
        {0, 0, 0, 0, wc},       {0, 1, 0, 0, wc},      {0, -1, 0, 0, wc},     {0, 0, r, 0, wo},
        {1, 1, r, 0, wo},       {1, 0, r, 0, wo},      {1, -1, r, 0, wo},
    };
    for (int k = 0; k < 11; ++k) {
        const Piece& p = pieces[k];
        const double ak = overlap(p.px, p.py, p.hx, p.hy, r) / q * p.weight;
        // Samples never exceed maxval (the reader refuses them); entries
        // above it would overflow for small maxvals and stay 0.
        for (int v = 0; v <= maxval; ++v)
            t.w[k][v] = static_cast<std::int32_t>((ak * v) * 256.0 + 0.5);
    }
    for (int i = 0; i < trim_size; ++i) t.trim[i] = static_cast<std::int32_t>((f * i) * 256.0 + 0.5);
    if (kind == 0 || kind == 4) {
        const auto& w = t.w;
        for (int v = 0; v <= maxval; ++v) {
            t.lin[0][v] = w[6][v] + 2 * w[1][v];                  // above
            t.lin[1][v] = w[4][v] + 2 * w[7][v] + 4 * w[0][v];    // centre
            t.lin[2][v] = w[5][v] + 2 * w[1][v];                  // below
            t.lin[3][v] = w[10][v] + w[2][v];                     // above-left, above-right
            t.lin[4][v] = w[9][v] + 2 * w[3][v];                  // left, right
            t.lin[5][v] = w[8][v] + w[2][v];                      // below-left, below-right
        }
    }

    return kind;
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);
    if (argc != 3 && argc != 4) pm_usage(usage);

    double alpha, radius;
    if (std::sscanf(argv[1], "%lf", &alpha) != 1 || std::isnan(alpha)) pm_usage(usage);
    if (std::sscanf(argv[2], "%lf", &radius) != 1 || std::isnan(radius)) pm_usage(usage);
    if ((alpha > -0.1 && alpha < 0.0) || (alpha > 0.5 && alpha < 1.0))
        pm_error("Alpha must be in range 0.0 <= alpha <= 0.5 for alpha trimmed mean");
    if (alpha > 2.0) pm_error("Alpha must be in range 1.0 <= alpha <= 2.0 for optimal estimation");
    if (alpha < -0.9) pm_error("Alpha must be in range -0.9 <= alpha <= -0.1 for edge enhancement");
    if (radius < 0.333 || radius > 1.0)
        pm_error("Radius must be in range 0.333333333 <= radius <= 1.0");

    FILE* in = argc == 4 ? pm_openr(argv[3]) : stdin;

    int cols, rows, format;
    xelval maxval;
    pnm_readpnminit(in, &cols, &rows, &maxval, &format);

    // About 6.5 MB: static, not allocated.
    static Tables tables;
    const int kind = setup(tables, alpha, radius, maxval);

    const int type = maplib::format_type(format);
    const bool color = type == PPM_TYPE;
    int out_format = color ? PPM_TYPE : PGM_TYPE;
    if (type == PBM_TYPE) {
        pm_message("promoting file to PGM");
        out_format = RPGM_FORMAT;
    }
    pnm_writepnminit(stdout, cols, rows, out_maxval, out_format, 0);

    maplib::Row<xel> ring[3] = {maplib::Row<xel>(cols), maplib::Row<xel>(cols), maplib::Row<xel>(cols)};
    maplib::Row<xel> outrow(cols);
    auto read_row = [&](xel* row) {
        pnm_readpnmrow(in, row, cols, maxval, format);
        if (!color && type != PGM_TYPE) pnm_promoteformatrow(row, cols, maxval, format, maxval, RPGM_FORMAT);
    };

    const RowFilter filter = row_filters[kind];
    // Row y lives in ring[y % 3]; past the top and bottom the current row
    // stands in for the missing one.
    for (int y = 0; y < rows; ++y) {
        xel* cur = ring[y % 3];
        if (y == 0) read_row(cur);
        xel* above = y > 0 ? ring[(y - 1) % 3].data() : cur;
        xel* below = cur;
        if (y + 1 < rows) {
            below = ring[(y + 1) % 3];
            read_row(below);
        }
        filter(tables, above, cur, below, outrow, cols, color);
        pnm_writepnmrow(stdout, outrow, cols, out_maxval, out_format, 0);
    }
    pm_close(in);
    return 0;
}
