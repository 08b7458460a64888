// Training and engagement commands on the large gym with its engagement data
// (large_gym_engagement.hpp), each timed through the dispatcher beside the bare SQL it
// needs: churn radar at 200 and 1000 rows, the program list (repeated and first call,
// 20 KB and 400 KB documents), the message log at 300 and 500 rows, the members
// messaged today, a member's newest 50 messages, and logging 100 messages.
//
// The churn benchmarks give five sixths of the members a running subscription ending
// within 50 days, committed (the command reads on a connection of its own) and put back
// afterwards, so the file stays as generated.
#include <benchmark/benchmark.h>

#include <chrono>

#include "growth/churn.hpp"
#include "large_gym_engagement.hpp"
#include "messaging/log.hpp"
#include "training/training.hpp"

namespace {

using clk = std::chrono::steady_clock;

// Runs the command and its bare SQL alternately, so that the load of a shared machine
// falls on both alike, and reports both times and their ratio.
template <class Cmd, class Bare>
void paired(benchmark::State& s, Cmd&& cmd, Bare&& bare_sql) {
    double cmd_ms = 0, bare_ms = 0;
    bool cmd_first = true;   // alternates, so neither side always finds the pages warm
    auto ms = [](auto&& f) {
        auto t0 = clk::now();
        f();
        return std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    };
    for (auto _ : s) {
        if (cmd_first) {
            cmd_ms += ms(cmd);
            bare_ms += ms(bare_sql);
        } else {
            bare_ms += ms(bare_sql);
            cmd_ms += ms(cmd);
        }
        cmd_first = !cmd_first;
    }
    double n = double(s.iterations());
    s.counters["cmd_ms"] = cmd_ms / n;
    s.counters["bare_ms"] = bare_ms / n;
    s.counters["ratio"] = bare_ms > 0 ? cmd_ms / bare_ms : 0;
}

using bench::bare;
using bench::engagement_gym;
using bench::LargeGym;

// Running subscriptions for five sixths of the members, ending within the next 50 days;
// the generated end dates are put back afterwards.
struct RunningSubscriptions {
    bench::Committed running;
    explicit RunningSubscriptions(LargeGym& g)
        : running(g.conn(),
                  "CREATE TEMP TABLE saved_ends AS SELECT id, subscription_end_date FROM members WHERE id NOT LIKE 'B%'; "
                  "UPDATE members SET subscription_end_date = date('" + db::today_str() +
                      "', printf('%+d days', CAST(substr(id, 8) AS INTEGER) % 60 - 10)) WHERE id NOT LIKE 'B%'",
                  "UPDATE members SET subscription_end_date = (SELECT e.subscription_end_date FROM saved_ends e "
                  "WHERE e.id = members.id) WHERE id IN (SELECT id FROM saved_ends); DROP TABLE saved_ends") {}
};

void churn(benchmark::State& s, int64_t limit) {
    auto& g = engagement_gym();
    RunningSubscriptions running(g);
    int64_t now = db::now_ms();
    size_t rows = 0;
    paired(
        s,
        [&] {
            std::string r = g.call("get_churn_radar", {{"tzOffset", 120}, {"limit", limit}});
            rows = Json::parse(r).size();
        },
        [&] {
            benchmark::DoNotOptimize(bare(g.conn(), growth::CHURN_CANDIDATES,
                                          {db::local_date_str(now, 120), now - 1'209'600'000, now - 3'628'800'000}));
        });
    s.counters["rows"] = double(rows);
    s.counters["candidates"] = double(db::q_i64(
        g.conn(), "SELECT COUNT(*) FROM members WHERE subscription_end_date >= ?1", {db::local_date_str(now, 120)}));
}
void BM_ChurnRadar_200(benchmark::State& s) { churn(s, 200); }
void BM_ChurnRadar_1000(benchmark::State& s) { churn(s, 1000); }

const char* const PROGRAM_LIST =
    "SELECT p.id, p.member_id, m.full_name, m.phone_number, p.title, p.goal, p.level, p.weeks, p.start_date, "
    "p.status, p.is_template, p.data, p.updated_at, "
    "(SELECT COUNT(*) FROM program_checks k WHERE k.program_id = p.id), "
    "(SELECT MAX(k.done_at) FROM program_checks k WHERE k.program_id = p.id) "
    "FROM member_programs p LEFT JOIN members m ON m.id = p.member_id WHERE p.is_template = 0";

void BM_GetPrograms_Repeated(benchmark::State& s) {
    auto& g = engagement_gym();
    g.call("get_programs", Json::object());
    std::string sql = std::string(PROGRAM_LIST) + " ORDER BY p.updated_at DESC LIMIT 500";
    paired(
        s, [&] { benchmark::DoNotOptimize(g.call("get_programs", Json::object())); },
        [&] { benchmark::DoNotOptimize(bare(g.conn(), sql, {})); });
}
// The first call after start-up: every listed document is parsed once.
void programs_first(benchmark::State& s, const Json& args, const std::string& sql, const db::Params& ps) {
    auto& g = engagement_gym();
    paired(
        s,
        [&] {
            training::clear_count_cache();
            benchmark::DoNotOptimize(g.call("get_programs", args));
        },
        [&] { benchmark::DoNotOptimize(bare(g.conn(), sql, ps)); });
}
void BM_GetPrograms_First_500x20KB(benchmark::State& s) {
    programs_first(s, Json::object(), std::string(PROGRAM_LIST) + " ORDER BY p.updated_at DESC LIMIT 500", {});
}
void BM_GetPrograms_First_50x400KB(benchmark::State& s) {
    std::string member = LargeGym::member_id(bench::BIG_MEMBER);
    programs_first(s, {{"memberId", member}},
                   std::string(PROGRAM_LIST) + " AND p.member_id = ?1 ORDER BY p.updated_at DESC", {member});
}

void logs(benchmark::State& s, int64_t limit) {
    auto& g = engagement_gym();
    std::string sql = std::string(messaging::LOG_SELECT) + " ORDER BY l.created_at DESC LIMIT ?1";
    paired(
        s, [&] { benchmark::DoNotOptimize(g.call("get_message_logs", {{"limit", limit}})); },
        [&] { benchmark::DoNotOptimize(bare(g.conn(), sql, {limit})); });
}
void BM_GetMessageLogs_300(benchmark::State& s) { logs(s, 300); }
void BM_GetMessageLogs_500(benchmark::State& s) { logs(s, 500); }

const char* const MESSAGED_TODAY =
    "SELECT DISTINCT member_id FROM (SELECT member_id FROM message_logs WHERE created_at >= ?1 LIMIT -1) "
    "WHERE member_id IS NOT NULL";

void BM_GetMessagedToday(benchmark::State& s) {
    auto& g = engagement_gym();
    size_t n = 0;
    paired(
        s,
        [&] {
            std::string r = g.call("get_messaged_today", {{"tzOffset", 120}});
            n = Json::parse(r).size();
        },
        [&] {
            int64_t now = db::now_ms(), off = 120 * 60'000;
            int64_t start = (now + off) / db::DAY_MS * db::DAY_MS - off;
            benchmark::DoNotOptimize(bare(g.conn(), MESSAGED_TODAY, {start}));
        });
    s.counters["members"] = double(n);
}
// The same condition written flat: the planner walks the whole member index instead.
void BM_GetMessagedToday_FlatSql(benchmark::State& s) {
    auto& g = engagement_gym();
    for (auto _ : s) {
        int64_t now = db::now_ms(), off = 120 * 60'000;
        int64_t start = (now + off) / db::DAY_MS * db::DAY_MS - off;
        benchmark::DoNotOptimize(bare(
            g.conn(), "SELECT DISTINCT member_id FROM message_logs WHERE created_at >= ?1 AND member_id IS NOT NULL",
            {start}));
    }
}

// A member's newest 50 messages, read as the member timeline reads them.
void BM_TimelineMessages50(benchmark::State& s) {
    auto& g = engagement_gym();
    db::Conn* c = g.conn();
    std::string sql = std::string(messaging::LOG_SELECT) + " WHERE l.member_id = ?1 ORDER BY l.created_at DESC LIMIT 50";
    int i = 0, j = 0;
    paired(
        s,
        [&] {
            std::string id = LargeGym::member_id(1 + (i++ * 7919) % (bench::MEMBERS - 1));
            benchmark::DoNotOptimize(db::collect<messaging::MessageLog>(c, sql, {id}, messaging::map_log));
        },
        [&] { benchmark::DoNotOptimize(bare(c, sql, {LargeGym::member_id(1 + (j++ * 7919) % (bench::MEMBERS - 1))})); });
}

// 100 entries per call; the rows carry their own template title and are removed afterwards.
void BM_LogMessages_100(benchmark::State& s) {
    auto& g = engagement_gym();
    Json entries = Json::array();
    for (int i = 0; i < 100; ++i)
        entries.push_back({{"memberId", LargeGym::member_id(i)},
                           {"memberName", "Member"},
                           {"phone", LargeGym::phone(i)},
                           {"templateTitle", "bench-log"},
                           {"body", "A message body of ordinary length for a bulk run."}});
    for (auto _ : s) benchmark::DoNotOptimize(g.call("log_messages", {{"entries", entries}}));
    db::exec(g.conn(), "DELETE FROM message_logs WHERE template_title = 'bench-log'");
}

}  // namespace

BENCHMARK(BM_ChurnRadar_200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChurnRadar_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPrograms_Repeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPrograms_First_500x20KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPrograms_First_50x400KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMessageLogs_300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMessageLogs_500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMessagedToday)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMessagedToday_FlatSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineMessages50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogMessages_100)->Unit(benchmark::kMillisecond);
