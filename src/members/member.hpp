#pragma once
// The member record and the shared readers every member command is built on:
// the column list, the row readers, the single-member read, the payment-status rule,
// the latest-subscription sub-select and the subscription history row.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace members {

// One member: 26 stored columns followed by four figures only the member list computes.
// Defaults are the values a key takes when it is missing on input.
struct Member {
    std::string id;
    std::string fullName;
    std::string gender;
    std::string phoneNumber;
    int64_t subscriptionPrice = 0;
    std::string subscriptionStartDate;
    std::string subscriptionEndDate;
    std::optional<std::string> packageId;
    std::optional<std::string> offerId;
    std::optional<std::string> qrCode;
    int64_t qrCardFee = 0;
    int64_t vipStatus = 0;              // 0 / 1, travels as an integer
    int64_t totalLoyaltyPoints = 0;
    int64_t paidAmount = 0;
    int64_t remainingAmount = 0;
    std::string paymentStatus = "paid";
    std::optional<std::string> photo;
    std::optional<std::string> birthDate;
    std::optional<std::string> goal;
    std::optional<std::string> notes;
    int64_t discountAmount = 0;
    int64_t createdAt = 0;
    int64_t sessionsTotal = 0;
    int64_t sessionsUsed = 0;
    int64_t blocked = 0;                // 0 / 1, travels as an integer
    std::optional<std::string> blockReason;
    // Computed by get_members only.
    std::optional<std::string> frozenUntil;
    std::optional<int64_t> lastVisit;
    int64_t visits30d = 0;
    int64_t totalVisits = 0;
};
GYM_RECORD(Member, id, fullName, gender, phoneNumber, subscriptionPrice, subscriptionStartDate,
           subscriptionEndDate, packageId, offerId, qrCode, qrCardFee, vipStatus, totalLoyaltyPoints,
           paidAmount, remainingAmount, paymentStatus, photo, birthDate, goal, notes, discountAmount,
           createdAt, sessionsTotal, sessionsUsed, blocked, blockReason, frozenUntil, lastVisit,
           visits30d, totalVisits)
// On input only the identity and the period are required; every other key has a default.
GYM_RECORD_REQUIRED(Member, "id", "fullName", "gender", "phoneNumber", "subscriptionPrice",
                    "subscriptionStartDate", "subscriptionEndDate")

// The 26 stored columns in record order, each under the alias "m". Every query that
// builds a Member selects exactly this list first, FROM members m. The photo column is
// only whether there is one: replies carry its address, never its bytes. Asked with
// typeof(), which reads the stored type alone: "m.photo IS NOT NULL" means the same but
// makes the engine load the whole value from its overflow pages first.
inline constexpr std::string_view MEMBER_COLS =
    "m.id, m.full_name, m.gender, m.phone_number, m.subscription_price, "
    "m.subscription_start_date, m.subscription_end_date, m.package_id, m.offer_id, m.qr_code, "
    "m.qr_card_fee, m.vip_status, m.total_loyalty_points, m.paid_amount, m.remaining_amount, "
    "m.payment_status, (typeof(m.photo) <> 'null'), m.birth_date, m.goal, m.notes, m.discount_amount, m.created_at, "
    "m.sessions_total, m.sessions_used, m.blocked, m.block_reason";
inline constexpr int MEMBER_COL_COUNT = 26;

// The member list's four figures of member `m` after MEMBER_COLS: the latest visit, the
// visits at or after ?1 (the 30-day start), all visits, and the latest end of a running
// or scheduled freeze that ends on ?2 (today) or later.
inline constexpr std::string_view MEMBER_FIGURES =
    "(SELECT MAX(a.timestamp) FROM attendance_logs a WHERE a.member_id = m.id), "
    "(SELECT COUNT(*) FROM attendance_logs a WHERE a.member_id = m.id AND a.timestamp >= ?1), "
    "(SELECT COUNT(*) FROM attendance_logs a WHERE a.member_id = m.id), "
    "(SELECT MAX(f.end_date) FROM subscription_freezes f WHERE f.member_id = m.id "
    "AND f.status IN ('active', 'scheduled') AND f.end_date >= ?2)";

// The member list as it was read before its figures were seeks per member: every visit
// grouped once and joined back (same parameters, no condition, no order). Kept as the
// reference the tests and the benchmarks hold the list against.
inline std::string grouped_member_list() {
    return "SELECT " + std::string(MEMBER_COLS) +
           ", v.last_visit, COALESCE(v.recent, 0), COALESCE(v.total, 0), "
           "(SELECT MAX(f.end_date) FROM subscription_freezes f WHERE f.member_id = m.id "
           "AND f.status IN ('active', 'scheduled') AND f.end_date >= ?2) "
           "FROM members m LEFT JOIN (SELECT member_id, MAX(timestamp) AS last_visit, "
           "SUM(timestamp >= ?1) AS recent, COUNT(*) AS total FROM attendance_logs "
           "GROUP BY member_id) v ON v.member_id = m.id";
}

// Reads columns 0..25 (MEMBER_COLS); `photo` becomes the photo's address (or null);
// the computed figures stay null / 0.
// A column of an unexpected type fails with the reader's "Invalid column type" text.
Member map_member(const db::Stmt& st);

// "SELECT MEMBER_COLS FROM members m WHERE m.id = ?1"; nothing when there is no row.
std::optional<Member> load_member(db::Conn* c, const std::string& id);

// The paymentStatus a record takes when the key is missing on input.
inline std::string default_status() { return "paid"; }

// Payment status rule: nothing remaining -> "paid"; something paid -> "partial"; else "unpaid".
std::string payment_status(int64_t paid, int64_t remaining);

// Checks of a period made before anything is written. Each gives the refusal text in
// the message language, or nothing when the values are sound.
// Both dates read as dates (db::parse_date_ms) and the end is not before the start.
std::optional<std::string> period_problem(std::string_view start, std::string_view end);
// Price and paid amount: neither below 0 nor beyond the money bound.
std::optional<std::string> price_paid_problem(int64_t price, int64_t paid);
// A discount: not below 0 nor beyond the money bound.
std::optional<std::string> discount_problem(int64_t discount);
// Throws the text of the first problem there is.
void refuse_any(std::initializer_list<std::optional<std::string>> problems);
// Registration and editing: the period's dates, price, paid amount and discount, the
// remaining amount (which may be below 0: an overpaid period) and what the history row
// stores as the period's total (paid + remaining), each within the money bound.
void check_period_input(const Member& m);

// Sessions of a package: 0 without a package, for an unknown one, NULL or any failure.
int64_t package_sessions(db::Conn* c, const std::optional<std::string>& package_id);

// Sub-select of the id of a member's latest subscription row (greatest created_at; of
// two rows with the same instant the later inserted one). `member_param` is the SQL
// placeholder that holds the member id, e.g. "?1":
//   "UPDATE subscriptions SET end_date = ?2 WHERE id = " + latest_subscription_id("?1")
std::string latest_subscription_id(std::string_view member_param);

// One subscription history row (output only).
struct SubscriptionRow {
    std::string id;
    std::string memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> packageId;
    std::optional<std::string> packageName;
    std::optional<std::string> offerId;
    std::string startDate;
    std::string endDate;
    int64_t basePrice = 0;
    int64_t discount = 0;
    int64_t total = 0;
    int64_t paid = 0;
    std::string kind;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
    std::optional<std::string> memberPhone;
    std::optional<std::string> memberGender;
    std::optional<int64_t> packageDays;
};
GYM_RECORD(SubscriptionRow, id, memberId, memberName, packageId, packageName, offerId, startDate,
           endDate, basePrice, discount, total, paid, kind, userName, createdAt, memberPhone,
           memberGender, packageDays)

// The one select of history rows, without WHERE or ORDER BY; callers append their own.
inline constexpr std::string_view SUBSCRIPTION_SELECT =
    "SELECT s.id, s.member_id, m.full_name, s.package_id, p.name, s.offer_id, s.start_date, "
    "s.end_date, s.base_price, s.discount, s.total, s.paid, s.kind, u.full_name, s.created_at, "
    "m.phone_number, m.gender, p.duration_days "
    "FROM subscriptions s LEFT JOIN members m ON m.id = s.member_id "
    "LEFT JOIN packages p ON p.id = s.package_id LEFT JOIN users u ON u.id = s.user_id";

// Columns 0..14 are typed strictly (NULL only where the record says "or null");
// 15..17 are lenient: NULL or any read error gives null.
SubscriptionRow map_subscription(const db::Stmt& st);

}  // namespace members

