// Gift cards: sale, lookup, validation and redemption.
#include "features/gifts.hpp"

#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

// Reads columns by position, so its indexes must change together with GIFT_SELECT. Both get_gift
// and get_gifts go through it.
Gift map_gift(const db::Stmt& st) {
    Gift g;
    g.code = st.text(0);
    g.packageId = st.opt_text(1);
    // Joined from packages, so it is empty when the card has no package or the package row is
    // gone.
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
    // Built on the first call and reused afterwards; C++ makes the initialization of a local
    // static thread-safe.
    static const std::string sql = [] {
        std::string q(GIFT_SELECT);
        q.append(" WHERE upper(g.code) = upper(?1)");
        return q;
    }();
    return db::query_opt<Gift>(c, sql, {std::string(db::trim(code))}, map_gift);
}

void validate_gift(const Gift& g) {
    if (g.status != "active")
        throw CommandError(i18n::tr("كارت الهدية ده اتستخدم قبل كده", "This gift card was already used"));
    // Strictly before today, so a card still works on its expiry day. A card without an expiry
    // date does not expire.
    if (g.expiresAt && *g.expiresAt < db::today_str())
        throw CommandError(i18n::tr("كارت الهدية ده انتهت صلاحيته", "This gift card has expired"));
}

// Opens no transaction of its own, so the caller decides what the redemption commits or rolls back
// with.
Gift redeem_gift(db::Conn* c, std::string_view code, const std::string& member_id) {
    auto g = get_gift(c, code);
    if (!g) throw CommandError(i18n::tr("كود الهدية مش موجود", "Gift code not found"));
    validate_gift(*g);
    // Matches on the code as stored, not as typed: this comparison is case-sensitive, while
    // get_gift ignores case and surrounding spaces.
    db::exec(c,
             "UPDATE gift_cards SET status = 'redeemed', redeemed_member_id = ?2, redeemed_at = ?3 "
             "WHERE code = ?1",
             {g->code, member_id, db::now_ms()});
    return *g;
}

std::string gift_code() {
    // 32 characters, without I, O, 0 and 1, which are easy to misread.
    static constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char u[16];
    db::random_bytes(u, sizeof u);
    u[6] = (u[6] & 0x0F) | 0x40;  // version 4: so the 7th character is among the first 16
    u[8] = (u[8] & 0x3F) | 0x80;
    std::string chars;
    // Keeping the low five bits gives an index from 0 to 31, which fits the alphabet exactly. A
    // byte of 37 becomes 5 and picks F.
    for (int i = 0; i < 8; ++i) chars.push_back(ALPHABET[u[i] & 31]);
    return "GIFT-" + chars.substr(0, 4) + "-" + chars.substr(4);
}

Gift create_gift(AppState& st, const std::string& token, const Gift& gift, const std::optional<std::string>& method) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("packages", "view");
    ctx.require_any({{"members", "create"}, {"cashbox", "create"}});
    const std::string buyer(db::trim(gift.buyerName)), recipient(db::trim(gift.recipientName));
    if (buyer.empty() || recipient.empty())
        throw CommandError(i18n::tr("اكتب اسم المشتري واسم اللي هياخد الهدية",
                                    "Enter the buyer's name and the recipient's name"));
    const std::string code = gift_code();
    const int64_t created = db::now_ms();
    // Valid for 180 days after the sale's local date, as a date without a time, because
    // validate_gift compares it with today's date as text.
    const std::string expires = db::add_days_str(db::local_date_str(created, db::SERVICE_TZ_OFFSET_MIN), 180);
    // A negative amount is stored as 0.
    const int64_t amount = std::max<int64_t>(db::money(gift.amount), 0);
    db::Conn* c = ctx.conn();

    // The card and its payment commit together, so a failure in either leaves no card without its
    // payment and no payment without its card.
    db::Tx tx(c);
    db::exec(c,
             "INSERT INTO gift_cards (code, package_id, amount, buyer_name, buyer_phone, recipient_name, "
             "recipient_phone, message, status, created_at, expires_at, user_id) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'active', ?9, ?10, ?11)",
             {code, db::opt(gift.packageId), amount, buyer, db::opt(gift.buyerPhone), recipient,
              db::opt(gift.recipientPhone), db::opt(gift.message), created, expires, ctx.user_id});
    // The payment names the buyer but no member, since a buyer need not be one. It carries the
    // card's code and the same timestamp as the card, and a missing method counts as cash.
    db::record_payment(c, std::nullopt, buyer, "gift", amount, method.value_or("cash"),
                       i18n::tr("اشتراك هدية لـ " + recipient, "Gift subscription for " + recipient), code,
                       ctx.user_id, created);
    tx.commit();
    db::log_audit(c, ctx.user_id, "create_gift", "gifts", code, recipient);
    // Read back so that the result has the package name from the join and the trimmed values that
    // were stored.
    auto stored = get_gift(c, code);
    if (!stored) throw CommandError(i18n::tr("تعذر الحفظ", "Couldn't save"));
    return *stored;
}

std::vector<Gift> get_gifts(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("packages", "view");
    static const std::string sql = [] {
        std::string q(GIFT_SELECT);
        q.append(" ORDER BY g.created_at DESC LIMIT 500");
        return q;
    }();
    return db::collect<Gift>(ctx.conn(), sql, {}, map_gift);
}

Gift check_gift(AppState& st, const std::string& token, const std::string& code) {
    auth::Ctx ctx = auth::ctx(st, token);
    auto g = get_gift(ctx.conn(), code);
    if (!g) throw CommandError(i18n::tr("الكود ده مش موجود", "This code doesn't exist"));
    // The same checks that redeem_gift makes, so a card accepted here can still be refused later
    // if it is used or expires in between.
    validate_gift(*g);
    return *g;
}

}  // namespace features
