#pragma once
// Helpers shared by the training, growth and messaging command tests: members and
// visits written straight into a fresh database, and one-value reads.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"
#include "sql_read.hpp"

namespace tt {

// 10:00 at UTC+2 on the given day.
inline int64_t local_ms(const std::string& date, int64_t hour = 10) {
    return *db::parse_date_ms(date, 120) + hour * 3'600'000;
}

inline void member(fx::TestApp& app, const std::string& id, const std::string& gender = "male",
                   const std::string& end_date = "2030-01-01", int64_t created_at = 1) {
    db::exec(app.conn(),
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date, created_at) VALUES (?1, ?2, ?3, ?4, 300, '2020-01-01', ?5, ?6)",
             {id, "Member " + id, gender, "0100" + id, end_date, created_at});
}

inline void visit(fx::TestApp& app, const std::string& member_id, int64_t at) {
    db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES (?1, ?2, 'manual')",
             {member_id, at});
}

using fx::num;
using fx::str;

// "action/resource_type/resource_id/details" of every audit row, oldest first.
inline std::vector<std::string> audits(fx::TestApp& app) {
    return db::collect<std::string>(
        app.conn(),
        "SELECT action || '/' || resource_type || '/' || COALESCE(resource_id, '-') || '/' || COALESCE(details, '-') "
        "FROM audit_logs ORDER BY id",
        {}, [](const db::Stmt& s) { return s.text(0); });
}

}  // namespace tt
