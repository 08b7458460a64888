#pragma once
// Gift subscriptions: the card record, its reader and the redemption that registration
// calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace features {

struct Gift {
    std::string code;
    std::optional<std::string> packageId;
    std::optional<std::string> packageName;
    int64_t amount = 0;
    std::string buyerName;
    std::optional<std::string> buyerPhone;
    std::string recipientName;
    std::optional<std::string> recipientPhone;
    std::optional<std::string> message;
    std::string status;
    int64_t createdAt = 0;
    std::optional<std::string> expiresAt;
    std::optional<std::string> redeemedMemberId;
    std::optional<int64_t> redeemedAt;
};
GYM_RECORD(Gift, code, packageId, packageName, amount, buyerName, buyerPhone, recipientName,
           recipientPhone, message, status, createdAt, expiresAt, redeemedMemberId, redeemedAt)
// As the argument of create_gift only the purchase details are needed.
GYM_RECORD_REQUIRED(Gift, "amount", "buyerName", "recipientName")

// Every read of cards: the 14 columns over gift_cards g LEFT JOIN packages p.
inline constexpr std::string_view GIFT_SELECT =
    "SELECT g.code, g.package_id, p.name, g.amount, g.buyer_name, g.buyer_phone, g.recipient_name, "
    "g.recipient_phone, g.message, g.status, g.created_at, g.expires_at, g.redeemed_member_id, "
    "g.redeemed_at FROM gift_cards g LEFT JOIN packages p ON p.id = g.package_id";

Gift map_gift(const db::Stmt& st);

// The card whose code equals `code` trimmed, ignoring letter case; nothing when none.
std::optional<Gift> get_gift(db::Conn* c, std::string_view code);

// Throws "already used" for a card that is not active, else "expired" for one whose
// expiry date sorts before today (UTC+2).
void validate_gift(const Gift& g);

// Looks up, validates and marks the card redeemed by the member now; returns the card as
// it was read (still "active"). Throws CommandError with the message on refusal.
Gift redeem_gift(db::Conn* c, std::string_view code, const std::string& member_id);

}  // namespace features
