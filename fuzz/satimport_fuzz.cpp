// satimport on one SPOT record file. First byte: bits 0-1 choose the
// argument form (file only, band, window, band and window), bits 2-3 the
// band, bits 4-7 the window's first column and line.
#include <string>

#include "tool_target.h"

int satimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned s = data[0];
    std::vector<std::string> args;
    const std::string band = "-" + std::to_string(1 + (s >> 2 & 3) % 3);
    const int first = static_cast<int>(s >> 4 & 3);
    const int line = static_cast<int>(s >> 6);
    switch (s & 3) {
        case 1: args = {band}; break;
        case 2: args = {std::to_string(first), std::to_string(line), "0", std::to_string(line + 40)}; break;
        case 3: args = {band, std::to_string(first), std::to_string(line), "16", "3000"}; break;
        default: break;
    }
    args.push_back(fuzz::put_file("in.spot", data + 1, size - 1));
    fuzz::run("satimport", satimport_main, args);
    return 0;
}
