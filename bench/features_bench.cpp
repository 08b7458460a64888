// Gym-operations commands on the large gym, each timed through the dispatcher beside
// the bare SQL it needs: the crowd meter, the challenge standings (with and without
// an attendance_logs(timestamp, member_id) index, and beside the statements they were
// read with before) and the face-print list of a gym that enrolled everyone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "db/statistics.hpp"
#include "large_gym_features.hpp"

namespace {

using bench::bare;
using bench::gym;
using bench::LargeGym;

// The schema's own index (its third column lets the staff-visit reads skip the rows);
// put back as the schema has it, so the benchmarks after this file run on the same file.
constexpr const char* TS_MEMBER_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_attendance_ts_member ON attendance_logs(timestamp, member_id, user_id)";

LargeGym& features_gym() { return gym(); }

void BM_GetCrowd(benchmark::State& s) {
    auto& g = features_gym();
    for (auto _ : s) benchmark::DoNotOptimize(g.call("get_crowd", {{"tzOffset", 120}}));
    s.counters["visits_56d"] =
        double(db::q_i64(g.conn(), "SELECT COUNT(*) FROM attendance_logs WHERE timestamp >= ?1",
                         {db::now_ms() - 56 * db::DAY_MS}));
}
void BM_GetCrowd_BareSql(benchmark::State& s) {
    auto& g = features_gym();
    for (auto _ : s) {
        int64_t now = db::now_ms();
        benchmark::DoNotOptimize(bare(g.conn(), "SELECT COUNT(DISTINCT member_id) FROM attendance_logs WHERE timestamp >= ?1",
                                      {now - 90 * 60'000}));
        benchmark::DoNotOptimize(bare(g.conn(), "SELECT timestamp FROM attendance_logs WHERE timestamp >= ?1",
                                      {now - 56 * db::DAY_MS}));
    }
}

// The command's statements: the list, the members with their names, then one walk over
// the visits of the union of the periods in time order.
const char* const LIST =
    "SELECT id, title, target, start_date, end_date, prize FROM challenges ORDER BY start_date DESC, title LIMIT 24";
const char* const MEMBERS = "SELECT id, full_name, phone_number FROM members ORDER BY id";
const char* const WALK =
    "SELECT member_id, timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2";
// Before: one grouped statement per challenge (this one for a period of a week or more).
const char* const STANDINGS =
    "SELECT g.member_id, m.full_name, m.phone_number, g.days FROM "
    "(SELECT x.id AS member_id, COUNT(DISTINCT date((a.timestamp / 1000) + 7200, 'unixepoch')) "
    "AS days FROM members x CROSS JOIN attendance_logs a ON a.member_id = x.id "
    "AND a.timestamp >= ?1 AND a.timestamp < ?2 GROUP BY x.id) g "
    "JOIN members m ON m.id = g.member_id";

// The statistics follow as the product's own pass makes them (a new index has none yet).
void set_index(LargeGym& g, bool on) {
    if (on) db::exec_batch(g.conn(), TS_MEMBER_INDEX);
    else db::exec_batch(g.conn(), "DROP INDEX IF EXISTS idx_attendance_ts_member");
    db::refresh_statistics(g.conn());
}

void challenges(benchmark::State& s, bool index) {
    auto& g = features_gym();
    set_index(g, index);
    size_t size = 0;
    for (auto _ : s) {
        std::string r = g.call("get_challenges", Json::object());
        size = r.size();
        benchmark::DoNotOptimize(r);
    }
    s.counters["reply_KB"] = double(size) / 1e3;
}
void challenges_bare(benchmark::State& s, bool index, bool old) {
    auto& g = features_gym();
    set_index(g, index);
    db::Conn* c = g.conn();
    for (auto _ : s) {
        db::Stmt list(c, LIST);
        std::vector<std::pair<int64_t, int64_t>> periods;
        while (list.step()) {
            int64_t from = db::parse_date_ms(list.text(3), 120).value_or(0);
            int64_t to = db::parse_date_ms(list.text(4), 120).value_or(0) + db::DAY_MS;
            periods.emplace_back(from, to);
        }
        if (old) {
            for (const auto& [from, to] : periods) benchmark::DoNotOptimize(bare(c, STANDINGS, {from, to}));
            continue;
        }
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const auto& [from, to] : periods) {
            lo = std::min(lo, from);
            hi = std::max(hi, to);
        }
        benchmark::DoNotOptimize(bare(c, MEMBERS, {}));
        benchmark::DoNotOptimize(bare(c, WALK, {lo, hi}));
    }
}
void BM_GetChallenges_NoTsMemberIndex(benchmark::State& s) { challenges(s, false); }
void BM_GetChallenges_NoTsMemberIndex_BareSql(benchmark::State& s) { challenges_bare(s, false, false); }
void BM_GetChallenges_TsMemberIndex(benchmark::State& s) { challenges(s, true); }
void BM_GetChallenges_TsMemberIndex_BareSql(benchmark::State& s) { challenges_bare(s, true, false); }
void BM_GetChallenges_TsMemberIndex_OldSql(benchmark::State& s) { challenges_bare(s, true, true); }

const char* const FACES =
    "SELECT id, full_name, face_descriptor FROM members WHERE face_descriptor IS NOT NULL AND face_descriptor != ''";

// A gym that enrolled every member (the generated one has every fifth).
struct EveryoneEnrolled {
    LargeGym& g;
    explicit EveryoneEnrolled(LargeGym& gym) : g(gym) { g.set_face_prints_for_all(true); }
    ~EveryoneEnrolled() { g.set_face_prints_for_all(false); }
};

void BM_GetFaceDescriptors(benchmark::State& s) {
    auto& g = features_gym();
    EveryoneEnrolled all(g);
    size_t size = 0;
    for (auto _ : s) {
        std::string r = g.call("get_face_descriptors", Json::object());
        size = r.size();
        benchmark::DoNotOptimize(r);
    }
    s.counters["reply_MB"] = double(size) / 1e6;
}
void BM_GetFaceDescriptors_BareSql(benchmark::State& s) {
    auto& g = features_gym();
    EveryoneEnrolled all(g);
    for (auto _ : s) benchmark::DoNotOptimize(bare(g.conn(), FACES, {}));
}

// What a mounted scanner asks every five minutes in place of the list above.
void BM_GetFaceDescriptorsVersion(benchmark::State& s) {
    auto& g = features_gym();
    EveryoneEnrolled all(g);
    for (auto _ : s) benchmark::DoNotOptimize(g.call("get_face_descriptors_version", Json::object()));
}
void BM_GetFaceDescriptorsVersion_BareSql(benchmark::State& s) {
    auto& g = features_gym();
    EveryoneEnrolled all(g);
    for (auto _ : s)
        benchmark::DoNotOptimize(bare(g.conn(),
                                      "SELECT COUNT(*) FROM members WHERE face_descriptor IS NOT NULL AND "
                                      "face_descriptor != ''",
                                      {}));
}

BENCHMARK(BM_GetCrowd)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GetCrowd_BareSql)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GetChallenges_NoTsMemberIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetChallenges_NoTsMemberIndex_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetChallenges_TsMemberIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetChallenges_TsMemberIndex_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetChallenges_TsMemberIndex_OldSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetFaceDescriptors)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetFaceDescriptors_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetFaceDescriptorsVersion)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetFaceDescriptorsVersion_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
