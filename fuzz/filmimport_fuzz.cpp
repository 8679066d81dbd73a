// filmimport on one Solitaire SIR file.
#include "tool_target.h"

int filmimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::run("filmimport", filmimport_main, {fuzz::put_file("in.sir", data, size)});
    return 0;
}
