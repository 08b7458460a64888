#pragma once
// The one select of payment rows and its reader, shared by the finance views and the
// member timeline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace finance {

struct PaymentRow {
    std::string id;
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;   // the member's current name, else the stored one
    std::string kind;
    int64_t amount = 0;
    std::string method;
    std::optional<std::string> note;
    std::optional<std::string> refId;
    std::optional<std::string> userId;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
};
GYM_RECORD(PaymentRow, id, memberId, memberName, kind, amount, method, note, refId, userId, userName,
           createdAt)

// Callers append their own condition and order.
inline constexpr std::string_view PAYMENT_SELECT =
    "SELECT p.id, p.member_id, COALESCE(m.full_name, p.member_name), p.kind, p.amount, p.method, "
    "p.note, p.ref_id, p.user_id, u.full_name, p.created_at "
    "FROM payments p LEFT JOIN members m ON m.id = p.member_id LEFT JOIN users u ON u.id = p.user_id";

PaymentRow map_payment(const db::Stmt& st);

}  // namespace finance
