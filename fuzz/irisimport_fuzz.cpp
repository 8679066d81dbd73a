// irisimport on one SGI file. First byte: bit 0 -verbose.
#include <string>

#include "tool_target.h"

int irisimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::string> args;
    if (data[0] & 1) args.push_back("-verbose");
    args.push_back(fuzz::put_file("in.sgi", data + 1, size - 1));
    fuzz::run("irisimport", irisimport_main, args);
    return 0;
}
