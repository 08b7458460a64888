// Member record readers and the small rules shared by the member commands.
#include "members/member.hpp"

#include "db/i18n.hpp"
#include "members/photo.hpp"

namespace members {

// Turns rows into member and subscription records and holds the rules for dates, amounts and
// payment status. Both row readers go by column position, so map_member depends on the order of
// MEMBER_COLS and map_subscription on that of SUBSCRIPTION_SELECT. The problem functions return a
// text instead of throwing; check_period_input gathers them and refuse_any throws the first one
// found.
Member map_member(const db::Stmt& st) {
    Member m;
    m.id = st.text(0);
    m.fullName = st.text(1);
    m.gender = st.text(2);
    m.phoneNumber = st.text(3);
    m.subscriptionPrice = st.i64(4);
    m.subscriptionStartDate = st.text(5);
    m.subscriptionEndDate = st.text(6);
    m.packageId = st.opt_text(7);
    m.offerId = st.opt_text(8);
    m.qrCode = st.opt_text(9);
    m.qrCardFee = st.i64(10);
    m.vipStatus = st.i64(11);
    m.totalLoyaltyPoints = st.i64(12);
    m.paidAmount = st.i64(13);
    m.remainingAmount = st.i64(14);
    m.paymentStatus = st.text(15);
    // Column 16 is only a 0 or 1 flag, and the address is made from the id, so m.id must be read
    // before this.
    m.photo = photo_address(m.id, st.i64(16) != 0);
    m.birthDate = st.opt_text(17);
    m.goal = st.opt_text(18);
    m.notes = st.opt_text(19);
    m.discountAmount = st.i64(20);
    m.createdAt = st.i64(21);
    m.sessionsTotal = st.i64(22);
    m.sessionsUsed = st.i64(23);
    m.blocked = st.i64(24);
    m.blockReason = st.opt_text(25);
    return m;
}

std::optional<Member> load_member(db::Conn* c, const std::string& id) {
    // Built once, on the first call, and shared by later ones.
    static const std::string sql = "SELECT " + std::string(MEMBER_COLS) + " FROM members m WHERE m.id = ?1";
    return db::query_opt<Member>(c, sql, {id}, map_member);
}

std::string payment_status(int64_t paid, int64_t remaining) {
    // Tested before the paid amount, so a free period (0 paid, 0 remaining) and an overpaid one
    // (remaining -50) both count as paid.
    if (remaining <= 0) return "paid";
    if (paid > 0) return "partial";
    return "unpaid";
}

std::optional<std::string> period_problem(std::string_view start, std::string_view end) {
    // Both dates are read with the same zero offset, so the comparison is between calendar days.
    auto from = db::parse_date_ms(start, 0), to = db::parse_date_ms(end, 0);
    if (!from || !to) return i18n::tr("اكتب تاريخ بداية ونهاية صحيحين", "Enter a valid start date and end date");
    // Equal dates pass: a period may start and end on the same day.
    if (*to < *from) return i18n::tr("تاريخ النهاية قبل تاريخ البداية", "The end date is before the start date");
    return std::nullopt;
}

std::optional<std::string> price_paid_problem(int64_t price, int64_t paid) {
    if (price < 0 || paid < 0)
        return i18n::tr("السعر والمدفوع مينفعش يكونوا بالسالب", "Price and paid amount can't be negative");
    // The bound itself is still accepted.
    if (price > db::MONEY_MAX || paid > db::MONEY_MAX) return db::msg_money_limit();
    return std::nullopt;
}

std::optional<std::string> discount_problem(int64_t discount) {
    if (discount < 0) return db::msg_negative_discount();
    if (discount > db::MONEY_MAX) return db::msg_money_limit();
    return std::nullopt;
}

// The arguments are all worked out before the call, so the order of the list only decides which
// text is shown.
void refuse_any(std::initializer_list<std::optional<std::string>> problems) {
    for (const auto& p : problems)
        if (p) throw CommandError(*p);
}

void check_period_input(const Member& m) {
    // With bad dates and a negative price together, the user sees the message about the dates.
    refuse_any({period_problem(m.subscriptionStartDate, m.subscriptionEndDate),
                price_paid_problem(m.subscriptionPrice, m.paidAmount), discount_problem(m.discountAmount)});
    // These calls are made for their check alone and their results are dropped. The remaining
    // amount has to pass before it is added to the paid amount below.
    db::money(m.remainingAmount);
    db::money(m.qrCardFee);
    db::money(m.paidAmount + m.remainingAmount);   // both within the bound: no overflow
}

int64_t package_sessions(db::Conn* c, const std::optional<std::string>& package_id) {
    if (!package_id) return 0;
    return db::q_i64(c, "SELECT sessions FROM packages WHERE id = ?1", {*package_id});
}

// The parameter is pasted into the SQL as it stands, so it must be a placeholder and the id itself
// is bound by the caller. The parentheses let the result follow "id =" directly.
std::string latest_subscription_id(std::string_view member_param) {
    return "(SELECT id FROM subscriptions WHERE member_id = " + std::string(member_param) +
           " ORDER BY created_at DESC, rowid DESC LIMIT 1)";
}

SubscriptionRow map_subscription(const db::Stmt& st) {
    // Turns a failed read into null, so an odd value in a joined column doesn't cost the whole
    // history row.
    auto lenient_text = [&](int col) -> std::optional<std::string> {
        try {
            return st.opt_text(col);
        } catch (const CommandError&) {
            return std::nullopt;
        }
    };
    SubscriptionRow r;
    r.id = st.text(0);
    r.memberId = st.text(1);
    // The left joins give NULL here when the member is gone, so the name must be optional for the
    // row to be read.
    r.memberName = st.opt_text(2);
    r.packageId = st.opt_text(3);
    r.packageName = st.opt_text(4);
    r.offerId = st.opt_text(5);
    r.startDate = st.text(6);
    r.endDate = st.text(7);
    r.basePrice = st.i64(8);
    r.discount = st.i64(9);
    r.total = st.i64(10);
    r.paid = st.i64(11);
    r.kind = st.text(12);
    r.userName = st.opt_text(13);
    r.createdAt = st.i64(14);
    r.memberPhone = lenient_text(15);
    r.memberGender = lenient_text(16);
    // The same leniency as lenient_text, written out because this column is a number.
    try {
        r.packageDays = st.opt_i64(17);
    } catch (const CommandError&) {
        r.packageDays = std::nullopt;
    }
    return r;
}

}  // namespace members
