/*
 * Seeds training programs with their checks, then the message log, then freezes, on a gym whose
 * members and bench user are already committed. Each set is counted first and written in a
 * transaction of its own only when it falls short. Programs and freezes carry a fixed id prefix
 * and are deleted and rebuilt whole, while the message log is topped up. All three draw from one
 * generator in turn, so a skipped set changes the random choices of the later ones.
 */
#pragma once
// Engagement data on the large gym (counts at 50,000 members): 5,000 training programs
// (20 KB documents; the 50 programs of one member are 400 KB each), check rows on the
// newest programs, 1,000,000 message-log rows and 5,000 freezes (1,000 running today,
// 500 ahead, the rest over and done or cancelled). Seeded at generation (large_gym.cpp).
#include <random>
#include <string>

#include "large_gym.hpp"

namespace bench {

// Comes to 100 in the smallest gym of 1,000 members, so the big programs still leave room for
// small ones.
inline const int PROGRAMS = scaled(5'000);
inline constexpr int BIG_PROGRAMS = 50;          // all of member BIG_MEMBER
inline constexpr int BIG_MEMBER = 1;
inline const int MESSAGE_LOGS = scaled(1'000'000);
inline const int FREEZES = scaled(5'000);

// A program document of about `bytes` bytes: 4 days of exercises, padded in the notes.
inline std::string program_document(size_t bytes, int seed) {
    std::string days = "[";
    for (int d = 0; d < 4; ++d) {
        if (d) days += ",";
        days += R"({"day":"Day )" + std::to_string(d) + R"(","title":"Upper","cardio":"","exercises":[)";
        // Seed 0 gives 5, 6, 7 and 5 exercises over the four days, seed 1 gives 6, 7, 5 and 6. The
        // check rows name exercises 0 to 2, so each day needs at least three.
        for (int e = 0; e < 5 + (seed + d) % 3; ++e) {
            if (e) days += ",";
            days += R"({"name":"Exercise )" + std::to_string(e) + R"(","sets":"3×12","rest":"60 ث","weight":20,"notes":""})";
        }
        days += "]}";
    }
    days += "]";
    std::string doc = R"({"days":)" + days + R"(,"meals":[],"macros":{"calories":2200,"protein":150,"carbs":200,"fat":70,"water":3},"tips":[")";
    // The 3 is the length of the closing characters added below, so a padded document has exactly
    // `bytes` bytes. The test also keeps the unsigned subtraction from wrapping: a document
    // already that long gets no padding.
    if (doc.size() + 3 < bytes) doc += std::string(bytes - doc.size() - 3, 't');
    doc += R"("]})";
    return doc;
}

inline void seed_engagement(LargeGym& g) {
    db::Conn* c = g.conn();
    int64_t now = db::now_ms();
    std::mt19937_64 rng(7);
    std::string uid = db::query_row<std::string>(c, "SELECT id FROM users WHERE email = 'bench@gym'", {},
                                                 [](const db::Stmt& s) { return s.text(0); });
    if (db::q_i64(c, "SELECT COUNT(*) FROM member_programs WHERE id LIKE 'BENCH-PRG-%'") < PROGRAMS) {
        db::exec_batch(c, "BEGIN");
        db::exec(c, "DELETE FROM member_programs WHERE id LIKE 'BENCH-PRG-%'");
        db::exec(c, "DELETE FROM program_checks WHERE program_id LIKE 'BENCH-PRG-%'");
        db::Stmt p(c,
                   "INSERT INTO member_programs (id, member_id, title, goal, level, weeks, start_date, status, "
                   "is_template, data, created_by, created_at, updated_at) VALUES (?1, ?2, 'Program', 'fitness', "
                   "'beginner', 8, '2025-01-01', 'active', 0, ?3, ?4, ?5, ?5)");
        db::Stmt k(c,
                   "INSERT INTO program_checks (program_id, week, day, ex, weight, user_id, done_at) "
                   "VALUES (?1, ?2, ?3, ?4, 40, ?5, ?6)");
        std::string small = program_document(20'000, 0), big = program_document(400'000, 1);
        for (int i = 0; i < PROGRAMS; ++i) {
            bool is_big = i < BIG_PROGRAMS;
            std::string id = "BENCH-PRG-" + std::to_string(i);
            // The big ones are the oldest: the list of the 500 newest holds 20 KB documents.
            int64_t at = now - int64_t(PROGRAMS - i) * 600'000;
            p.reset();
            p.bind_all({id, LargeGym::member_id(is_big ? BIG_MEMBER : int(rng() % MEMBERS)), is_big ? big : small, uid,
                        at});
            p.exec();
            // Two weeks, four days and three exercises make 24 checks for each program, 120,000
            // for 5,000 programs.
            for (int w = 1; w <= 2; ++w)
                for (int d = 0; d < 4; ++d)
                    for (int e = 0; e < 3; ++e) {
                        k.reset();
                        k.bind_all({id, int64_t(w), int64_t(d), int64_t(e), uid, at});
                        k.exec();
                    }
        }
        db::exec_batch(c, "COMMIT");
    }
    if (db::q_i64(c, "SELECT COUNT(*) FROM message_logs") < MESSAGE_LOGS) {
        db::exec_batch(c, "BEGIN");
        db::Stmt m(c,
                   "INSERT INTO message_logs (member_id, member_name, phone, template_title, body, user_id, created_at) "
                   "VALUES (?1, 'Member', '01000000000', 'Renewal reminder', ?2, ?3, ?4)");
        std::string body = "Hi there, just a reminder that your subscription ends soon. Renew now so your "
                           "training doesn't stop. See you soon!";
        // The count is read once, before the first insert, and covers the whole table: with
        // 400,000 rows present, 600,000 more are added.
        for (int i = 0, n = int(db::q_i64(c, "SELECT COUNT(*) FROM message_logs")); n + i < MESSAGE_LOGS; ++i) {
            m.reset();
            int r = int(rng() % MEMBERS);
            // As `r` also decides which rows have no member, about one in twenty, members whose
            // number divides by 20 get none of these messages.
            m.bind_all({r % 20 == 0 ? db::Param(nullptr) : db::Param(LargeGym::member_id(r)), body, uid,
                        now - int64_t(rng() % (365 * db::DAY_MS))});
            m.exec();
        }
        db::exec_batch(c, "COMMIT");
    }
    if (db::q_i64(c, "SELECT COUNT(*) FROM subscription_freezes WHERE id LIKE 'BENCH-FRZ-%'") < FREEZES) {
        db::exec_batch(c, "BEGIN");
        db::exec(c, "DELETE FROM subscription_freezes WHERE id LIKE 'BENCH-FRZ-%'");
        db::Stmt f(c,
                   "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, reason, status, days, "
                   "user_id, created_at, ended_at) VALUES (?1, ?2, ?3, ?4, 'travel', ?5, ?6, ?7, ?8, ?9)");
        std::string today = db::today_str();
        for (int i = 0; i < FREEZES; ++i) {
            // A fifth run today, a tenth start within the month, the rest lie in the past
            // year: a tenth of all cancelled, the others completed.
            const bool active = i % 5 == 0, scheduled = i % 10 == 1, cancelled = i % 10 == 2;
            const char* status = active ? "active" : scheduled ? "scheduled" : cancelled ? "cancelled" : "completed";
            const int64_t length = 7 + int64_t(rng() % 24);
            // Offsets in days from today. With a length of 10, an active freeze starts 0 to 9 days
            // ago, so its last day is today or later; a finished one starts at least 11 days ago
            // and ends at least 2 days ago. The earliest possible start is 360 days back.
            const int64_t start = active      ? -int64_t(rng() % uint64_t(length))
                                  : scheduled ? 1 + int64_t(rng() % 30)
                                              : -length - 1 - int64_t(rng() % 330);
            const int64_t created = now + (start - 2) * db::DAY_MS;
            const bool ended = !active && !scheduled;
            f.reset();
            // Both dates count as frozen days, hence the - 1, and `ended_at` falls one day after
            // the last of them, for cancelled freezes as for completed ones.
            f.bind_all({"BENCH-FRZ-" + std::to_string(i), LargeGym::member_id(int(rng() % MEMBERS)),
                        db::add_days_str(today, start), db::add_days_str(today, start + length - 1),
                        std::string(status), length, uid, created,
                        ended ? db::Param(now + (start + length) * db::DAY_MS) : db::Param(nullptr)});
            f.exec();
        }
        db::exec_batch(c, "COMMIT");
    }
}

inline LargeGym& engagement_gym() { return gym(); }

}  // namespace bench
