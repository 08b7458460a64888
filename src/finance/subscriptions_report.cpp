// The subscriptions sold in a period with their totals and package split, beside the
// member base as of today.
#include <algorithm>
#include <map>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "finance/finance.hpp"
#include "state/app_state.hpp"

namespace finance {

// Reports the subscriptions sold in one period, together with member figures that ignore the
// period. The sold rows are read newest first, and one loop over them feeds the money sums, the
// new and renewal counts and the package groups. Active, expired and debt figures come from
// separate queries on members, with today's date taken at the caller's time offset. A gender scope
// on the caller narrows both halves, so rows and member figures stay comparable.
SubscriptionsReport get_subscriptions_report(AppState& st, const std::string& token, int64_t from, int64_t to,
                                             int64_t tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("reports", "view");
    db::Conn* c = ctx.conn();
    const int64_t off = db::offset_ms(tzOffset);

    // A scoped caller also loses rows whose member is gone (the join gives no gender).
    std::string sql(members::SUBSCRIPTION_SELECT);
    // Half-open range: a sale at exactly `to` falls in the next period, so adjoining periods never
    // count it twice.
    sql += " WHERE s.created_at >= ?1 AND s.created_at < ?2";
    db::Params ps{from, to};
    if (ctx.gender_scope) {
        sql += " AND m.gender = ?3";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY s.created_at DESC";

    SubscriptionsReport r;
    r.rows = db::collect<members::SubscriptionRow>(c, sql, ps, members::map_subscription);

    const std::string today = db::local_date_str(db::now_ms(), off / 60'000);
    // Each list has to match the numbering in its SQL: gender is ?2 after the date, but ?1 where
    // no date is bound.
    db::Params dated{today}, plain;
    std::string dated_scope, plain_scope;
    if (ctx.gender_scope) {
        dated.push_back(*ctx.gender_scope);
        plain.push_back(*ctx.gender_scope);
        dated_scope = " AND gender = ?2";
        plain_scope = " AND gender = ?1";
    }
    // An end date equal to today still counts as active; a null one matches neither this query nor
    // the next.
    r.activeMembers = db::q_i64(c, "SELECT COUNT(*) FROM members WHERE subscription_end_date >= ?1" + dated_scope, dated);
    r.expiredMembers = db::q_i64(c, "SELECT COUNT(*) FROM members WHERE subscription_end_date < ?1" + dated_scope, dated);
    r.totalDebts = db::q_i64(
        c, "SELECT COALESCE(money_sum(remaining_amount), 0) FROM members WHERE remaining_amount > 0" + plain_scope, plain);
    r.debtors = db::q_i64(c, "SELECT COUNT(*) FROM members WHERE remaining_amount > 0" + plain_scope, plain);

    // Sums in 128 bits: rows stored before amounts were bounded can't fail the period.
    struct Group {
        std::optional<std::string> label;
        db::MoneySum amount;
        int64_t count = 0;
    };
    std::map<std::string, Group> groups;
    db::MoneySum gross, discounts, total, paid;
    for (const auto& row : r.rows) {
        if (row.kind == "renewal") r.countRenewal += 1;
        else r.countNew += 1;
        gross += row.basePrice;
        discounts += row.discount;
        total += row.total;
        paid += row.paid;
        auto [it, fresh] = groups.try_emplace(row.packageId.value_or("custom"));
        if (fresh) it->second.label = row.packageName;   // the newest row of the group names it
        it->second.amount += row.total;
        it->second.count += 1;
    }
    r.gross = gross.get();
    r.discounts = discounts.get();
    r.total = total.get();
    r.paid = paid.get();
    // Never negative: 500 sold against 620 paid gives 0, not -120.
    r.outstanding = db::saturate(std::max<__int128>(0, total.v - paid.v));

    for (auto& [key, g] : groups)
        r.byPackage.push_back(Bucket{key, g.label ? std::move(g.label) : i18n::tr("اشتراك مخصص", "Custom subscription"),
                                     g.amount.get(), g.count});
    // The map hands groups over in key order and the sort is stable, so packages with equal counts
    // stay in key order.
    std::stable_sort(r.byPackage.begin(), r.byPackage.end(),
                     [](const Bucket& a, const Bucket& b) { return a.count > b.count; });
    return r;
}

}  // namespace finance
