// Registering a member with its first subscription period.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/gifts.hpp"
#include "growth/leads.hpp"
#include "members/members.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace members {

std::string msg_member_not_found() { return i18n::tr("العضو غير موجود", "Member not found"); }
std::string msg_gender_outside_scope() {
    return i18n::tr("مسموح لك تضيف أعضاء من نفس النوع المحدد لحسابك بس",
                    "You can only add members of the gender set for your account");
}
std::string msg_code_taken() { return i18n::tr("هذا الكود مستخدم لعضو آخر", "This code is used by another member"); }

namespace {

// A code that is absent or blank means "no card": the empty text is never stored.
std::optional<std::string> stored_code(const std::optional<std::string>& code) {
    // Blankness is tested on a trimmed copy, but a code that passes is returned as received. Two
    // members without a card both store NULL, which a UNIQUE column accepts, whereas two empty
    // texts would collide.
    if (!code || db::trim(*code).empty()) return std::nullopt;
    return code;
}

}  // namespace

// Checks what it can before writing, then stores the member, its first subscription and payment,
// and handles the optional code, gift, lead and referral in one transaction. Returns the reward
// given to the referrer, or nothing when none was due.
std::optional<growth::ReferralReward> add_member(AppState& st, const std::string& token, const Member& member,
                                                 const std::optional<std::string>& paymentMethod,
                                                 const std::optional<std::string>& referredBy,
                                                 const std::optional<std::string>& leadId,
                                                 const std::optional<std::string>& giftCode) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "create");
    db::Conn* c = ctx.conn();

    // Trimming first makes a name or phone of spaces count as missing.
    std::string name(db::trim(member.fullName));
    std::string phone(db::trim(member.phoneNumber));
    if (name.empty() || phone.empty())
        throw CommandError(i18n::tr("الاسم ورقم الهاتف مطلوبان", "Name and phone number are required"));
    if (ctx.gender_scope && member.gender != *ctx.gender_scope) throw CommandError(msg_gender_outside_scope());
    check_period_input(member);

    // The received fee only says whether a card is charged; the amount is the setting's.
    int64_t fee_setting = db::get_setting_i64(c, "qr_card_fee", 0);
    // With a setting of 50, a received fee of 10 still charges 50; with no code and a received fee
    // of 0 the charge is 0.
    int64_t fee = (member.qrCode || member.qrCardFee > 0) ? db::money(fee_setting) : 0;
    // The member, subscription and payment share this one timestamp, and the gift branch below
    // relies on it to find the payment again.
    int64_t now = db::now_ms();
    std::string status = payment_status(member.paidAmount, member.remainingAmount);
    // Saved on the member row, so a later edit of the package does not change what this member
    // bought.
    int64_t sessions = package_sessions(c, member.packageId);
    // The total is what was paid plus what is still owed: 300 paid and 200 remaining give 500. The
    // checked sum guards against overflow.
    int64_t total = db::checked_add(member.paidAmount, member.remainingAmount);
    auto code = stored_code(member.qrCode);
    // An absent method counts as cash, both for the subscription and for a card fee taken beside a
    // gift.
    std::string method = paymentMethod.value_or("cash");
    // A new member has no stored photo to keep: only an image or nothing.
    std::optional<std::string> photo = photo_write(member.id, member.photo, false).value;

    // One transaction: a refusal at any later step (gift, lead, referral) leaves nothing
    // behind, so the form can simply be submitted again.
    db::Tx tx(c);
    try {
        db::exec(c,
                 "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                 "subscription_start_date, subscription_end_date, package_id, offer_id, qr_code, qr_card_fee, "
                 "vip_status, total_loyalty_points, paid_amount, remaining_amount, payment_status, photo, "
                 "birth_date, goal, notes, discount_amount, created_at, sessions_total, sessions_used) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
                 "?20, ?21, ?22, ?23, 0)",
                 {member.id, name, member.gender, phone, member.subscriptionPrice, member.subscriptionStartDate,
                  member.subscriptionEndDate, db::opt(member.packageId), db::opt(member.offerId), db::opt(code), fee,
                  member.vipStatus, member.totalLoyaltyPoints, member.paidAmount, member.remainingAmount, status,
                  db::opt(photo), db::opt(member.birthDate), db::opt(member.goal), db::opt(member.notes),
                  member.discountAmount, now, sessions});
    } catch (const CommandError& e) {
        // The duplicate is recognised by the database's error text. Other errors pass on
        // unchanged.
        if (std::string_view(e.what()).find("UNIQUE") != std::string_view::npos)
            throw CommandError(msg_code_taken());
        throw;
    }

    // The period gets a row and an id of its own, apart from the member, marked 'new'. Its total
    // is the sum above and is not recomputed from price and discount.
    db::exec(c,
             "INSERT INTO subscriptions (id, member_id, package_id, offer_id, start_date, end_date, base_price, "
             "discount, total, paid, kind, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'new', ?11, ?12)",
             {db::new_id(), member.id, db::opt(member.packageId), db::opt(member.offerId),
              member.subscriptionStartDate, member.subscriptionEndDate, member.subscriptionPrice,
              member.discountAmount, total, member.paidAmount, ctx.user_id, now});

    db::record_payment(c, member.id, member.fullName, "subscription", member.paidAmount, method, std::nullopt,
                       std::nullopt, ctx.user_id, now);

    // Runs once the member row exists and on the same connection, so the binding is undone with
    // the rest if a later step fails.
    if (code) assign_qr(c, member.id, *code);

    db::log_audit(c, ctx.user_id, "create_member", "members", member.id, member.fullName);

    // A gift reworks the payment recorded above: that row is found by member, kind and exact
    // timestamp and deleted, then a card fee is added if there is one. With 500 paid and a fee of
    // 50, one qr_card payment of 50 remains; without a card, none does.
    if (giftCode && !db::trim(*giftCode).empty()) {
        auto gift = features::redeem_gift(c, *giftCode, member.id);
        // The gift pays the period: only the card fee is money taken now.
        db::exec(c, "DELETE FROM payments WHERE member_id = ?1 AND kind = 'subscription' AND created_at = ?2",
                 {member.id, now});
        if (fee > 0)
            db::record_payment(c, member.id, member.fullName, "qr_card", fee, method, std::nullopt, std::nullopt,
                               ctx.user_id, now);
        db::log_audit(c, ctx.user_id, "redeem_gift", "gifts", gift.code, member.fullName);
    }

    // Inside the transaction, so a referral that fails afterwards also leaves the lead as it was.
    if (leadId && !leadId->empty()) growth::mark_lead_won(c, *leadId, member.id);

    std::optional<growth::ReferralReward> reward;
    if (referredBy && !referredBy->empty()) {
        // Comes after the member insert because the reward refers to the new member's id. An empty
        // result means no reward and no audit entry.
        reward = growth::apply_referral(c, *referredBy, member.id, ctx.user_id);
        if (reward)
            db::log_audit(c, ctx.user_id, "referral_reward", "members", reward->referrerId,
                          std::to_string(reward->days) + (i18n::ENGLISH ? " days" : " يوم"));
    }

    tx.commit();
    // The photo counter lives in memory and cannot be rolled back, so it moves only after the
    // commit. Without a photo there is no change to announce.
    if (photo) photo_changed(member.id);
    return reward;
}

}  // namespace members
