#!/usr/bin/env bash
# Runs the whole test suite. SANITIZE=1 builds and tests with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-asan/ instead of build/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
if [ "${SANITIZE:-0}" = 1 ]; then
    dir=build-asan
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DMAPTOOLS_SANITIZE=ON >/dev/null
else
    dir=build
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMAPTOOLS_WERROR="${WERROR:-OFF}" >/dev/null
fi
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest -j"$(nproc)" --output-on-failure
