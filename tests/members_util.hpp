#pragma once
// Small helpers shared by the member command tests: a clock on a known day, member
// records as the interface sends them, and one-value reads.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"
#include "sql_read.hpp"

namespace mt {

// 10:00 at UTC+2 on the given day.
inline int64_t local_ms(const std::string& date, int64_t hour = 10) {
    return *db::parse_date_ms(date, 120) + hour * 3'600'000;
}

// "prefix" followed by the number (built in place: GCC 12 warns falsely on "x" + to_string at -O2).
inline std::string id(const char* prefix, int64_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// A member record with the required keys; `extra` overrides or adds keys.
inline Json member(const std::string& id, const std::string& name = "Member", const std::string& gender = "male",
                   const Json& extra = Json::object()) {
    Json m = {{"id", id},
              {"fullName", name},
              {"gender", gender},
              {"phoneNumber", "0100" + id},
              {"subscriptionPrice", 300},
              {"subscriptionStartDate", "2025-03-10"},
              {"subscriptionEndDate", "2025-04-09"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return m;
}

using fx::num;
using fx::str;

// Row counts of every table a member command writes, to show a refusal wrote nothing.
inline std::string footprint(fx::TestApp& app) {
    std::string out;
    for (const char* t : {"members", "subscriptions", "payments", "qr_codes", "audit_logs", "referrals"})
        out += std::string(t) + "=" + std::to_string(app.count(std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    out += "bound=" + std::to_string(app.count("SELECT COUNT(*) FROM qr_codes WHERE assigned_member_id IS NOT NULL"));
    out += " redeemed=" + std::to_string(app.count("SELECT COUNT(*) FROM gift_cards WHERE status = 'redeemed'"));
    out += " won=" + std::to_string(app.count("SELECT COUNT(*) FROM leads WHERE status = 'won'"));
    return out;
}

inline void add_gift(fx::TestApp& app, const std::string& code, const std::string& status = "active",
                     const std::optional<std::string>& expires = "2025-09-01",
                     const std::optional<std::string>& package = std::nullopt) {
    db::exec(app.conn(),
             "INSERT INTO gift_cards (code, package_id, amount, buyer_name, recipient_name, status, created_at, "
             "expires_at) VALUES (?1, ?2, 500, 'Buyer', 'Recipient', ?3, 1, ?4)",
             {code, db::opt(package), status, db::opt(expires)});
}

}  // namespace mt
