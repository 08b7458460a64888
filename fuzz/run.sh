#!/usr/bin/env bash
# make fuzz: runs the command target (nine tenths of the time) and the loopback target
# (the rest), then copies what they found (crash-*, leak-*, timeout-*, oom-*) into
# tests/fuzz_regressions/<target>/, where each file is a ctest test from then on.
#   fuzz/run.sh BUILD_DIR SECONDS JOBS
# The inputs the fuzzer adds to its corpus stay in BUILD_DIR/fuzz-work (the committed
# seed corpus is only read). Exit status 1 when anything was found.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
TOTAL=${2:-600}
JOBS=${3:-2}
WORK=$BUILD/fuzz-work
mkdir -p "$WORK"
# Each worker's gym lives in memory (see fuzz/harness.cpp); a folder of its own here.
if [ -w /dev/shm ]; then export GYM_FUZZ_TMP=/dev/shm/gymfuzz-$$; else export GYM_FUZZ_TMP=$PWD/$WORK/tmp; fi
mkdir -p "$GYM_FUZZ_TMP"
trap 'rm -rf "$GYM_FUZZ_TMP"' EXIT

loop=$(( TOTAL / 10 )); [ "$loop" -lt 10 ] && loop=10
cmds=$(( TOTAL - loop )); [ "$cmds" -lt 10 ] && cmds=10
parallel=()
[ "$JOBS" -gt 1 ] && parallel=(-fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

found=0
run() {  # target seconds dictionary-or-empty
    local t=$1 secs=$2 dict=$3
    local corpus=$WORK/corpus-$t art=$WORK/artifacts-$t log=$WORK/$t.log
    mkdir -p "$corpus" "$art"
    echo "fuzz: $t for ${secs}s with $JOBS job(s); log $log"
    local extra=()
    [ -n "$dict" ] && extra+=(-dict="$dict")
    ./"$BUILD"/gym_fuzz_$t "$corpus" fuzz/corpus/$t "${extra[@]}" "${parallel[@]}" \
        -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$art/" >"$log" 2>&1
    echo "fuzz: $t exit $?; last figures:"
    grep -E "^#[0-9]+" "$log" | tail -1
    local dest=tests/fuzz_regressions/$t
    for f in "$art"/crash-* "$art"/leak-* "$art"/timeout-* "$art"/oom-*; do
        [ -e "$f" ] || continue
        mkdir -p "$dest"
        if [ ! -e "$dest/$(basename "$f")" ]; then
            cp "$f" "$dest/"
            echo "fuzz: kept $dest/$(basename "$f")"
            found=1
        fi
    done
}
run commands "$cmds" fuzz/gym.dict
run loopback "$loop" ""
if [ "$found" -ne 0 ]; then
    echo "fuzz: findings were kept under tests/fuzz_regressions/: fix them, then commit them as tests"
    exit 1
fi
echo "fuzz: nothing found"
