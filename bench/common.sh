# Shared by the bench/*.sh scripts: source it, then call bench_setup.
# Figures: best of $BENCH_RUNS wall-clock runs, MB/s of input, peak RSS.
set -eu
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
BIN=$BUILD/bin
OUT=$BENCH_DIR/out
BENCH_RUNS=${BENCH_RUNS:-3}

need_pkg() {  # need_pkg command package
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" = 0 ]; then
        [ -n "${BENCH_APT_UPDATED:-}" ] || { apt-get update -qq; BENCH_APT_UPDATED=1; }
        apt-get install -y --no-install-recommends "$2" >/dev/null
    fi
    command -v "$1" >/dev/null 2>&1
}

bench_setup() {
    mkdir -p "$OUT"
    need_pkg /usr/bin/time time
    need_pkg bc bc
    if [ ! -x "$BIN/darken" ]; then
        cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$BUILD" -j2 >/dev/null
    fi
    [ -x "$OUT/mkimage" ] || g++ -O2 -std=c++20 -o "$OUT/mkimage" "$BENCH_DIR/mkimage.cpp"
    [ -f "$OUT/big8.ppm" ] || "$OUT/mkimage" ppm 4000 3000 255 > "$OUT/big8.ppm"
    [ -f "$OUT/big16.ppm" ] || "$OUT/mkimage" ppm 4000 3000 65535 > "$OUT/big16.ppm"
    [ -f "$OUT/tall8.ppm" ] || "$OUT/mkimage" ppm 2000 40000 255 > "$OUT/tall8.ppm"
    [ -f "$OUT/big8.pgm" ] || "$OUT/mkimage" pgm 4000 3000 255 > "$OUT/big8.pgm"
    [ -f "$OUT/big.pbm" ] || "$OUT/mkimage" pbm 4000 3000 1 > "$OUT/big.pbm"
    [ -f "$OUT/tall.pbm" ] || "$OUT/mkimage" pbm 2000 40000 1 > "$OUT/tall.pbm"
    [ -f "$OUT/tiny.ppm" ] || "$OUT/mkimage" ppm 1 1 255 > "$OUT/tiny.ppm"
    printf '%-44s %9s %9s %10s\n' "command" "seconds" "MB/s" "peak KB"
}

# best_time input cmd...: the best wall time of cat input | cmd > /dev/null,
# so that every command, cat's own copy included, reads from a pipe.
best_time() {
    local input=$1; shift
    local best="" t0 t1 t i
    for i in $(seq "$BENCH_RUNS"); do
        t0=$(date +%s.%N)
        cat "$input" | "$@" > /dev/null
        t1=$(date +%s.%N)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

# peak_kb input cmd...: peak resident memory of cmd reading input from a pipe.
peak_kb() {
    local input=$1; shift
    # A file of this run's own: benches may run side by side.
    local f
    f=$(mktemp)
    cat "$input" | /usr/bin/time -f %M -o "$f" "$@" > /dev/null
    cat "$f"
    rm -f "$f"
}

# measure label input cmd...: one line of figures; sets LAST_SECONDS.
# The input is given on standard input; peers that want a file name get it
# among their arguments and ignore standard input.
measure() {
    local label=$1 input=$2; shift 2
    local secs kb mb
    secs=$(best_time "$input" "$@")
    kb=$(peak_kb "$input" "$@")
    mb=$(echo "$(stat -c %s "$input") / 1000000 / $secs" | bc -l)
    LAST_SECONDS=$secs
    printf '%-44s %9.4f %9.1f %10s\n' "$label" "$secs" "$mb" "$kb"
}

# ratio a b: a / b to two places.
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
