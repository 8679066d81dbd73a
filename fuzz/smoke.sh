#!/bin/bash
# CI smoke run: builds every fuzz target and runs each for a short time
# (FUZZ_SMOKE_SECONDS, 20) on its seed corpus. Any crash, sanitizer report,
# leak, timeout or out-of-memory fails the run.
#   fuzz/smoke.sh [build-folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/out}
"$here/build.sh" "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
FUZZ_OUT=$out FUZZ_WORK=$work FUZZ_JOBS=${FUZZ_JOBS:-2} "$here/run.sh" "${FUZZ_SMOKE_SECONDS:-20}"
