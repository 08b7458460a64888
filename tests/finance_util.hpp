/*
 * Writes test rows straight into the tables over the app's own connection, so a test chooses the
 * dates, amounts and owners itself and no command handler runs. Instants are in milliseconds since
 * the epoch, usually built with at() and the H and DAY steps. Rows that refer to a member need
 * that member inserted first while foreign keys are enforced. Optional arguments go through
 * db::opt before they are bound.
 */
#pragma once
// Rows the finance tests seed directly: payments, expenses, visits, subscriptions and
// members, dated in local time at UTC+2 unless told otherwise.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"

namespace ft {

constexpr int64_t H = 3'600'000;
constexpr int64_t DAY = 86'400'000;

// Local midnight of a date at the offset, as an instant.
inline int64_t at(const std::string& date, int64_t hour = 0, int64_t tz = 120) {
    // The offset is in minutes east of UTC: at("2025-03-10", 9) is 07:00 UTC that day, and with tz
    // 0 it is 09:00 UTC. The parse result is dereferenced directly, so the date must be one that
    // parse_date_ms accepts.
    return *db::parse_date_ms(date, tz) + hour * H;
}

inline std::string idn(const char* prefix, int64_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// The amount is stored with its sign, so a refund is passed as a negative number. Without a user
// the payment belongs to nobody's shift.
inline std::string pay(fx::TestApp& app, const std::string& kind, int64_t amount, int64_t when,
                       const std::string& method = "cash", const std::optional<std::string>& user = std::nullopt,
                       const std::optional<std::string>& member = std::nullopt) {
    std::string id = db::new_id();
    db::exec(app.conn(),
             "INSERT INTO payments (id, member_id, member_name, kind, amount, method, user_id, created_at) "
             "VALUES (?1, ?2, 'Payer', ?3, ?4, ?5, ?6, ?7)",
             {id, db::opt(member), kind, amount, method, db::opt(user), when});
    return id;
}

// Pass the amount spent as a positive number; the shift figures subtract it.
inline std::string expense(fx::TestApp& app, const std::string& category, int64_t amount, int64_t when,
                           const std::string& method = "cash", const std::optional<std::string>& user = std::nullopt) {
    std::string id = db::new_id();
    db::exec(app.conn(),
             "INSERT INTO expenses (id, category, amount, method, user_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {id, category, amount, method, db::opt(user), when});
    return id;
}

// The defaults give a member who is active for years and owes nothing. `remaining` is the debt
// that reports add up.
inline void member(fx::TestApp& app, const std::string& id, const std::string& end_date = "2030-01-01",
                   const std::string& gender = "male", int64_t remaining = 0) {
    db::exec(app.conn(),
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date, remaining_amount, created_at) VALUES (?1, ?2, ?3, ?4, 300, '2020-01-01', ?5, ?6, 0)",
             {id, "Name " + id, gender, "010" + id, end_date, remaining});
}

inline void visit(fx::TestApp& app, const std::string& member_id, int64_t when,
                  const std::optional<std::string>& user = std::nullopt) {
    db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method, user_id) VALUES (?1, ?2, 'qr', ?3)",
             {member_id, when, db::opt(user)});
}

inline void subscription(fx::TestApp& app, const std::string& member_id, const std::string& kind, int64_t when,
                         const std::optional<std::string>& package = std::nullopt, int64_t total = 300,
                         int64_t paid = 300, const std::optional<std::string>& user = std::nullopt) {
    // ?4 fills both base_price and total with a discount of 0, so gross and total agree in
    // reports. The start and end dates are constants: what places a row in a report period is
    // created_at, taken from `when`.
    db::exec(app.conn(),
             "INSERT INTO subscriptions (id, member_id, package_id, start_date, end_date, base_price, discount, total, "
             "paid, kind, user_id, created_at) VALUES (?1, ?2, ?3, '2025-01-01', '2025-02-01', ?4, 0, ?4, ?5, ?6, ?7, ?8)",
             {db::new_id(), member_id, db::opt(package), total, paid, kind, db::opt(user), when});
}

}  // namespace ft
