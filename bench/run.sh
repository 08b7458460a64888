#!/usr/bin/env bash
# Benchmarks: start-up of the core on a fresh and on an up-to-date gym.db (median of
# runs, beside the bare sqlite3 cost of opening the same file), and dispatch overhead.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s%N); echo $(( (e - s) / 1000 )); }

fresh=(); for i in $(seq 1 9); do rm -rf "$work/f"; mkdir -p "$work/f"; fresh+=("$(ms "$BUILD/gym-invoke" "$work/f/gym.db" needs_setup)"); done
mkdir -p "$work/u"; "$BUILD/gym-invoke" "$work/u/gym.db" needs_setup >/dev/null 2>&1 || true
upd=(); for i in $(seq 1 21); do upd+=("$(ms "$BUILD/gym-invoke" "$work/u/gym.db" needs_setup)"); done
bare=(); for i in $(seq 1 21); do bare+=("$(ms sqlite3 "$work/u/gym.db" 'SELECT count(*) FROM sqlite_master')"); done

printf 'start-up, fresh gym.db:      median %6.1f ms (target < 500)\n' "$(printf '%s\n' "${fresh[@]}" | median | awk '{print $1/1000}')"
printf 'start-up, up-to-date gym.db: median %6.1f ms (target <= 50)\n' "$(printf '%s\n' "${upd[@]}" | median | awk '{print $1/1000}')"
printf 'bare sqlite3 open + query:   median %6.1f ms\n' "$(printf '%s\n' "${bare[@]}" | median | awk '{print $1/1000}')"
echo "(start-up is measured as a whole gym-invoke process: exec, start-up, one command, exit)"

if [ -x "$BUILD/gym_bench" ]; then
  "$BUILD/gym_bench" --benchmark_min_time=0.2
fi

# A member photo served by the loopback host.
if [ -x "$BUILD/gym_photo_bench" ]; then
  "$BUILD/gym_photo_bench"
fi

# The first screen in headless Chromium, and the palette/alerts with 50,000 members.
if [ -x "$BUILD/gym" ] && [ -x /usr/bin/chromium ] && [ -d web/node_modules ]; then
  GYM_BIN="$PWD/$BUILD/gym" node bench/web/picker_paint.mjs
  GYM_BIN="$PWD/$BUILD/gym" node web/e2e/frame_bench.mjs || true
  GYM_BIN="$PWD/$BUILD/gym" node web/e2e/finance_bench.mjs || true
fi
