#!/bin/bash
# Runs fuzz targets for SECONDS each and reports, per target, executions,
# coverage (cov = edges, ft = features, from libFuzzer's final stats) and
# findings (crashes, sanitizer reports, leaks, timeouts, out-of-memory).
#   fuzz/run.sh SECONDS [target...]      (default: every target)
# Environment: FUZZ_OUT folder of the built targets (fuzz/out), FUZZ_WORK
# folder for logs, grown corpora and findings (FUZZ_OUT/work), FUZZ_JOBS
# targets run at once (1). Exits non-zero when anything was found.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
secs=${1:?usage: run.sh SECONDS [target...]}
shift
out=${FUZZ_OUT:-$here/out}
work=${FUZZ_WORK:-$out/work}
jobs=${FUZZ_JOBS:-1}
all=(maprows mapimages lzwimport glyphunpack dibimport satimport micrographimport confocalimport
     thumbimport irisimport astroimport filmimport planesjoin)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

declare -A dict=([maprows]=pnm [mapimages]=pnm [lzwimport]=gif [glyphunpack]=pk [dibimport]=bmp
                 [satimport]=spot [micrographimport]=zeiss [confocalimport]=biorad [thumbimport]=xv
                 [irisimport]=sgi [astroimport]=fits [filmimport]=sir [planesjoin]=yuv)

one() {
    local t=$1
    local bin=$out/$t log=$work/$t.log findings=$work/findings/$t
    mkdir -p "$work/corpus/$t" "$findings"
    if [ ! -x "$bin" ]; then
        echo "$t: not built ($bin)" >"$log"
        return 2
    fi
    local args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -close_fd_mask=3
                -print_final_stats=1 -artifact_prefix="$findings/")
    [ -f "$here/dict/${dict[$t]}.dict" ] && args+=(-dict="$here/dict/${dict[$t]}.dict")
    # New inputs go to the work corpus; the committed seeds are only read.
    nice "$bin" "${args[@]}" "$work/corpus/$t" "$here/corpus/$t" >"$log" 2>&1
    echo "exit status $?" >>"$log"
}

summary() {
    local t=$1 log=$work/$t.log
    local execs cov ft found status
    execs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
    [ -z "$execs" ] && execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
    status=$(grep -oE '^exit status [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
    found=$(find "$work/findings/$t" -type f | wc -l)
    local verdict=ok
    if [ "${status:-1}" != 0 ] || [ "$found" -gt 0 ]; then verdict=FOUND; fi
    printf '%-17s executions %10s  cov %5s  ft %6s  findings %2s  %s\n' "$t" "${execs:-?}" "${cov:-?}" \
        "${ft:-?}" "$found" "$verdict"
    if [ "$verdict" != ok ]; then
        grep -E 'ERROR: |SUMMARY: |Test unit written' "$log" | head -5 | sed 's/^/    /'
        return 1
    fi
}

mkdir -p "$work/tmp"
# The targets' temporary folders, left behind by a run that crashed.
export TMPDIR=$work/tmp
# Findings of an earlier run are kept under work/findings; count only new ones.
for t in "${targets[@]}"; do
    if [ -d "$work/findings/$t" ] && [ -n "$(ls -A "$work/findings/$t")" ]; then
        mkdir -p "$work/old-findings"
        mv "$work/findings/$t" "$work/old-findings/$t.$(date +%s)"
    fi
done
running=0
for t in "${targets[@]}"; do
    one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

fail=0
for t in "${targets[@]}"; do summary "$t" || fail=1; done
exit $fail
