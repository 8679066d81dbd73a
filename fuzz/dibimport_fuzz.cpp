// dibimport on one BMP file.
#include "tool_target.h"

int dibimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input, with no selector byte, becomes the BMP file the tool reads.
    fuzz::run("dibimport", dibimport_main, {fuzz::put_file("in.bmp", data, size)});
    return 0;
}
