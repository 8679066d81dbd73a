// thumbimport on one XV thumbnail.
#include "tool_target.h"

int thumbimport_main(int argc, char* argv[]);

// Expands to LLVMFuzzerInitialize, which calls fuzz::setup before any input is run.
MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // There is no option byte, so all input bytes, even none, become the thumbnail file.
    fuzz::run("thumbimport", thumbimport_main, {fuzz::put_file("in.xv", data, size)});
    return 0;
}
