// Gift card lookup, validation and redemption.
#include "features/gifts.hpp"

#include "db/i18n.hpp"

namespace features {

Gift map_gift(const db::Stmt& st) {
    Gift g;
    g.code = st.text(0);
    g.packageId = st.opt_text(1);
    g.packageName = st.opt_text(2);
    g.amount = st.i64(3);
    g.buyerName = st.text(4);
    g.buyerPhone = st.opt_text(5);
    g.recipientName = st.text(6);
    g.recipientPhone = st.opt_text(7);
    g.message = st.opt_text(8);
    g.status = st.text(9);
    g.createdAt = st.i64(10);
    g.expiresAt = st.opt_text(11);
    g.redeemedMemberId = st.opt_text(12);
    g.redeemedAt = st.opt_i64(13);
    return g;
}

std::optional<Gift> get_gift(db::Conn* c, std::string_view code) {
    static const std::string sql = std::string(GIFT_SELECT) + " WHERE upper(g.code) = upper(?1)";
    return db::query_opt<Gift>(c, sql, {std::string(db::trim(code))}, map_gift);
}

void validate_gift(const Gift& g) {
    if (g.status != "active")
        throw CommandError(i18n::tr("كارت الهدية ده اتستخدم قبل كده", "This gift card was already used"));
    if (g.expiresAt && *g.expiresAt < db::today_str())
        throw CommandError(i18n::tr("كارت الهدية ده انتهت صلاحيته", "This gift card has expired"));
}

Gift redeem_gift(db::Conn* c, std::string_view code, const std::string& member_id) {
    auto g = get_gift(c, code);
    if (!g) throw CommandError(i18n::tr("كود الهدية مش موجود", "Gift code not found"));
    validate_gift(*g);
    db::exec(c,
             "UPDATE gift_cards SET status = 'redeemed', redeemed_member_id = ?2, redeemed_at = ?3 "
             "WHERE code = ?1",
             {g->code, member_id, db::now_ms()});
    return *g;
}

}  // namespace features
