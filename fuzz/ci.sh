#!/usr/bin/env bash
# The short fixed fuzz run of `make test`: 20,000 command calls and 20,000 loopback
# requests from seed 1, on a fresh working corpus (the committed one is only read).
# Any crash, leak, undefined behaviour or timeout fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
RUNS=${FUZZ_CI_RUNS:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GYM_FUZZ_TMP=$work/tmp
[ -w /dev/shm ] && GYM_FUZZ_TMP=/dev/shm/gymfuzz-ci-$$ && trap 'rm -rf "$work" "$GYM_FUZZ_TMP"' EXIT
mkdir -p "$GYM_FUZZ_TMP" "$work/commands" "$work/loopback"
for t in commands loopback; do
    extra=()
    [ "$t" = commands ] && extra+=(-dict=fuzz/gym.dict)
    if ! ./"$BUILD"/gym_fuzz_$t "$work/$t" fuzz/corpus/$t "${extra[@]}" -runs="$RUNS" -seed=1 -timeout=10 \
        -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$work/" >"$work/$t.log" 2>&1; then
        tail -60 "$work/$t.log"
        mkdir -p "$BUILD/fuzz-ci-findings"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$BUILD/fuzz-ci-findings/" 2>/dev/null || true
        echo "fuzz-ci: $t found a fault (inputs in $BUILD/fuzz-ci-findings/)"
        exit 1
    fi
    echo "fuzz-ci: $t $(grep -E '^#[0-9]+' "$work/$t.log" | tail -1)"
done
