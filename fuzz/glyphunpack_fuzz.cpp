// glyphunpack on one PK font, asking for a few characters by code, so that
// both the skipped and the unpacked paths run. Output files are removed.
#include <string>

#include "tool_target.h"

int glyphunpack_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string font = fuzz::put_file("font.pk", data, size);
    static const std::vector<std::string> outputs = {"c0.pbm", "c1.pbm", "c2.pbm", "A.pbm",
                                                     "B.pbm",  "C.pbm",  "last.pbm"};
    auto out = [](int i) { return fuzz::workdir() + "/" + outputs[static_cast<std::size_t>(i)]; };
    fuzz::run("glyphunpack", glyphunpack_main,
              {font, "-c", "0", out(0), out(1), out(2), "-c65", out(3), out(4), out(5), "-c", "255", out(6)},
              outputs);
    return 0;
}
