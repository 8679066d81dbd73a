// sixelprint: sends a bit map to a DEC LN03 printer as sixels.
// Six rows make a band; column x of a band is one character, 63 plus the six
// bits of its pixels with the top row least significant. Runs of equal
// characters longer than three go as "!count char".
#include <cstdio>
#include <cstring>
#include <vector>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "[-left <nn>] [-right <nn>] [-top <nn>] [-bottom <nn>] [-formlength <nn>] [pbmfile]";

// Compresses the record's cols characters in place (never longer) and
// writes them with the graphics new line.
void write_record(std::vector<unsigned char>& record, std::size_t cols) {
    record[cols] = 0;  // end mark
    std::size_t out = 0;
    std::size_t i = 0;
    char count[16];
    while (i < cols) {
        const unsigned char c = record[i];
        std::size_t run = 1;
        while (i + run < cols && record[i + run] == c && run < 32766) ++run;
        if (run > 3) {
            const int len = std::snprintf(count, sizeof count, "!%zu", run);
            std::memcpy(&record[out], count, static_cast<std::size_t>(len));
            out += static_cast<std::size_t>(len);
            record[out++] = c;
        } else {
            for (std::size_t k = 0; k < run; ++k) record[out++] = c;
        }
        i += run;
    }
    std::fwrite(record.data(), 1, out, stdout);
    std::fputs("-\n", stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    const char* left = "0";
    const char* right = "2400";
    const char* top = "0";
    const char* bottom = "3400";
    const char* formlength = "3400";
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        const char** slot = nullptr;
        if (pm_keymatch(argv[a], "-left", 2)) slot = &left;
        else if (pm_keymatch(argv[a], "-right", 2)) slot = &right;
        else if (pm_keymatch(argv[a], "-top", 2)) slot = &top;
        else if (pm_keymatch(argv[a], "-bottom", 2)) slot = &bottom;
        else if (pm_keymatch(argv[a], "-formlength", 2)) slot = &formlength;
        else pm_usage(usage);
        if (++a >= argc) pm_usage(usage);
        *slot = argv[a];
    }
    FILE* in = a < argc ? pm_openr(argv[a++]) : stdin;
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    if (format != PBM_FORMAT && format != RPBM_FORMAT) pm_error("input not in PBM format");
    maplib::Row<bit> row(cols);
    const auto n = static_cast<std::size_t>(cols);
    // "!32766x" is 7 bytes for 32766 columns, so compression fits in place.
    std::vector<unsigned char> record(n + 2);

    std::printf("\033[!p\033[11h\033[7 I\033[?52l\033[%s;%ss\033[%s;%sr\033[%st\033P0;0;1q\"1;1", left, right, top,
                bottom, formlength);
    int k = 0;
    for (int y = 0; y < rows; ++y) {
        pbm_readpbmrow(in, row, cols, format);
        if (k == 0) {
            for (std::size_t x = 0; x < n; ++x) record[x] = row[x];
        } else {
            for (std::size_t x = 0; x < n; ++x) record[x] = static_cast<unsigned char>(record[x] + (row[x] << k));
        }
        if (k == 5) {
            for (std::size_t x = 0; x < n; ++x) record[x] = static_cast<unsigned char>(record[x] + 63);
            write_record(record, n);
        }
        k = (k + 1) % 6;
    }
    if (k != 0) {  // the missing rows of the last band are white
        for (std::size_t x = 0; x < n; ++x) record[x] = static_cast<unsigned char>(record[x] + 63);
        write_record(record, n);
    }
    std::fputs("\033\\\n", stdout);
    pm_close(in);
    pm_close(stdout);
    return 0;
}
