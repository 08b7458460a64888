#!/usr/bin/env bash
# Every benchmark on the large gym, then one table of each figure beside its target
# and its bare SQL (bench/table.py joins the results with bench/targets.tsv):
#   1. start-up of the core as a whole process on a fresh and an up-to-date gym.db,
#      beside the bare sqlite3 cost of opening the same file;
#   2. gym_bench: the commands through the dispatcher on the large gym (50,000 members,
#      1,000,000 visits, 500,000 payments and what each module adds), beside their SQL;
#   3. the asset lookup and a member photo served by the loopback host;
#   4. the screens in headless Chromium (web/e2e/*_bench.mjs, bench/web);
#   5. the front desk through the loopback host on the large gym: a scan each second
#      and the member-list reload every 60 s, for FRONTDESK_SECONDS (default 240); then
#      the same while another client reads without a pause, for FRONTDESK_READS_SECONDS
#      (default 300);
#   6. the door under load through the loopback host (bench/web/door_loopback.mjs): a scan
#      every 0.5 s from a page in Chromium, alone and beside 1 and 6 heavy readers with a photo
#      client, manual backups, 100 trickling connections, 70 member lists at once, and
#      three writers without a pause beside a heavy reader; DOOR_SECONDS (default 60) each;
#   7. get_members, get_dashboard and the door at each size of GYM_BENCH_SIZES (default
#      "10000 50000 100000"; empty skips), each size on a large gym of its own, the door
#      beside one heavy reader for DOOR_SIZE_SECONDS (default 60);
#   8. fsync/fdatasync calls per commit and per checkpoint, counted by strace.
# The large gym is generated once into GYM_BENCH_DB and reused by later runs: its size is
# GYM_BENCH_MEMBERS (default 50,000), and the default file build/bench-gym.db (another
# size: build/bench-gym-SIZE.db). BENCH_FILTER narrows gym_bench; BENCH_WEB=0 skips 4, 5,
# 6 and the door of 7. Results and logs go to GYM_BENCH_OUT (default build/bench-out).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
root=$PWD
# The file of a generated gym of N members; the default size keeps its earlier name.
size_db() { if [ "$1" = 50000 ]; then echo "$root/$BUILD/bench-gym.db"; else echo "$root/$BUILD/bench-gym-$1.db"; fi; }
export GYM_BENCH_MEMBERS=${GYM_BENCH_MEMBERS:-50000}
export GYM_BENCH_DB=${GYM_BENCH_DB:-$(size_db "$GYM_BENCH_MEMBERS")}
export GYM_BENCH_OUT=${GYM_BENCH_OUT:-$root/$BUILD/bench-out}
rm -rf "$GYM_BENCH_OUT"
mkdir -p "$GYM_BENCH_OUT"
out=$GYM_BENCH_OUT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
step() { echo; echo "== $* ($(( $(date +%s) - started )) s)"; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
us() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s%N); echo $(( (e - s) / 1000 )); }
figure() { printf '{"name":"%s","median":%s}\n' "$1" "$2" >> "$out/figures.jsonl"; }

# 1. Start-up as a whole gym-invoke process: exec, start-up, one command, exit.
if [ -x "$BUILD/gym-invoke" ]; then
  step "start-up"
  fresh=(); for i in $(seq 1 9); do rm -rf "$work/f"; mkdir -p "$work/f"; fresh+=("$(us "$BUILD/gym-invoke" "$work/f/gym.db" needs_setup)"); done
  mkdir -p "$work/u"; "$BUILD/gym-invoke" "$work/u/gym.db" needs_setup >/dev/null 2>&1 || true
  upd=(); for i in $(seq 1 21); do upd+=("$(us "$BUILD/gym-invoke" "$work/u/gym.db" needs_setup)"); done
  bare=(); for i in $(seq 1 21); do bare+=("$(us sqlite3 "$work/u/gym.db" 'SELECT count(*) FROM sqlite_master')"); done
  for pair in "fresh:${fresh[*]}" "uptodate:${upd[*]}" "bare_sqlite3:${bare[*]}"; do
    m=$(printf '%s\n' ${pair#*:} | median | awk '{print $1/1000}')
    figure "startup.${pair%%:*}" "$m"
    printf 'start-up %-12s median %6.1f ms\n' "${pair%%:*}" "$m"
  done
fi

# 2. The commands on the large gym (generated on the first run: a few minutes).
# One process per module, so that a benchmark that dies costs only its own module's figures.
if [ -x "$BUILD/gym_bench" ]; then
  step "gym_bench on $GYM_BENCH_DB"
  groups=(
    "auth:^BM_(SessionAndPermission|AuditLogs|LoginCost|BareCryptR|LoginUnknown)"
    "dispatch:^BM_Dispatch"
    "startup:^BM_Startup"
    "members:^BM_(MemberByQr|GetMembers|AddMember|PhotoAddress)"
    "frontdesk:^BM_Frontdesk"
    "finance:^BM_(Dashboard|CashReport|CloseShift|AttendanceAnalytics|SubscriptionsReport)"
    "store:^BM_(Checkout|RefundOrder|AddDayPass|GetProducts|InventoryReport|GetOrders|GetDayPasses|DayPassReport)"
    "features:^BM_(GetCrowd|GetChallenges|GetFaceDescriptors)"
    "engagement:^BM_(ChurnRadar|GetPrograms|GetMessage|TimelineMessages|LogMessages)"
  )
  for g in "${groups[@]}"; do
    name=${g%%:*} filter=${g#*:}
    [ -n "${BENCH_FILTER:-}" ] && filter=$BENCH_FILTER
    step "gym_bench: $name"
    "$BUILD/gym_bench" --benchmark_min_time=0.2 --benchmark_filter="$filter" \
      --benchmark_out="$out/core-$name.json" --benchmark_out_format=json 2>&1 | tee -a "$out/core.log" \
      || echo "gym_bench $name failed"
    [ -n "${BENCH_FILTER:-}" ] && break
  done
  # A benchmark added to gym_bench outside these groups still runs, on its own.
  all=$(IFS='|'; for g in "${groups[@]}"; do printf '%s|' "${g#*:^}"; done)
  if [ -z "${BENCH_FILTER:-}" ]; then
    rest=$("$BUILD/gym_bench" --benchmark_list_tests | grep -Ev "^(${all%|})" || true)
    if [ -n "$rest" ]; then
      step "gym_bench: the rest"
      "$BUILD/gym_bench" --benchmark_min_time=0.2 --benchmark_filter="^($(echo "$rest" | sed 's|/.*||' | sort -u | paste -sd'|'))" \
        --benchmark_out="$out/core-rest.json" --benchmark_out_format=json 2>&1 | tee -a "$out/core.log"
    fi
  fi
fi

# 3. Assets and a member photo through the loopback host.
if [ -x "$BUILD/gym_asset_bench" ]; then
  step "assets"
  "$BUILD/gym_asset_bench" --benchmark_out="$out/assets.json" --benchmark_out_format=json 2>&1 | tee "$out/assets.log"
fi
if [ -x "$BUILD/gym_photo_bench" ]; then
  step "member photo"
  "$BUILD/gym_photo_bench" --benchmark_out="$out/photo.json" --benchmark_out_format=json 2>&1 | tee "$out/photo.log"
fi

# 4 and 5. Headless Chromium, then the front desk through the loopback host.
if [ "${BENCH_WEB:-1}" != 0 ] && [ -x "$BUILD/gym" ] && [ -x /usr/bin/chromium ] && [ -d web/node_modules ]; then
  export GYM_BIN=$root/$BUILD/gym
  for script in bench/web/picker_paint.mjs web/e2e/frame_bench.mjs web/e2e/members_bench.mjs \
                web/e2e/messaging_bench.mjs web/e2e/training_bench.mjs web/e2e/frontdesk_bench.mjs \
                web/e2e/finance_bench.mjs web/e2e/screens_bench.mjs web/e2e/operations_face_bench.mjs; do
    [ -f "$script" ] || continue
    step "$script"
    node "$script" 2>&1 | tee -a "$out/web.log" || echo "$script failed"
  done
  if [ -f "$GYM_BENCH_DB" ]; then
    step "the largest replies in Chromium through the loopback host"
    node bench/web/large_replies.mjs 2>&1 | tee -a "$out/web.log" || echo "large_replies failed"
    step "front desk through the loopback host (${FRONTDESK_SECONDS:-240} s)"
    node bench/web/frontdesk_loopback.mjs 2>&1 | tee -a "$out/web.log" || echo "frontdesk_loopback failed"
    step "front desk through the loopback host while another client reads (${FRONTDESK_READS_SECONDS:-300} s)"
    FRONTDESK_READS=1 FRONTDESK_SECONDS=${FRONTDESK_READS_SECONDS:-300} node bench/web/frontdesk_loopback.mjs 2>&1 \
      | tee -a "$out/web.log" || echo "frontdesk_loopback with reads failed"
  fi
fi

# 6. The door under load. 7. The commands and the door at each size.
web_ok() { [ "${BENCH_WEB:-1}" != 0 ] && [ -x "$BUILD/gym" ] && [ -x /usr/bin/chromium ] && [ -d web/node_modules ]; }
door() {
  local what=$1; shift
  step "the door: $what"
  GYM_BIN=$root/$BUILD/gym node bench/web/door_loopback.mjs "$@" 2>&1 | tee -a "$out/door.log" || echo "door_loopback $* failed"
}
if web_ok && [ -f "$GYM_BENCH_DB" ]; then
  d=${DOOR_SECONDS:-60}
  door "alone (what the others stand beside)" --label door_alone --seconds "$d"
  door "1 heavy reader and a photo client" --label door_r1 --seconds "$d" --readers 1 --photos
  door "6 heavy readers and a photo client" --label door_r6 --seconds "$d" --readers 6 --photos
  door "manual backups, one after another" --label door_backup --seconds "$d" --backup
  door "100 trickling connections" --label door_trickle --seconds "$d" --trickle 100
  door "70 member lists at once" --label door_queued --seconds "$d" --queued 70
  door "3 writers without a pause beside a heavy reader" --label door_writers --seconds "$d" --writers 3 --readers 1
fi
if [ -x "$BUILD/gym_bench" ]; then
  for n in ${GYM_BENCH_SIZES-10000 50000 100000}; do
    f=$GYM_BENCH_DB
    [ "$n" != "$GYM_BENCH_MEMBERS" ] && f=$(size_db "$n")
    step "get_members, get_dashboard and the door at $n members ($f)"
    GYM_BENCH_MEMBERS=$n GYM_BENCH_DB=$f "$BUILD/gym_bench" --benchmark_min_time=0.2 \
      --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
      --benchmark_filter='^BM_(GetMembers_NoPhotos|Dashboard_SuperAdmin|MemberByQr_Code)(/|$)' \
      --benchmark_out="$out/size-$n.json" --benchmark_out_format=json 2>&1 | tee -a "$out/sizes.log" \
      || echo "gym_bench at $n members failed"
    # As figures of their own (the table's gym_bench figures are those of the main size).
    python3 - "$out/size-$n.json" "$n" >> "$out/figures.jsonl" <<'EOF' || true
import json, sys
names = {"BM_GetMembers_NoPhotos": "get_members", "BM_Dashboard_SuperAdmin": "get_dashboard",
         "BM_MemberByQr_Code": "member_by_qr"}
to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
found = {}
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    key = names.get(b.get("run_name", b["name"]).split("/")[0])
    if key and not b.get("error_occurred") and (key not in found or b.get("aggregate_name") == "median"):
        found[key] = b["real_time"] * to_ms[b["time_unit"]]
for key, ms in found.items():
    print(json.dumps({"name": f"size{sys.argv[2]}.{key}", "median": ms}))
EOF
    if web_ok && [ -f "$f" ]; then
      (export GYM_BENCH_DB=$f; door "at $n members beside a heavy reader" --label "size$n.door" \
        --seconds "${DOOR_SIZE_SECONDS:-60}" --readers 1)
    fi
  done
fi

# 8. Syncs per commit, counted by strace on the running host: this build, and the one in
#    FSYNC_BEFORE_BIN beside it when set (for example the main branch's build/gym).
if command -v strace >/dev/null && command -v node >/dev/null && [ -x "$BUILD/gym" ]; then
  step "syncs per commit (strace)"
  GYM_BIN=$root/$BUILD/gym FSYNC_LABEL=fsync_after node bench/web/fsync_commits.mjs 2>&1 | tee -a "$out/fsync.log" \
    || echo "fsync_commits failed"
  if [ -n "${FSYNC_BEFORE_BIN:-}" ]; then
    GYM_BIN=$FSYNC_BEFORE_BIN FSYNC_LABEL=fsync_before FSYNC_COMMITS=500 node bench/web/fsync_commits.mjs 2>&1 \
      | tee -a "$out/fsync.log" || echo "fsync_commits (before) failed"
  fi
fi

step "table"
python3 bench/table.py "$out" | tee "$out/table.txt"
echo "(whole run: $(( $(date +%s) - started )) s; results in $out)"
