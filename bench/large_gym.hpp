#pragma once
// The large gym every benchmark file runs on, as a gym's file looks after a few years:
// 50,000 members, 1,000,000 visits, two years of ledger, 200,000 codes, and what every
// module adds (large_gym_*.hpp: shop and day passes, lockers, classes, challenges,
// programs, messages, freezes), with photos and face prints on every fifth member.
// Generated once into a temporary gym.db; its planner statistics are the ones the
// product makes on the first start of a file that has none.
// GYM_BENCH_DB names a file to generate once and reuse; GYM_BENCH_PHOTO_BYTES sets the size of one photo
// data URL (default 30,000 bytes, about a 480 x 480 JPEG). GYM_BENCH_MEMBERS sets the
// number of members (default 50,000); what grows with them (visits, payments, codes,
// subscriptions, orders, day passes, messages, programs, freezes) follows in proportion,
// the rest (staff, products, packages, lockers, classes, challenges) stays. The size is
// in the file's generation marker: a file made for one size is refused for another.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "db/db.hpp"
#include "db/statistics.hpp"
#include "dispatch/dispatch.hpp"
#include "startup/startup.hpp"

namespace bench {

namespace fs = std::filesystem;

inline int members_from_env() {
    const char* e = std::getenv("GYM_BENCH_MEMBERS");
    if (!e || !*e) return 50'000;
    char* end = nullptr;
    long n = std::strtol(e, &end, 10);
    if (*end != '\0' || n < 1'000 || n > 900'000)
        throw std::runtime_error("GYM_BENCH_MEMBERS must be a whole number from 1000 to 900000");
    return int(n);
}
inline const int MEMBERS = members_from_env();
// A count of the 50,000-member gym, in proportion to this one's members.
inline int scaled(int64_t at_50k) { return int(at_50k * MEMBERS / 50'000); }
inline const int VISITS = scaled(1'000'000);
inline const int PAYMENTS = scaled(500'000);
inline const int CODES = scaled(200'000);
// Written when a generation is complete, with the size it was made for: a file without it
// was cut short or made by an earlier generator, and its figures would not compare.
inline constexpr const char* GENERATED_MARKER = "bench_gym_v2";
inline std::string marker_value() { return std::to_string(MEMBERS) + " members"; }
// Throws unless `file` was generated to the end, for this many members (large_gym.cpp).
void check_marker(db::Conn* c, const fs::path& file);

struct LargeGym;
// Every module's data on top of the base rows (large_gym.cpp).
void seed_modules(LargeGym& g);

struct LargeGym {
    fs::path dir;
    std::unique_ptr<AppState> state;
    std::string token;
    bool photos = false;   // every fifth member has a photo (as generated)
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
            return;
        }
        check_marker(conn(), file);
        token = db::random_hex(32);
        db::exec(conn(),
                 "INSERT INTO sessions (token, user_id, expires_at, created_at) SELECT ?1, id, ?2, 0 FROM users "
                 "WHERE email = 'bench@gym'",
                 {token, db::now_ms() + db::DAY_MS});
        db::exec(conn(), "DELETE FROM members WHERE id LIKE 'B%'");
        // Back to the gym as generated, whatever variant the last run left.
        photos = db::q_i64(conn(), "SELECT COUNT(*) FROM members WHERE photo IS NOT NULL") > 0;
        set_photos(true);
        set_face_prints_for_all(false);
    }
    ~LargeGym() {
        // A kept file is left as generated for the next program that reads it (the
        // benchmarks' variants change photos and face prints).
        if (keep) {
            try {
                set_photos(true);
                set_face_prints_for_all(false);
            } catch (const std::exception&) {
            }
        }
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
        seed_modules(*this);
        set_photos(true);
        set_face_prints_for_all(false);
        // The statistics the product makes on the first start of a file without any.
        db::exec_batch(c, "DROP TABLE IF EXISTS sqlite_stat1");
        db::ensure_statistics(c);
        db::set_setting(c, GENERATED_MARKER, marker_value());
    }

    // Every fifth member, as generated: those with a photo, and those enrolled by face.
    static constexpr const char* EVERY_FIFTH = "CAST(substr(id, 8) AS INTEGER) % 5 = 0";

    // Photos on every fifth member, or on none (the "no photos" variants).
    void set_photos(bool on) {
        if (photos == on) return;
        size_t bytes = 30'000;
        if (const char* e = std::getenv("GYM_BENCH_PHOTO_BYTES")) bytes = std::strtoul(e, nullptr, 10);
        std::string photo = "data:image/jpeg;base64," + std::string(bytes, 'Q');
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s string + literal as copying past the string's inline buffer.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
        db::exec(conn(), std::string("UPDATE members SET photo = ?1 WHERE ") + EVERY_FIFTH,
                 {on ? db::Param(photo) : db::Param(nullptr)});
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        photos = on;
    }

    // Face prints on every member (a gym that enrolled everyone), or on every fifth.
    void set_face_prints_for_all(bool all);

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

// A change a benchmark's commands must see, committed: a read command runs on a reader of
// its own, which never sees the writer's open transaction. `undo` puts the file back as
// generated when the benchmark ends.
struct Committed {
    db::Conn* c;
    std::string undo;
    Committed(db::Conn* conn, const std::string& change, std::string undo_sql) : c(conn), undo(std::move(undo_sql)) {
        db::exec_batch(c, "BEGIN; " + change + "; COMMIT");
    }
    ~Committed() { db::exec_batch(c, "BEGIN; " + undo + "; COMMIT"); }
    Committed(const Committed&) = delete;
    Committed& operator=(const Committed&) = delete;
};

}  // namespace bench
