/*
 * Writes lockers, classes with their bookings, and challenges in one transaction, so they appear
 * together or not at all. Rows are picked by arithmetic on the loop counters instead of a random
 * generator, and their counts stay the same for every gym size. Rows of an earlier seeding are
 * found by their id prefix and cleared first.
 */
#pragma once
// Gym-operations data on the large gym: 300 lockers (a third rented), 200 classes with
// bookings and waiting lists, and 24 month-long challenges staggered over the year of
// visits. Seeded at generation (large_gym.cpp); face prints are put on by the gym itself
// (LargeGym::set_face_prints_for_all).
#include <string>

#include "large_gym.hpp"

namespace bench {

inline constexpr int LOCKERS = 300;
inline constexpr int CLASSES = 200;
inline constexpr int CHALLENGES = 24;

// Builds a JSON array of 128 numbers that depends only on `i`, so a member gets the same print
// each time it is put back. Adding 10,000 keeps five digits after the point: i = 5, k = 1 gives
// 655 + 7 = 662, written as -0.10662. Members 90,000 apart share a print.
inline std::string face_print(int i) {
    std::string s = "[";
    for (int k = 0; k < 128; ++k) {
        if (k) s.push_back(',');
        s += "-0." + std::to_string(10'000 + (i * 131 + k * 7) % 90'000);
    }
    return s + "]";
}

inline void seed_features(LargeGym& g) {
    db::Conn* c = g.conn();
    // The challenges stand for all four tables here, as they are committed together.
    if (db::q_i64(c, "SELECT COUNT(*) FROM challenges WHERE id LIKE 'bench-feat-%'") == CHALLENGES) return;
    const int64_t now = db::now_ms();
    db::exec_batch(c, "BEGIN");
    db::exec(c, "DELETE FROM challenges WHERE id LIKE 'bench-feat-%'");
    db::exec(c, "DELETE FROM lockers WHERE id LIKE 'bench-feat-%'");
    db::exec(c, "DELETE FROM class_bookings WHERE id LIKE 'bench-feat-%'");
    db::exec(c, "DELETE FROM classes WHERE id LIKE 'bench-feat-%'");
    {
        db::Stmt l(c,
                   "INSERT INTO lockers (id, number, size, price_month, member_id, start_date, end_date, created_at) "
                   "VALUES (?1, ?2, 'small', 100, ?3, ?4, ?5, ?6)");
        for (int i = 0; i < LOCKERS; ++i) {
            bool rented = i % 3 == 0;
            l.reset();
            l.bind_all({"bench-feat-locker-" + std::to_string(i), std::to_string(9000 + i),
                        rented ? db::Param(LargeGym::member_id(i * 97)) : db::Param(nullptr),
                        rented ? db::Param("2025-01-01") : db::Param(nullptr),
                        rented ? db::Param("2025-12-31") : db::Param(nullptr), now});
            l.exec();
        }
    }
    {
        db::Stmt k(c,
                   "INSERT INTO classes (id, title, start_ts, duration_min, capacity, price, created_at) "
                   "VALUES (?1, ?2, ?3, 60, 12, 0, ?4)");
        db::Stmt b(c,
                   "INSERT INTO class_bookings (id, class_id, member_id, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (int i = 0; i < CLASSES; ++i) {
            std::string id = "bench-feat-class-" + std::to_string(i);
            k.reset();
            // One class an hour, centred on now: the first began 100 hours ago, the last starts in
            // 99.
            k.bind_all({id, "Class " + std::to_string(i), now + int64_t(i - CLASSES / 2) * 3'600'000, now});
            k.exec();
            // Two more than the capacity of 12 in the insert above, so each class is full with two
            // waiting; change these numbers together. The added `j` keeps the bookings in order of
            // time.
            for (int j = 0; j < 14; ++j) {
                b.reset();
                b.bind_all({"bench-feat-b-" + std::to_string(i) + "-" + std::to_string(j), id,
                            LargeGym::member_id((i * 251 + j * 13) % MEMBERS), j < 12 ? "booked" : "waitlist",
                            now + j});
                b.exec();
            }
        }
    }
    {
        // Month-long challenges starting every 15 days back from today, all inside the year of visits.
        db::Stmt ch(c,
                    "INSERT INTO challenges (id, title, kind, target, start_date, end_date, prize, created_at) "
                    "VALUES (?1, ?2, 'visits', 3, ?3, ?4, NULL, ?5)");
        const std::string today = db::today_str();
        for (int i = 0; i < CHALLENGES; ++i) {
            // The first runs from 30 days ago to yesterday, the second from 45 to 16 days ago, so
            // neighbours overlap by 15 days.
            std::string start = db::add_days_str(today, -30 - 15 * i);
            ch.reset();
            ch.bind_all({"bench-feat-ch-" + std::to_string(i), "Challenge " + std::to_string(i), start,
                         db::add_days_str(start, 29), now});
            ch.exec();
        }
    }
    db::exec_batch(c, "COMMIT");
}

}  // namespace bench
