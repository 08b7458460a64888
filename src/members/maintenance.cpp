// Editing, blocking, session adjustment and deletion of a member.
#include <algorithm>
#include <utility>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/face_prints.hpp"
#include "members/members.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {

// Applies staff changes to an existing member: an edited record, a block, a new session total, a
// deletion. Each command takes the caller's context from the token, requires its permission on
// members and passes guard_member before its first statement. An edit or a deletion touches
// several tables, so each runs in one transaction with the audit row written just before the
// commit. Refusals leave as CommandError, and an edit makes its input checks before the
// transaction opens.
std::optional<std::string> stored_code(const std::optional<std::string>& code) {
    // Null and blank both come out as nullopt, so the comparisons in update_member see a single
    // form of "no code" and a change from null to spaces moves nothing.
    if (!code || db::trim(*code).empty()) return std::nullopt;
    return code;
}

}  // namespace

// Measures the incoming record against the stored one, then writes the member row, its latest
// subscription, a payment for the difference in the paid amount, and the code assignments.
void update_member(AppState& st, const std::string& token, const Member& member,
                   const std::optional<std::string>& paymentMethod) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(member.id);
    db::Conn* c = ctx.conn();

    // The gender compared is the incoming one: a user limited to one gender can't move a member
    // out of that scope by editing it.
    if (ctx.gender_scope && member.gender != *ctx.gender_scope) throw CommandError(msg_gender_outside_scope());
    // Same invariant as registration: a member always keeps a name and a number.
    std::string name(db::trim(member.fullName));
    std::string phone(db::trim(member.phoneNumber));
    if (name.empty() || phone.empty())
        throw CommandError(i18n::tr("الاسم ورقم الهاتف مطلوبان", "Name and phone number are required"));
    check_period_input(member);

    // Read before the update because the card fee, the payment difference, the package change and
    // the code moves are all worked out from the old values.
    auto stored = load_member(c, member.id);
    if (!stored) throw CommandError(msg_member_not_found());

    // Refused before anything is written; the member's own address keeps the stored bytes
    // without reading or rebinding them.
    PhotoWrite photo = photo_write(member.id, member.photo, true);

    // The old code also decides the fee: a member who already had one keeps the recorded fee, so a
    // later change of the setting doesn't reprice the card.
    auto old_code = stored_code(stored->qrCode);
    auto new_code = stored_code(member.qrCode);
    // Any received code counts for the fee, the blank one included (which stores no code).
    int64_t fee = !member.qrCode ? 0 : old_code ? stored->qrCardFee : db::money(db::get_setting_i64(c, "qr_card_fee", 0));
    // Derived from the amounts; the paymentStatus that came with the record is not used. Paid 300
    // with 200 remaining gives "partial" and a total of 500.
    std::string status = payment_status(member.paidAmount, member.remainingAmount);
    int64_t total = db::checked_add(member.paidAmount, member.remainingAmount);
    // Signed: 300 stored and 500 received gives +200, the reverse gives -200.
    int64_t diff = db::checked_sub(member.paidAmount, stored->paidAmount);

    // One transaction: a code refused at the end must not leave half an edit behind.
    db::Tx tx(c);
    try {
        // Loyalty points, creation time, session counts and the block are not in this list, so
        // values received for them have no effect.
        std::string sql =
            "UPDATE members SET full_name = ?2, gender = ?3, phone_number = ?4, subscription_price = ?5, "
            "subscription_start_date = ?6, subscription_end_date = ?7, package_id = ?8, offer_id = ?9, "
            "qr_code = ?10, qr_card_fee = ?11, vip_status = ?12, paid_amount = ?13, remaining_amount = ?14, "
            "payment_status = ?15, birth_date = ?16, goal = ?17, notes = ?18, discount_amount = ?19";
        db::Params ps{member.id, name, member.gender, phone, member.subscriptionPrice, member.subscriptionStartDate,
                      member.subscriptionEndDate, db::opt(member.packageId), db::opt(member.offerId),
                      db::opt(new_code), fee, member.vipStatus, member.paidAmount, member.remainingAmount, status,
                      db::opt(member.birthDate), db::opt(member.goal), db::opt(member.notes),
                      member.discountAmount};
        if (!photo.keep) {
            // The fixed list ends at ?19, so the photo must be the last parameter pushed. A kept
            // photo adds neither the column nor a parameter.
            sql += ", photo = ?20";
            ps.push_back(db::opt(photo.value));
        }
        db::exec(c, sql + " WHERE id = ?1", ps);
    } catch (const CommandError& e) {
        // SQLite words this failure as "UNIQUE constraint failed", and the text is what tells it
        // from other errors, which go on unchanged.
        if (std::string_view(e.what()).find("UNIQUE") != std::string_view::npos)
            throw CommandError(msg_code_taken());
        throw;
    }

    // Only a change of package restarts the count; otherwise used sessions and manual adjustments
    // survive the edit. Dropping the package sets the total to 0.
    if (stored->packageId != member.packageId)
        db::exec(c, "UPDATE members SET sessions_total = ?2, sessions_used = 0 WHERE id = ?1",
                 {member.id, package_sessions(c, member.packageId)});

    // Earlier periods stay as they were. Without a subscription row the sub-select is NULL, which
    // matches no id, so nothing is updated.
    db::exec(c,
             "UPDATE subscriptions SET package_id = ?2, offer_id = ?3, start_date = ?4, end_date = ?5, "
             "base_price = ?6, discount = ?7, total = ?8, paid = ?9 WHERE id = " +
                 latest_subscription_id("?1"),
             {member.id, db::opt(member.packageId), db::opt(member.offerId), member.subscriptionStartDate,
              member.subscriptionEndDate, member.subscriptionPrice, member.discountAmount, total,
              member.paidAmount});

    // The ledger receives the difference, not the new paid amount, so its entries add up across
    // repeated edits.
    if (diff != 0)
        db::record_payment(c, member.id, member.fullName, diff > 0 ? "installment" : "adjustment", diff,
                           paymentMethod.value_or("cash"), i18n::tr("تعديل بيانات العضو", "Member details edited"),
                           std::nullopt, ctx.user_id, db::now_ms());

    // From A to B frees A and then assigns B; from A to none only frees A; an unchanged code does
    // neither.
    if (old_code && old_code != new_code) release_qr(c, member.id, *old_code);
    if (new_code && new_code != old_code) assign_qr(c, member.id, *new_code);

    db::log_audit(c, ctx.user_id, "update_member", "members", member.id, member.fullName);
    tx.commit();
    // After the commit, so an edit that fails reports no photo change.
    if (!photo.keep) photo_changed(member.id);
}

void set_member_block(AppState& st, const std::string& token, const std::string& memberId, bool blocked,
                      const std::optional<std::string>& reason) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    // Unblocking clears the stored reason even when one is passed; the audit row still receives
    // it.
    db::exec(c, "UPDATE members SET blocked = ?2, block_reason = ?3 WHERE id = ?1",
             {memberId, int64_t(blocked ? 1 : 0), blocked ? db::opt(reason) : db::Param(nullptr)});
    db::log_audit(c, ctx.user_id, blocked ? "block_member" : "unblock_member", "members", memberId, reason);
}

void adjust_sessions(AppState& st, const std::string& token, const std::string& memberId, int64_t delta) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    // Computed here rather than in SQL: an overflowing sum there would silently turn the
    // column into a floating-point value.
    auto total = db::query_opt<int64_t>(c, "SELECT sessions_total FROM members WHERE id = ?1", {memberId},
                                        [](const db::Stmt& s) { return s.i64(0); });
    if (total) {
        // The total stops at zero: 3 sessions with a delta of -5 gives 0. The audit row records
        // the delta asked for, here -5.
        int64_t next = std::max<int64_t>(0, db::checked_add(*total, delta));
        db::exec(c, "UPDATE members SET sessions_total = ?2 WHERE id = ?1", {memberId, next});
    }
    db::log_audit(c, ctx.user_id, "adjust_sessions", "members", memberId, std::to_string(delta));
}

void delete_member(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "delete");
    ctx.guard_member(id);
    db::Conn* c = ctx.conn();
    using Found = std::pair<std::string, bool>;
    // Read before the deletion, since the name for the audit row and the presence of a face print
    // go with the row.
    auto found = db::query_opt<Found>(
        c, "SELECT full_name, (face_descriptor IS NOT NULL AND face_descriptor != '') FROM members WHERE id = ?1",
        {id}, [](const db::Stmt& s) { return Found{s.text(0), s.i64(1) != 0}; });
    // Codes are freed, and a face print's going marked, together with the deletion or not at all.
    db::Tx tx(c);
    // The code's own row stays and only loses its member.
    db::exec(c, "UPDATE qr_codes SET assigned_member_id = NULL WHERE assigned_member_id = ?1", {id});
    db::exec(c, "DELETE FROM members WHERE id = ?1", {id});
    if (found && found->second) features::face_prints_changed(c);
    db::log_audit(c, ctx.user_id, "delete_member", "members", id,
                  found ? std::optional<std::string>(found->first) : std::nullopt);
    tx.commit();
}

}  // namespace members
