/*
 * Seeds the tables with direct inserts and reads single values back as text. Tests describe a
 * member in a MemberSpec, add_member() stores it with a matching subscription row, and add_visit()
 * adds attendance at a time usually built with at_local(). Nothing here applies the dispatcher's
 * rules, so rows that it would refuse can be set up.
 */
#pragma once
// Members and visits written straight into the tables, so the front-desk tests do
// not depend on registration.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"

namespace fdt {

// 10:00 local (UTC+2) on the given day.
inline int64_t at_local(const std::string& date, int64_t hour = 10, int64_t minute = 0) {
    // The 120 is the UTC offset in minutes. The parsed date is used unchecked, so it must be
    // valid.
    return *db::parse_date_ms(date, 120) + hour * 3'600'000 + minute * 60'000;
}

// The defaults make an unblocked member without a session limit. A created_at of 1 keeps the first
// subscription older than rows stamped by the clock.
struct MemberSpec {
    std::string id = "m1";
    std::string gender = "male";
    std::string phone = "01000000001";
    std::string start = "2025-01-01";
    std::string end = "2025-06-30";
    std::optional<std::string> package;
    int64_t sessions_total = 0;
    int64_t sessions_used = 0;
    int64_t blocked = 0;
    std::optional<std::string> block_reason;
    int64_t created_at = 1;
    std::optional<std::string> photo;
};

// The member and one "new" subscription row created at created_at.
inline void add_member(fx::TestApp& app, const MemberSpec& m) {
    db::exec(app.conn(),
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date, package_id, sessions_total, sessions_used, blocked, block_reason, created_at, "
             "photo) VALUES (?1, ?2, ?3, ?4, 300, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
             {m.id, "Name " + m.id, m.gender, m.phone, m.start, m.end, db::opt(m.package), m.sessions_total,
              m.sessions_used, m.blocked, db::opt(m.block_reason), m.created_at, db::opt(m.photo)});
    db::exec(app.conn(),
             "INSERT INTO subscriptions (id, member_id, package_id, start_date, end_date, base_price, total, paid, "
             "kind, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 300, 300, 300, 'new', ?6)",
             {db::new_id(), m.id, db::opt(m.package), m.start, m.end, m.created_at});
}

// Without a user the row is stored with a NULL user_id.
inline void add_visit(fx::TestApp& app, const std::string& member, int64_t ts,
                      const std::optional<std::string>& user = std::nullopt) {
    db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method, user_id) VALUES (?1, ?2, 'manual', ?3)",
             {member, ts, db::opt(user)});
}

// Reads the first column of a query that should yield a row.
inline std::string str(fx::TestApp& app, const std::string& sql) {
    return db::query_row<std::string>(app.conn(), sql, {}, [](db::Stmt& s) { return s.text(0); });
}

}  // namespace fdt
