#!/usr/bin/env bash
# Installs what is missing, builds every tool into build/bin, and runs a short
# chain on a sample picture it makes, leaving the results in build/sample/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
scripts/sample.sh build
