// Member commands on a large gym, each timed through the dispatcher beside the bare SQL
// it needs: lookup by card code and by phone, registration with payment and card code,
// a renewal, and the whole member list with and without photos (which carries photo
// addresses, so its reply should stay the size of the list without photos).
//
// The gym (large_gym.hpp) is generated once per run into a temporary gym.db.
// GYM_BENCH_DB reuses a generated file; GYM_BENCH_PHOTO_BYTES sets the size of one photo data URL (default 30,000 bytes,
// about a 480 x 480 JPEG).
#include <benchmark/benchmark.h>

#include "large_gym.hpp"
#include "members/member.hpp"
#include "members/photo.hpp"

namespace {

using bench::bare;
using bench::CODES;
using bench::gym;
using bench::LargeGym;
using bench::MEMBERS;

const std::string BY_CODE_HEAD = "SELECT " + std::string(members::MEMBER_COLS) + " FROM members m WHERE ";
const std::string BY_CODE_SQL = BY_CODE_HEAD + "m.qr_code = ?1 UNION ALL " + BY_CODE_HEAD + "m.id = ?1 UNION ALL " +
                                BY_CODE_HEAD + "m.phone_number = ?1 LIMIT 1";

void BM_MemberByQr_Code(benchmark::State& s) {
    auto& g = gym();
    int i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(g.call("get_member_by_qr", {{"code", LargeGym::code((i++ * 7919) % (CODES / 4))}}));
}
void BM_MemberByQr_Code_BareSql(benchmark::State& s) {
    auto& g = gym();
    int i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(bare(g.conn(), BY_CODE_SQL, {LargeGym::code((i++ * 7919) % (CODES / 4))}));
}
void BM_MemberByQr_Phone(benchmark::State& s) {
    auto& g = gym();
    int i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(g.call("get_member_by_qr", {{"code", LargeGym::phone((i++ * 7919) % MEMBERS)}}));
}
void BM_MemberByQr_Phone_BareSql(benchmark::State& s) {
    auto& g = gym();
    int i = 0;
    for (auto _ : s) benchmark::DoNotOptimize(bare(g.conn(), BY_CODE_SQL, {LargeGym::phone((i++ * 7919) % MEMBERS)}));
}

// The list's statements as the command runs them (the members in the list's index order
// with their visit figures, who has a photo, the running and scheduled freezes), and the
// statement before them: every visit grouped once per member and joined back, then all
// rows sorted.
const std::string LIST_SQL = "SELECT " + std::string(members::MEMBER_LIST_COLS) + ", " +
                             std::string(members::MEMBER_VISIT_FIGURES) +
                             ", m.rowid FROM members m ORDER BY m.created_at DESC, m.id DESC";
const std::string OLD_LIST_SQL = members::grouped_member_list() + " ORDER BY m.created_at DESC";

void members_list(benchmark::State& s, bool photos) {
    auto& g = gym();
    g.set_photos(photos);
    size_t size = 0;
    for (auto _ : s) {
        std::string reply = g.call("get_members", Json::object());
        size = reply.size();
        benchmark::DoNotOptimize(reply);
    }
    s.counters["reply_MB"] = double(size) / 1e6;
}
void members_list_bare(benchmark::State& s, bool photos) {
    auto& g = gym();
    g.set_photos(photos);
    int64_t now = db::now_ms();
    for (auto _ : s) {
        benchmark::DoNotOptimize(bare(g.conn(), members::MEMBERS_WITH_PHOTO, {}));
        benchmark::DoNotOptimize(bare(g.conn(), members::MEMBER_FREEZE_ENDS, {db::today_str()}));
        benchmark::DoNotOptimize(bare(g.conn(), LIST_SQL, {now - 30 * db::DAY_MS}));
    }
}
void members_list_old(benchmark::State& s, bool photos) {
    auto& g = gym();
    g.set_photos(photos);
    int64_t now = db::now_ms();
    for (auto _ : s) benchmark::DoNotOptimize(bare(g.conn(), OLD_LIST_SQL, {now - 30 * db::DAY_MS, db::today_str()}));
}
void BM_GetMembers_NoPhotos(benchmark::State& s) { members_list(s, false); }
void BM_GetMembers_NoPhotos_BareSql(benchmark::State& s) { members_list_bare(s, false); }
void BM_GetMembers_NoPhotos_OldSql(benchmark::State& s) { members_list_old(s, false); }
void BM_GetMembers_Photos(benchmark::State& s) { members_list(s, true); }
void BM_GetMembers_Photos_BareSql(benchmark::State& s) { members_list_bare(s, true); }
void BM_GetMembers_Photos_OldSql(benchmark::State& s) { members_list_old(s, true); }

// The generated gym (5,000 freezes, 1,000 of them running) beside the same gym without
// freezes, and without planner statistics; each variant is put back afterwards.
void BM_GetMembers_Freezes(benchmark::State& s) { members_list(s, true); }
void BM_GetMembers_NoFreezes(benchmark::State& s) {
    bench::Committed without(gym().conn(),
                             "CREATE TEMP TABLE saved_freezes AS SELECT * FROM subscription_freezes; "
                             "DELETE FROM subscription_freezes",
                             "INSERT INTO subscription_freezes SELECT * FROM saved_freezes; DROP TABLE saved_freezes");
    members_list(s, true);
}
// The statistics the planner holds are dropped with the table (ANALYZE sqlite_master
// makes it read them again, finding none). Put back: a small table's ANALYZE makes the
// table again, which then takes the saved rows.
void BM_GetMembers_Freezes_NoStat1(benchmark::State& s) {
    bench::Committed without(gym().conn(),
                             "CREATE TEMP TABLE saved_stat1 AS SELECT * FROM sqlite_stat1; DROP TABLE sqlite_stat1; "
                             "ANALYZE sqlite_master",
                             "ANALYZE settings; DELETE FROM sqlite_stat1; INSERT INTO sqlite_stat1 SELECT * FROM saved_stat1; "
                             "DROP TABLE saved_stat1; ANALYZE sqlite_master");
    members_list(s, true);
}

void BM_AddMember_PaymentAndCode(benchmark::State& s) {
    auto& g = gym();
    for (auto _ : s) {
        int64_t n = g.added++;
        std::string id = "B" + std::to_string(n);
        Json m = {{"id", id},
                  {"fullName", "Bench " + id},
                  {"gender", "male"},
                  {"phoneNumber", "0155" + std::to_string(n)},
                  {"subscriptionPrice", 500},
                  {"subscriptionStartDate", "2025-03-10"},
                  {"subscriptionEndDate", "2025-04-09"},
                  {"packageId", "PKG-1"},
                  {"qrCode", "MEM-9" + std::to_string(1'000'000 + n)},
                  {"paidAmount", 550},
                  {"remainingAmount", 0}};
        benchmark::DoNotOptimize(g.call("add_member", {{"member", m}, {"paymentMethod", "cash"}}));
    }
}
void BM_AddMember_PaymentAndCode_BareSql(benchmark::State& s) {
    auto& g = gym();
    db::Conn* c = g.conn();
    for (auto _ : s) {
        int64_t n = g.added++;
        std::string id = "B" + std::to_string(n), code = "MEM-9" + std::to_string(1'000'000 + n);
        int64_t now = db::now_ms();
        db::exec_batch(c, "BEGIN");
        db::exec(c,
                 "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
                 "subscription_end_date, package_id, qr_code, qr_card_fee, paid_amount, remaining_amount, payment_status, "
                 "created_at, sessions_total) VALUES (?1, ?2, 'male', ?3, 500, '2025-03-10', '2025-04-09', 'PKG-1', ?4, 0, "
                 "550, 0, 'paid', ?5, 0)",
                 {id, "Bench " + id, "0155" + std::to_string(n), code, now});
        db::exec(c,
                 "INSERT INTO subscriptions (id, member_id, package_id, start_date, end_date, base_price, discount, total, "
                 "paid, kind, user_id, created_at) VALUES (?1, ?2, 'PKG-1', '2025-03-10', '2025-04-09', 500, 0, 550, 550, "
                 "'new', 'u', ?3)",
                 {db::new_id(), id, now});
        db::exec(c,
                 "INSERT INTO payments (id, member_id, member_name, kind, amount, method, user_id, created_at) "
                 "VALUES (?1, ?2, ?3, 'subscription', 550, 'cash', 'u', ?4)",
                 {db::new_id(), id, "Bench " + id, now});
        db::exec(c,
                 "INSERT OR IGNORE INTO qr_codes (code, batch_id, created_at, assigned_member_id, code_format) "
                 "VALUES (?1, 'member', ?2, ?3, 'qr')",
                 {code, now, id});
        db::exec(c, "UPDATE qr_codes SET assigned_member_id = ?2 WHERE code = ?1", {code, id});
        db::exec(c,
                 "INSERT INTO audit_logs (user_id, action, resource_type, resource_id, details, timestamp) "
                 "VALUES (NULL, 'create_member', 'members', ?1, ?2, ?3)",
                 {id, "Bench " + id, now});
        db::exec_batch(c, "COMMIT");
    }
}

// Renewals of one member of the benchmark's own ("B" ids are swept at start), whose
// history, ledger and audit rows are removed afterwards.
constexpr const char* RENEWED = "B-renewed";

void renewed_member(bench::LargeGym& g) {
    if (db::q_i64(g.conn(), "SELECT COUNT(*) FROM members WHERE id = ?1", {std::string(RENEWED)}) > 0) return;
    Json m = {{"id", RENEWED}, {"fullName", "Bench renewed"}, {"gender", "female"}, {"phoneNumber", "01559999999"},
              {"subscriptionPrice", 500}, {"subscriptionStartDate", "2025-03-10"}, {"subscriptionEndDate", "2025-04-09"},
              {"packageId", "PKG-1"}, {"paidAmount", 500}, {"remainingAmount", 0}};
    g.call("add_member", {{"member", m}, {"paymentMethod", "cash"}});
}

void sweep_renewals(bench::LargeGym& g) {
    const std::string id = RENEWED;
    db::exec(g.conn(), "DELETE FROM payments WHERE member_id = ?1", {id});
    db::exec(g.conn(), "DELETE FROM audit_logs WHERE resource_id = ?1", {id});
    db::exec(g.conn(), "DELETE FROM members WHERE id = ?1", {id});  // its subscriptions go with it
}

void BM_RenewMember(benchmark::State& s) {
    auto& g = gym();
    renewed_member(g);
    Json req = {{"memberId", RENEWED}, {"packageId", "PKG-1"}, {"basePrice", 500}, {"discount", 0},
                {"startDate", "2025-04-10"}, {"endDate", "2025-05-09"}, {"paidAmount", 500},
                {"paymentMethod", "cash"}};
    for (auto _ : s) benchmark::DoNotOptimize(g.call("renew_member", {{"req", req}}));
    sweep_renewals(g);
}
void BM_RenewMember_BareSql(benchmark::State& s) {
    auto& g = gym();
    renewed_member(g);
    db::Conn* c = g.conn();
    const std::string id = RENEWED;
    for (auto _ : s) {
        auto before = members::load_member(c, id);
        int64_t sessions = members::package_sessions(c, std::string("PKG-1"));
        int64_t now = db::now_ms();
        db::exec_batch(c, "BEGIN");
        db::exec(c,
                 "UPDATE members SET package_id = ?2, offer_id = NULL, subscription_price = 500, discount_amount = 0, "
                 "subscription_start_date = '2025-04-10', subscription_end_date = '2025-05-09', paid_amount = 500, "
                 "remaining_amount = 0, payment_status = 'paid', sessions_total = ?3, sessions_used = 0 WHERE id = ?1",
                 {id, std::string("PKG-1"), sessions});
        db::exec(c,
                 "INSERT INTO subscriptions (id, member_id, package_id, offer_id, start_date, end_date, base_price, "
                 "discount, total, paid, kind, user_id, created_at) VALUES (?1, ?2, 'PKG-1', NULL, '2025-04-10', "
                 "'2025-05-09', 500, 0, 500, 500, 'renewal', 'u', ?3)",
                 {db::new_id(), id, now});
        db::exec(c,
                 "INSERT INTO payments (id, member_id, member_name, kind, amount, method, user_id, created_at) "
                 "VALUES (?1, ?2, 'Bench renewed', 'renewal', 500, 'cash', 'u', ?3)",
                 {db::new_id(), id, now});
        db::exec(c,
                 "INSERT INTO audit_logs (user_id, action, resource_type, resource_id, details, timestamp) "
                 "VALUES (NULL, 'renew_member', 'members', ?1, '2025-04-10 to 2025-05-09', ?2)",
                 {id, now});
        db::exec_batch(c, "COMMIT");
        benchmark::DoNotOptimize(before);
        benchmark::DoNotOptimize(members::load_member(c, id));
    }
    sweep_renewals(g);
}

BENCHMARK(BM_MemberByQr_Code)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Code_BareSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Phone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Phone_BareSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetMembers_Photos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_Photos_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_Photos_OldSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetMembers_Freezes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_NoFreezes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_Freezes_NoStat1)->Unit(benchmark::kMillisecond)->Iterations(5);
// After the runs with photos: they are taken off once and put back at the next start.
BENCHMARK(BM_GetMembers_NoPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_NoPhotos_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_NoPhotos_OldSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddMember_PaymentAndCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMember_PaymentAndCode_BareSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenewMember)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenewMember_BareSql)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The address a reply carries for one photo: the first time (the MAC) and afterwards.
void BM_PhotoAddress_First(benchmark::State& s) {
    int64_t i = 0;
    for (auto _ : s) {
        std::string id = "addr-first-" + std::to_string(i++);
        members::photo_changed(id);  // a fresh counter: nothing kept yet
        benchmark::DoNotOptimize(members::photo_address(id));
    }
}
void BM_PhotoAddress_Again(benchmark::State& s) {
    const std::string id = bench::LargeGym::member_id(5);
    for (auto _ : s) benchmark::DoNotOptimize(members::photo_address(id));
}
BENCHMARK(BM_PhotoAddress_First)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotoAddress_Again)->Unit(benchmark::kMicrosecond);

}  // namespace
