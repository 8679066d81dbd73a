// lzwimport on one GIF file. First byte: bits 0-1 the image wanted (1-4),
// bit 2 -comments, bit 3 -verbose.
#include <string>

#include "tool_target.h"

int lzwimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned s = data[0];
    std::vector<std::string> args;
    if (s & 4) args.push_back("-comments");
    if (s & 8) args.push_back("-verbose");
    args.push_back("-image");
    args.push_back(std::to_string(1 + (s & 3)));
    args.push_back(fuzz::put_file("in.gif", data + 1, size - 1));
    fuzz::run("lzwimport", lzwimport_main, args);
    return 0;
}
