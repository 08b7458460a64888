#pragma once
// The large gym every benchmark file runs on: 50,000 members (20% with photos when
// asked), 1,000,000 visits, 500,000 payments, 200,000 codes, generated once per
// program into a temporary gym.db.
// GYM_BENCH_DB reuses a generated file; GYM_BENCH_PHOTO_BYTES sets the size of one photo data URL (default 30,000 bytes,
// about a 480 x 480 JPEG).
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "main/app_state.hpp"

namespace bench {

namespace fs = std::filesystem;

inline constexpr int MEMBERS = 50'000;
inline constexpr int VISITS = 1'000'000;
inline constexpr int PAYMENTS = 500'000;
inline constexpr int CODES = 200'000;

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

// One gym per program, shared by every benchmark file.
inline LargeGym& gym() {
    static LargeGym g;
    return g;
}

// Steps a statement to the end touching every column, as any reader must.
inline size_t bare(db::Conn* c, std::string_view sql, const db::Params& ps) {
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

}  // namespace bench
