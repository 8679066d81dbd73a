// glyphunpack: writes chosen glyphs of a TeX PK font, each as a bit map file.
// PK layout (big-endian): pre 247, id 89, comment length and text, design
// size, checksum, hppp, vppp (quads); then character packets, each led by a
// flag byte below 240, with specials (240-244) and no-ops (246) between
// them; post 245 ends the font. A flag byte holds dyn_f (high nybble), the
// color of the first run (bit 3) and the preamble form (low three bits).
// dyn_f 14 stores the raster bit by bit; below 14 it is run lengths in
// packed numbers with row repeat counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "pkfile[.pk] [[-c num] pbmfile]...";

constexpr int max_code = 255;
constexpr long long max_side = 65535;
// A glyph raster is held whole, a byte a pixel. A few bytes of runs can
// describe a glyph of 65535 x 65535; no font comes near this many pixels
// (16384 x 16384), so a larger raster is refused rather than allocated.
constexpr long long max_area = 1LL << 28;
// Any count at least this large overruns the largest raster; larger packed
// numbers are held at it so that the arithmetic cannot overflow.
constexpr long long count_cap = 1LL << 40;

struct Glyph {
    int dyn_f = 0;
    bool black_first = false;
    long long code = 0;
    long long packet_end = 0;
    long long width = 0, height = 0;
};

struct PkReader {
    FILE* in = nullptr;
    long long bytes = 0;  // every read counts, the one that meets the end too
    bool at_end = false;
    int byte = 0;    // the byte being taken apart
    int weight = 0;  // its current bit or nybble weight; 0: read a new byte
    long long repeat = 0;
    int dyn_f = 0;

    int read_byte() {
        ++bytes;
        const int c = std::getc(in);
        if (c == EOF) {
            at_end = true;
            return 255;
        }
        return c;
    }

    // Inside a raster the end of the file cannot be read past: a run of
    // 15s there would repeat for ever.
    int raster_byte() {
        const int c = read_byte();
        if (at_end) pm_error("bad pk file (bad packet length)");
        return c;
    }

    long long read_unsigned(int n) {
        long long v = 0;
        for (int i = 0; i < n; ++i) v = v * 256 + read_byte();
        return v;
    }

    long long read_quad() {
        const auto v = static_cast<std::uint32_t>(read_unsigned(4));
        return static_cast<std::int32_t>(v);
    }

    void skip_bytes(long long n) {
        while (n-- > 0 && !at_end) read_byte();
    }

    void skip_to(long long end) {
        while (bytes < end && !at_end) read_byte();
    }

    // Skips specials and no-ops; returns a character flag byte or 245.
    int skip_commands() {
        for (;;) {
            const int flag = read_byte();
            if (flag < 240 || flag == 245) return flag;
            if (flag <= 243)
                skip_bytes(read_unsigned(flag - 239));
            else if (flag == 244)
                read_quad();
            else if (flag != 246)
                pm_error("unexpected flag byte %d", flag);
        }
    }

    bool next_bit() {
        weight >>= 1;
        if (weight == 0) {
            byte = raster_byte();
            weight = 128;
        }
        if (byte < weight) return false;
        byte -= weight;
        return true;
    }

    int next_nybble() {
        if (weight == 0) {
            byte = raster_byte();
            weight = 16;
        }
        const int v = byte / weight;
        byte -= v * weight;
        weight /= 16;
        return v;
    }

    // A packed number. Nybble 14 makes the next packed number the repeat
    // count (it may itself be led by 14s or 15s, each waiting for a number
    // of its own), 15 a repeat of 1; then the count follows.
    long long packed_count() {
        long long waiting = 0;
        for (;;) {
            const int i = next_nybble();
            long long v;
            if (i == 0) {
                long long extra = 0;
                int j;
                do {
                    j = next_nybble();
                    ++extra;
                } while (j == 0);
                v = j;
                for (; extra > 0; --extra) v = std::min(v * 16 + next_nybble(), count_cap);
                v = v - 15 + (13 - dyn_f) * 16 + dyn_f;
            } else if (i <= dyn_f) {
                v = i;
            } else if (i < 14) {
                v = (i - dyn_f - 1) * 16 + next_nybble() + dyn_f + 1;
            } else if (i == 14) {
                ++waiting;
                continue;
            } else {
                repeat = 1;
                continue;
            }
            if (waiting == 0) return v;
            --waiting;
            repeat = v;
        }
    }

    void unpack_bits(maplib::Array<bit>& raster, const Glyph& g) {
        for (int y = 0; y < g.height; ++y) {
            bit* row = raster[y].data();
            for (int x = 0; x < g.width; ++x) row[x] = next_bit() ? PBM_BLACK : PBM_WHITE;
        }
    }

    [[noreturn]] static void too_many() { pm_error("bad pk file (more bits than required)"); }

    void unpack_runs(maplib::Array<bit>& raster, const Glyph& g) {
        const auto width = static_cast<int>(g.width);
        const auto height = static_cast<int>(g.height);
        // The row buffer has the glyph's own width, whatever it is.
        maplib::Row<bit> row(width);
        int rows_left = height;
        int room = width;
        int pos = 0;
        bit color = g.black_first ? PBM_BLACK : PBM_WHITE;
        repeat = 0;
        while (rows_left > 0) {
            long long count = packed_count();
            while (count > 0) {
                if (rows_left == 0) too_many();
                if (count < room) {
                    std::memset(row.data() + pos, color, static_cast<std::size_t>(count));
                    pos += static_cast<int>(count);
                    room -= static_cast<int>(count);
                    break;
                }
                std::memset(row.data() + pos, color, static_cast<std::size_t>(room));
                count -= room;
                if (repeat >= rows_left) too_many();
                for (long long k = 0; k <= repeat; ++k)
                    std::memcpy(raster[height - rows_left--].data(), row.data(), static_cast<std::size_t>(width));
                repeat = 0;
                pos = 0;
                room = width;
            }
            color = color == PBM_BLACK ? PBM_WHITE : PBM_BLACK;
        }
    }

    // Reads a character preamble after its flag byte. Returns false when the
    // rest of the packet was skipped for a code or size out of range.
    bool read_preamble(int flag, Glyph& g) {
        g.dyn_f = flag >> 4;
        g.black_first = (flag & 8) != 0;
        const int form = flag & 7;
        if (form == 7) {
            const long long length = read_quad();
            g.code = read_quad();
            g.packet_end = bytes + length;
            if (static_cast<std::uint32_t>(g.code) > max_code) return false;
            read_quad();  // tfm width
            read_quad();  // dx
            read_quad();  // dy
            g.width = read_quad();
            g.height = read_quad();
            if (g.width < 0 || g.width > max_side || g.height < 0 || g.height > max_side) return false;
            read_quad();  // hoff
            read_quad();  // voff
        } else if (form >= 4) {
            const long long length = ((form - 4LL) << 16) + read_unsigned(2);
            g.code = read_byte();
            g.packet_end = bytes + length;
            read_unsigned(3);  // tfm width
            read_unsigned(2);  // dm
            g.width = read_unsigned(2);
            g.height = read_unsigned(2);
            read_unsigned(4);  // hoff, voff
        } else {
            const long long length = (form << 8) + read_unsigned(1);
            g.code = read_byte();
            g.packet_end = bytes + length;
            read_unsigned(3);  // tfm width
            read_unsigned(1);  // dm
            g.width = read_unsigned(1);
            g.height = read_unsigned(1);
            read_unsigned(2);  // hoff, voff
        }
        return true;
    }
};

// The leading signed decimal integer of text, 0 without one; held within
// long long so that no text can overflow it.
long long leading_number(const char* text) { return std::strtoll(text, nullptr, 10); }

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    pm_message("This is glyphunpack, version 2.4");
    if (argc < 2) pm_usage(usage);

    std::string font = argv[1];
    const char* slash = std::strrchr(argv[1], '/');
    if (!std::strchr(slash ? slash + 1 : argv[1], '.') && font != "-") font += ".pk";

    std::string names[max_code + 1];
    bool named[max_code + 1] = {};
    long long code = 0;
    for (int a = 2; a < argc; ++a) {
        const char* arg = argv[a];
        if (arg[0] == '-' && (arg[1] == 'c' || arg[1] == 'C')) {
            const char* number = arg + 2;
            if (!*number) {
                if (++a >= argc) pm_usage(usage);
                number = argv[a];
            }
            code = leading_number(number);
        } else if (arg[0] == '-' && arg[1]) {
            pm_usage(usage);
        } else {
            if (code < 0 || code > max_code) pm_error("character must be in range 0 to %d (-c)", max_code);
            names[code] = arg;
            named[code] = true;
            ++code;
        }
    }

    PkReader pk;
    pk.in = pm_openr(font.c_str());
    if (pk.read_byte() != 247) pm_error("bad PK file (pre command missing)");
    if (pk.read_byte() != 89) pm_error("wrong version of packed file");
    pk.skip_bytes(pk.read_byte());  // comment
    pk.read_quad();                 // design size
    pk.read_quad();                 // checksum
    const long long hppp = pk.read_quad();
    const long long vppp = pk.read_quad();
    if (hppp != vppp) pm_message("Warning: aspect ratio not 1:1");

    for (int flag = pk.skip_commands(); flag != 245; flag = pk.skip_commands()) {
        Glyph g;
        const bool in_range = pk.read_preamble(flag, g);
        const bool wanted = in_range && named[g.code];
        if (!wanted) {
            pk.skip_to(g.packet_end);
            if (static_cast<std::uint32_t>(g.code) > max_code) pm_message("Character %d out of range", static_cast<int>(g.code));
            continue;
        }
        // A bit-map raster fills exactly its bytes of the packet: any other
        // packet length fails, so find out before allocating.
        if (g.dyn_f == 14 && pk.bytes + (g.width * g.height + 7) / 8 != g.packet_end)
            pm_error("bad pk file (bad packet length)");
        if (g.width * g.height > max_area) pm_error("out of memory allocating bitmap");
        const auto width = static_cast<int>(g.width);
        const auto height = static_cast<int>(g.height);
        maplib::Array<bit> raster(width, height);
        pk.weight = 0;
        pk.dyn_f = g.dyn_f;
        if (g.dyn_f == 14)
            pk.unpack_bits(raster, g);
        else
            pk.unpack_runs(raster, g);
        if (pk.bytes != g.packet_end) pm_error("bad pk file (bad packet length)");

        const std::size_t c = static_cast<std::size_t>(g.code);
        FILE* out = pm_openw(names[c].c_str());
        pbm_writepbm(out, raster.rows(), width, height, 0);
        pm_close(out);
        named[c] = false;
    }

    // The rest of the file is counted, and so is the read that meets its end.
    char chunk[1 << 14];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pk.in)) > 0;) pk.bytes += static_cast<long long>(n);
    ++pk.bytes;
    pm_close(pk.in);
    for (int i = 0; i <= max_code; ++i)
        if (named[i]) pm_message("Warning: No character in position %d (file %s).", i, names[i].c_str());
    pm_message("%lld bytes read from packed file.", pk.bytes - 1);
    return 0;
}
