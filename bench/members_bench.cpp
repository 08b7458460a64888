// Member commands on a large gym, each timed through the dispatcher beside the bare SQL
// it needs: lookup by card code and by phone, registration with payment and card code,
// and the whole member list with and without photos.
//
// The gym (50,000 members, 20% with photos, 1,000,000 visits, 500,000 payments,
// 200,000 codes) is generated once per run into a temporary gym.db.
// GYM_BENCH_DB reuses a generated file; GYM_BENCH_PHOTO_BYTES sets the size of one photo data URL (default 30,000 bytes,
// about a 480 x 480 JPEG).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "main/app_state.hpp"
#include "members/member.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int MEMBERS = 50'000;
constexpr int VISITS = 1'000'000;
constexpr int PAYMENTS = 500'000;
constexpr int CODES = 200'000;

struct LargeGym {
    fs::path dir;
    std::unique_ptr<AppState> state;
    std::string token;
    bool photos = false;
    int64_t added = 0;

    bool keep = false;

    // GYM_BENCH_DB names a file to generate once and reuse (kept after the run).
    LargeGym() {
        fs::path file;
        if (const char* e = std::getenv("GYM_BENCH_DB")) {
            file = e;
            keep = true;
        } else {
            dir = fs::temp_directory_path() / ("gym-bench-" + db::random_hex(6));
            fs::create_directories(dir);
            file = dir / "gym.db";
        }
        state = app::open_state(file);
        if (db::q_i64(conn(), "SELECT COUNT(*) FROM members") == 0) {
            generate();
        } else {
            token = db::random_hex(32);
            db::exec(conn(),
                     "INSERT INTO sessions (token, user_id, expires_at, created_at) SELECT ?1, id, ?2, 0 FROM users "
                     "WHERE email = 'bench@gym'",
                     {token, db::now_ms() + db::DAY_MS});
            db::exec(conn(), "DELETE FROM members WHERE id LIKE 'B%'");
            photos = db::q_i64(conn(), "SELECT COUNT(*) FROM members WHERE photo IS NOT NULL") > 0;
        }
    }
    ~LargeGym() {
        state.reset();
        std::error_code ec;
        if (!keep) fs::remove_all(dir, ec);
    }
    db::Conn* conn() { return state->db.unlocked_conn(); }

    static std::string member_id(int i) { return std::to_string(1'700'000'000'000LL + i); }
    static std::string phone(int i) { return "010" + std::to_string(10'000'000 + i); }
    static std::string code(int i) {
        char b[16];
        std::snprintf(b, sizeof b, "MEM-%06d", i + 1);
        return b;
    }

    void generate() {
        db::Conn* c = conn();
        int64_t now = db::now_ms();
        std::mt19937_64 rng(42);
        db::exec_batch(c, "BEGIN");
        std::string uid = db::new_id();
        db::exec(c,
                 "INSERT INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin, "
                 "gender_scope) VALUES (?1, 'bench@gym', 'Bench', 'x', 1, ?2, 1, 'all')",
                 {uid, now});
        token = db::random_hex(32);
        db::exec(c, "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, ?2)",
                 {token, uid, now + 7 * db::DAY_MS});
        {
            db::Stmt m(c,
                       "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                       "subscription_start_date, subscription_end_date, package_id, qr_code, paid_amount, "
                       "remaining_amount, payment_status, created_at, notes) "
                       "VALUES (?1, ?2, ?3, ?4, 500, '2025-01-01', '2025-12-31', 'PKG-1', ?5, 400, 100, 'partial', ?6, ?7)");
            db::Stmt s(c,
                       "INSERT INTO subscriptions (id, member_id, package_id, start_date, end_date, base_price, total, "
                       "paid, kind, user_id, created_at) VALUES (?1, ?2, 'PKG-1', '2025-01-01', '2025-12-31', 500, 500, "
                       "400, 'new', ?3, ?4)");
            for (int i = 0; i < MEMBERS; ++i) {
                m.reset();
                m.bind_all({member_id(i), "Member number " + std::to_string(i), i % 2 ? "female" : "male", phone(i),
                            i < CODES / 4 ? db::Param(code(i)) : db::Param(nullptr), now - int64_t(i) * 60'000,
                            i % 3 ? db::Param(nullptr) : db::Param("Prefers evenings")});
                m.exec();
                s.reset();
                s.bind_all({db::new_id(), member_id(i), uid, now - int64_t(i) * 60'000});
                s.exec();
            }
        }
        {
            db::Stmt v(c, "INSERT INTO attendance_logs (member_id, timestamp, method, user_id) VALUES (?1, ?2, 'barcode', ?3)");
            for (int i = 0; i < VISITS; ++i) {
                v.reset();
                v.bind_all({member_id(int(rng() % MEMBERS)), now - int64_t(rng() % (365 * db::DAY_MS)), uid});
                v.exec();
            }
        }
        {
            db::Stmt p(c,
                       "INSERT INTO payments (id, member_id, member_name, kind, amount, method, user_id, created_at) "
                       "VALUES (?1, ?2, 'Member', 'subscription', 400, 'cash', ?3, ?4)");
            for (int i = 0; i < PAYMENTS; ++i) {
                p.reset();
                p.bind_all({db::new_id(), member_id(int(rng() % MEMBERS)), uid, now - int64_t(rng() % (365 * db::DAY_MS))});
                p.exec();
            }
        }
        {
            // The first quarter of the codes is bound to members, the rest is stock.
            db::Stmt q(c,
                       "INSERT INTO qr_codes (code, batch_id, created_at, assigned_member_id, code_format) "
                       "VALUES (?1, 'batch-1', ?2, ?3, 'qr')");
            for (int i = 0; i < CODES; ++i) {
                q.reset();
                q.bind_all({code(i), now, i < CODES / 4 ? db::Param(member_id(i)) : db::Param(nullptr)});
                q.exec();
            }
        }
        db::exec(c, "INSERT INTO packages (id, name, price, duration_days, created_at) VALUES ('PKG-1', 'Month', 500, 30, 0)");
        db::exec_batch(c, "COMMIT");
        db::exec_batch(c, "ANALYZE");
    }

    void set_photos(bool on) {
        if (photos == on) return;
        size_t bytes = 30'000;
        if (const char* e = std::getenv("GYM_BENCH_PHOTO_BYTES")) bytes = std::strtoul(e, nullptr, 10);
        std::string photo = "data:image/jpeg;base64," + std::string(bytes, 'Q');
        // Every fifth member carries a photo.
        db::exec(conn(), "UPDATE members SET photo = ?1 WHERE CAST(substr(id, 8) AS INTEGER) % 5 = 0",
                 {on ? db::Param(photo) : db::Param(nullptr)});
        photos = on;
    }

    std::string call(const std::string& name, const Json& args) {
        Json a = args;
        a["token"] = token;
        auto r = dispatch::dispatch_command(*state, name, a.dump());
        if (!r || !r->ok) throw std::runtime_error(name + ": " + (r ? r->text : "unknown command"));
        return std::move(r->text);
    }
};

LargeGym& gym() {
    static LargeGym g;
    return g;
}

// Steps a statement to the end touching every column, as any reader must.
size_t bare(db::Conn* c, std::string_view sql, const db::Params& ps) {
    db::Stmt st(c, sql);
    st.bind_all(ps);
    size_t bytes = 0;
    sqlite3_stmt* s = st.raw();
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
            sqlite3_column_text(s, i);
            bytes += size_t(sqlite3_column_bytes(s, i));
        }
    return bytes;
}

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

const std::string LIST_SQL =
    "SELECT " + std::string(members::MEMBER_COLS) +
    ", v.last_visit, COALESCE(v.recent, 0), COALESCE(v.total, 0), "
    "(SELECT MAX(f.end_date) FROM subscription_freezes f WHERE f.member_id = m.id "
    "AND f.status IN ('active', 'scheduled') AND f.end_date >= ?2) "
    "FROM members m LEFT JOIN (SELECT member_id, MAX(timestamp) AS last_visit, "
    "SUM(timestamp >= ?1) AS recent, COUNT(*) AS total FROM attendance_logs "
    "GROUP BY member_id) v ON v.member_id = m.id ORDER BY m.created_at DESC";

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
    for (auto _ : s)
        benchmark::DoNotOptimize(bare(g.conn(), LIST_SQL, {now - 30 * db::DAY_MS, db::today_str()}));
}
void BM_GetMembers_NoPhotos(benchmark::State& s) { members_list(s, false); }
void BM_GetMembers_NoPhotos_BareSql(benchmark::State& s) { members_list_bare(s, false); }
void BM_GetMembers_Photos(benchmark::State& s) { members_list(s, true); }
void BM_GetMembers_Photos_BareSql(benchmark::State& s) { members_list_bare(s, true); }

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

BENCHMARK(BM_MemberByQr_Code)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Code_BareSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Phone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemberByQr_Phone_BareSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetMembers_NoPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_NoPhotos_BareSql)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetMembers_Photos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetMembers_Photos_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddMember_PaymentAndCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMember_PaymentAndCode_BareSql)->Unit(benchmark::kMicrosecond);

}  // namespace
