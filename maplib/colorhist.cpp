// Color histogram and hash: open addressing on the packed 48-bit color.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "maplib/ppm.h"

// Counts distinct colors and maps colors to indexes through an open-addressing hash keyed by the
// packed pixel. ppm_computecolorhist fills a ColorHash alongside a malloc'd array of color and
// count in first-seen order. ppm_colorhisttocolorhash builds a hash from such an array so that
// ppm_lookupcolor returns a color's array position. Slot counts stay powers of two, and the table
// grows before it is more than half full.
struct ColorHash {
    // Slot keys are the packed color with the top bit set; 0 is an empty slot.
    std::uint64_t* keys = nullptr;
    int* index = nullptr;
    std::size_t mask = 0;
    std::size_t used = 0;

    ColorHash() = default;
    ColorHash(const ColorHash&) = delete;
    ColorHash& operator=(const ColorHash&) = delete;
    ~ColorHash() {
        std::free(keys);
        std::free(index);
    }
    void swap(ColorHash& o) noexcept {
        std::swap(keys, o.keys);
        std::swap(index, o.index);
        std::swap(mask, o.mask);
        std::swap(used, o.used);
    }
};

namespace {

constexpr std::uint64_t occupied = std::uint64_t{1} << 63;

std::uint64_t pack(const pixel& p) {
    // Red, green and blue each take a 16-bit field; the top bit keeps every key nonzero, black
    // included.
    return occupied | (std::uint64_t{p.r} << 32) | (std::uint64_t{p.g} << 16) | p.b;
}

std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40) & mask;
}

void alloc_slots(ColorHash& h, std::size_t slots) {
    // calloc zeroes every key, marking all slots empty; an index entry is read only where its key
    // is set.
    h.keys = static_cast<std::uint64_t*>(std::calloc(slots, sizeof(std::uint64_t)));
    h.index = static_cast<int*>(std::malloc(slots * sizeof(int)));
    if (!h.keys || !h.index) pm_error("out of memory for the color hash");
    h.mask = slots - 1;
    h.used = 0;
}

// The slot holding key, or the empty slot where it belongs.
std::size_t find(const ColorHash& h, std::uint64_t key) {
    std::size_t s = slot_of(key, h.mask);
    while (h.keys[s] != 0 && h.keys[s] != key) s = (s + 1) & h.mask;
    return s;
}

void grow(ColorHash& h) {
    ColorHash bigger;
    alloc_slots(bigger, (h.mask + 1) * 2);
    for (std::size_t s = 0; s <= h.mask; ++s) {
        if (h.keys[s] == 0) continue;
        const std::size_t t = find(bigger, h.keys[s]);
        bigger.keys[t] = h.keys[s];
        bigger.index[t] = h.index[s];
    }
    bigger.used = h.used;
    h.swap(bigger);
}

// Inserts key with index idx unless present; returns the index it has.
int insert(ColorHash& h, std::uint64_t key, int idx) {
    std::size_t s = find(h, key);
    if (h.keys[s] == key) return h.index[s];
    // With 1024 slots, 512 keys fit; the 513th gives 1026 > 1024, so the table doubles and the
    // slot is found again in it.
    if ((h.used + 1) * 2 > h.mask + 1) {
        grow(h);
        s = find(h, key);
    }
    h.keys[s] = key;
    h.index[s] = idx;
    ++h.used;
    return idx;
}

}  // namespace

colorhist_vector ppm_computecolorhist(pixel** pixels, int cols, int rows, int maxcolors, int* colors) {
    ColorHash h;
    alloc_slots(h, 1024);
    std::size_t cap = 256;
    // Owned here until returned, so a failure below frees it.
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> chv(
        static_cast<colorhist_item*>(std::malloc(cap * sizeof(colorhist_item))));
    if (!chv) pm_error("out of memory for the color histogram");
    int n = 0;
    *colors = 0;
    for (int y = 0; y < rows; ++y) {
        const pixel* row = pixels[y];
        int last = -1;  // runs of one color skip the hash
        for (int x = 0; x < cols; ++x) {
            // A pixel equal to its left neighbour reuses that neighbour's index; last is -1 at x =
            // 0, so row[x - 1] is never read there.
            if (last >= 0 && row[x] == row[x - 1]) {
                ++chv.get()[last].value;
                continue;
            }
            last = insert(h, pack(row[x]), n);
            if (last != n) {
                ++chv.get()[last].value;
                continue;
            }
            // With too many colors this returns null, *colors is left at 0, and the unique_ptr
            // frees the array.
            if (n >= maxcolors) return nullptr;
            if (static_cast<std::size_t>(n) == cap) {
                cap *= 2;
                auto* bigger = static_cast<colorhist_item*>(std::realloc(chv.get(), cap * sizeof(colorhist_item)));
                if (!bigger) pm_error("out of memory for the color histogram");
                // realloc has already taken the old block, so ownership is dropped without freeing
                // it before the new block is adopted.
                chv.release();
                chv.reset(bigger);
            }
            chv.get()[n] = {row[x], 1};
            ++n;
        }
    }
    *colors = n;
    return chv.release();
}

void ppm_freecolorhist(colorhist_vector chv) { std::free(chv); }

colorhash_table ppm_colorhisttocolorhash(const colorhist_item* chv, int colors) {
    std::unique_ptr<ColorHash> h(new ColorHash);
    std::size_t slots = 16;
    while (slots < static_cast<std::size_t>(colors < 0 ? 0 : colors) * 2) slots *= 2;
    alloc_slots(*h, slots);
    // A color listed twice keeps its first index.
    for (int i = 0; i < colors; ++i) insert(*h, pack(chv[i].color), i);
    return h.release();
}

int ppm_lookupcolor(colorhash_table cht, const pixel* color) {
    const std::uint64_t key = pack(*color);
    const std::size_t s = find(*cht, key);
    return cht->keys[s] == key ? cht->index[s] : -1;
}

void ppm_freecolorhash(colorhash_table cht) { delete cht; }
