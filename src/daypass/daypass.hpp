#pragma once
// Day passes: one paid visit of a guest without a subscription, its ledger row,
// repeats, deletion with its money, conversion into a member, and the report.
// Visitors are recognised by phone, or by name when they gave no phone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;
namespace auth { struct Ctx; }

namespace daypass {

struct DayPassInput {
    std::string fullName;
    std::optional<std::string> phone;
    std::optional<std::string> gender;
    std::optional<int64_t> price;
    std::optional<std::string> method;
    std::string visitDate;
    std::optional<std::string> notes;
};
GYM_RECORD(DayPassInput, fullName, phone, gender, price, method, visitDate, notes)

struct DayPassRow {
    std::string id;
    std::string fullName;
    std::optional<std::string> phone;
    std::string gender;
    int64_t price = 0;
    std::string method;
    std::string visitDate;
    std::optional<std::string> notes;
    std::optional<std::string> memberId;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
    int64_t visits = 0;
};
GYM_RECORD(DayPassRow, id, fullName, phone, gender, price, method, visitDate, notes, memberId, userName, createdAt,
           visits)

struct DayPassVisitor {
    std::string fullName;
    std::optional<std::string> phone;
    std::string gender;
    int64_t visits = 0;
    int64_t total = 0;
    std::string firstDate;
    std::string lastDate;
    std::optional<std::string> memberId;
};
GYM_RECORD(DayPassVisitor, fullName, phone, gender, visits, total, firstDate, lastDate, memberId)

struct DayPassReport {
    int64_t count = 0;
    int64_t revenue = 0;
    int64_t uniqueVisitors = 0;
    int64_t male = 0;
    int64_t female = 0;
    int64_t converted = 0;
    int64_t avgPrice = 0;
    std::vector<Json> byDay;      // [date, passes, revenue]
    std::vector<Json> byMethod;   // [method, passes, revenue]
    std::vector<DayPassRow> rows;
    std::vector<DayPassVisitor> visitors;
};
GYM_RECORD(DayPassReport, count, revenue, uniqueVisitors, male, female, converted, avgPrice, byDay, byMethod, rows,
           visitors)

// The select of the list and the report, in DayPassRow column order, completed by the
// caller's WHERE and ORDER BY. The visit count spans the whole table: a pass with a
// phone counts every pass of that phone, a pass without one every pass of its name.
inline constexpr std::string_view PASS_SELECT =
    "SELECT d.id, d.full_name, d.phone, d.gender, d.price, d.method, d.visit_date, d.notes, d.member_id, "
    "u.full_name, d.created_at, "
    "CASE WHEN d.phone IS NOT NULL AND d.phone <> '' "
    "THEN (SELECT COUNT(*) FROM day_passes x WHERE x.phone = d.phone) "
    "ELSE (SELECT COUNT(*) FROM day_passes x WHERE x.full_name = d.full_name) END "
    "FROM day_passes d LEFT JOIN users u ON u.id = d.user_id";
DayPassRow map_row(const db::Stmt& st);

// Keeps "0".."9" and "+" in order and drops everything else.
std::string clean_phone(std::string_view s);
// Exactly 10 bytes, "-" at the 5th and 8th, the other 8 ASCII digits; no range check.
bool valid_date_arg(std::string_view s);
// The whole registration of one visit, after the caller's permission check.
std::string insert_pass(const auth::Ctx& ctx, const DayPassInput& pass);

std::string add_day_pass(AppState& st, const std::string& token, const DayPassInput& pass);
std::vector<DayPassRow> get_day_passes(AppState& st, const std::string& token, const std::string& from,
                                       const std::string& to, const std::optional<std::string>& q);
std::string repeat_day_pass(AppState& st, const std::string& token, const std::string& id,
                            const std::string& visitDate, const std::optional<int64_t>& price,
                            const std::optional<std::string>& method);
void delete_day_pass(AppState& st, const std::string& token, const std::string& id);
void mark_day_pass_converted(AppState& st, const std::string& token, const std::string& id,
                             const std::string& memberId);
DayPassReport get_day_pass_report(AppState& st, const std::string& token, const std::string& from,
                                  const std::string& to);

}  // namespace daypass
