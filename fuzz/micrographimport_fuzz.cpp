// micrographimport on one Zeiss file. First byte: 0 no option, 1 -pgm, 2 -ppm.
#include <string>

#include "tool_target.h"

int micrographimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::string> args;
    if (data[0] % 3 == 1) args.push_back("-pgm");
    if (data[0] % 3 == 2) args.push_back("-ppm");
    args.push_back(fuzz::put_file("in.zeiss", data + 1, size - 1));
    fuzz::run("micrographimport", micrographimport_main, args);
    return 0;
}
