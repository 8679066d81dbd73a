// confocalimport on one Biorad file. First byte: 0 only the report,
// otherwise -N with N = byte - 1 (mod 4).
#include <string>

#include "tool_target.h"

int confocalimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::string> args;
    if (data[0] % 5) args.push_back("-" + std::to_string(data[0] % 5 - 1));
    args.push_back(fuzz::put_file("in.pic", data + 1, size - 1));
    fuzz::run("confocalimport", confocalimport_main, args);
    return 0;
}
