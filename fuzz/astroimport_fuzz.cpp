// astroimport on one FITS file, which it may read twice (-scanmax, or no
// DATAMIN/DATAMAX). First byte: bit 0 -scanmax, bit 1 -noraw, bit 2
// -printmax, bits 3-4 -image 0..2 (3: no -image), bit 5 -min -1000 -max 1000.
#include <string>

#include "tool_target.h"

int astroimport_main(int argc, char* argv[]);

MAPTOOLS_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned s = data[0];
    std::vector<std::string> args;
    if (s & 1) args.push_back("-scanmax");
    if (s & 2) args.push_back("-noraw");
    if (s & 4) args.push_back("-printmax");
    if ((s >> 3 & 3) != 3) {
        args.push_back("-image");
        args.push_back(std::to_string(s >> 3 & 3));
    }
    if (s & 32) {
        for (const char* a : {"-min", "-1000", "-max", "1000"}) args.push_back(a);
    }
    args.push_back(fuzz::put_file("in.fits", data + 1, size - 1));
    fuzz::run("astroimport", astroimport_main, args);
    return 0;
}
