// The body of most tool targets: the input becomes the tool's input file.
// Targets whose tool takes options read a first byte that chooses them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

#define MAPTOOLS_FUZZ_INIT                                    \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {      \
        fuzz::setup();                                        \
        return 0;                                             \
    }
