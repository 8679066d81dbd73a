// Bit reader: takes a byte from the stream only when it needs more bits.
#include <cstring>
#include <new>

#include "maplib/ppm.h"

// Reads fields of up to 32 bits from a stream, most significant bit first. pm_bitinit accepts only
// mode "r", pm_bitread shifts in whole bytes as needed and keeps the unused low bits in held for
// the next call, and pm_bitfini deletes the reader.
struct BitReader {
    FILE* in;
    std::uint64_t held;  // the low `count` bits are unread
    int count;
};

BitReader* pm_bitinit(FILE* in, const char* mode) {
    if (!in || !mode || std::strcmp(mode, "r") != 0) return nullptr;
    return new (std::nothrow) BitReader{in, 0, 0};
}

// Returns the number of bytes taken, or -1 on bad arguments or end of file. From an empty reader,
// nbits 3 and byte 0xB5 give value 5 and keep 5 bits, 0x15.
int pm_bitread(BitReader* reader, int nbits, unsigned long* value) {
    if (!reader || nbits < 0 || nbits > 32) return -1;
    int taken = 0;
    while (reader->count < nbits) {
        const int c = std::getc(reader->in);
        if (c == EOF) return -1;
        reader->held = (reader->held << 8) | static_cast<unsigned>(c);
        reader->count += 8;
        ++taken;
    }
    reader->count -= nbits;
    const std::uint64_t mask = (std::uint64_t{1} << nbits) - 1;
    *value = static_cast<unsigned long>((reader->held >> reader->count) & mask);
    reader->held &= (std::uint64_t{1} << reader->count) - 1;
    return taken;
}

int pm_bitfini(BitReader* reader) {
    if (!reader) return -1;
    delete reader;
    return 0;
}
