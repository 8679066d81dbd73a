// glyphunpack on one PK font, asking for a few characters by code, so that
// both the skipped and the unpacked paths run. Output files are removed.
#include <string>

#include "tool_target.h"

int glyphunpack_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string font = fuzz::put_file("font.pk", data, size);
    fuzz::run("glyphunpack", glyphunpack_main,
              {font, "-c", "0", "c0.pbm", "c1.pbm", "c2.pbm", "-c65", "A.pbm", "B.pbm", "C.pbm", "-c", "255",
               "last.pbm"},
              {"c0.pbm", "c1.pbm", "c2.pbm", "A.pbm", "B.pbm", "C.pbm", "last.pbm"});
    return 0;
}
