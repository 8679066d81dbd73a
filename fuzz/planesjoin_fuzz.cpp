// planesjoin on three plane files. Input: width and height as little-endian
// signed 16-bit numbers (passed as text, so zero and negatives reach the
// tool), a flag byte (bit 0: -ccir601), the Y, U and V plane lengths as
// little-endian 16-bit numbers, then the plane bytes in that order. A length
// beyond the data left takes what is left.
#include <algorithm>
#include <string>

#include "tool_target.h"

int planesjoin_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 11) return 0;
    auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | data[at + 1] << 8); };
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(data[at] | data[at + 1] << 8); };
    const int width = s16(0), height = s16(2);
    const bool ccir = data[4] & 1;
    std::size_t at = 11;
    const char* names[3] = {"p.Y", "p.U", "p.V"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = std::min(u16(5 + 2 * static_cast<std::size_t>(i)), size - at);
        fuzz::put_file(names[i], data + at, n);
        at += n;
    }
    std::vector<std::string> args = {fuzz::workdir() + "/p", std::to_string(width), std::to_string(height)};
    if (ccir) args.push_back("-ccir601");
    fuzz::run("planesjoin", planesjoin_main, args);
    return 0;
}
