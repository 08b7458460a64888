// Packages and offers: what the gym sells and the discounts staff may apply.
#include <algorithm>

#include "auth/ctx.hpp"
#include "members/members.hpp"
#include "state/app_state.hpp"

namespace members {

// Equal prices fall back to creation time and then to id, so the list keeps one order between
// calls. Inactive packages are included, and the caller can filter on the active field.
std::vector<Package> get_packages(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    return db::collect<Package>(
        ctx.conn(),
        "SELECT id, name, price, duration_days, notes, created_at, active, sessions, max_freeze_days "
        "FROM packages ORDER BY price ASC, created_at ASC, id ASC",
        {}, [](const db::Stmt& s) {
            // Column numbers follow the SELECT list above; notes, at 4, may be NULL and is
            // therefore read with opt_text.
            return Package{s.text(0), s.text(1), s.i64(2), s.i64(3), s.opt_text(4),
                           s.i64(5), s.i64(6), s.i64(7), s.i64(8)};
        });
}

void add_package(AppState& st, const std::string& token, const Package& p) {
    auto ctx = auth::ctx(st, token);
    ctx.require("packages", "create");
    // Checks the price against the money bound before anything is written. The result is not used
    // because the price is stored unchanged.
    db::money(p.price);
    db::Conn* c = ctx.conn();
    // The creation time is taken now and not from p.createdAt. std::max lifts negative counts to
    // 0, so -5 sessions are stored as 0 and 8 as 8.
    db::exec(c,
             "INSERT INTO packages (id, name, price, duration_days, notes, created_at, active, sessions, "
             "max_freeze_days) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
             {p.id, p.name, p.price, p.durationDays, db::opt(p.notes), db::now_ms(), p.active,
              std::max<int64_t>(0, p.sessions), std::max<int64_t>(0, p.maxFreezeDays)});
    // Reached only when the insert succeeded, since a database error leaves the function as an
    // exception.
    db::log_audit(c, ctx.user_id, "create_package", "packages", p.id, p.name);
}

// Touches only the packages table: members who already hold the package keep the price, dates and
// session total saved on their own rows.
void update_package(AppState& st, const std::string& token, const Package& p) {
    auto ctx = auth::ctx(st, token);
    ctx.require("packages", "edit");
    db::money(p.price);
    db::Conn* c = ctx.conn();
    // Values are bound by number, so the id can stand first in the list although ?1 comes last in
    // the SQL. An absent note replaces the stored one.
    db::exec(c,
             "UPDATE packages SET name = ?2, price = ?3, duration_days = ?4, notes = ?5, active = ?6, "
             "sessions = ?7, max_freeze_days = ?8 WHERE id = ?1",
             {p.id, p.name, p.price, p.durationDays, db::opt(p.notes), p.active, std::max<int64_t>(0, p.sessions),
              std::max<int64_t>(0, p.maxFreezeDays)});
    db::log_audit(c, ctx.user_id, "update_package", "packages", p.id, p.name);
}

void delete_package(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("packages", "delete");
    db::Conn* c = ctx.conn();
    // Members on the package keep their period as a custom one; both steps or neither.
    db::Tx tx(c);
    // Cleared before the delete so that no member row points at a missing package, even between
    // the two steps.
    db::exec(c, "UPDATE members SET package_id = NULL WHERE package_id = ?1", {id});
    db::exec(c, "DELETE FROM packages WHERE id = ?1", {id});
    tx.commit();
    // Written after the commit, so the audit names only deletions that took hold. Only the id was
    // received, hence no name.
    db::log_audit(c, ctx.user_id, "delete_package", "packages", id, std::nullopt);
}

std::vector<Offer> get_offers(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    return db::collect<Offer>(
        ctx.conn(), "SELECT id, name, offer_type, value, active, created_at FROM offers ORDER BY created_at DESC",
        {}, [](const db::Stmt& s) {
            // The stored number 1 reads as true and any other value as false.
            return Offer{s.text(0), s.text(1), s.text(2), s.i64(3), s.i64(4) == 1, s.i64(5)};
        });
}

void add_offer(AppState& st, const std::string& token, const Offer& o) {
    auto ctx = auth::ctx(st, token);
    ctx.require("offers", "create");
    db::money(o.value);   // a percentage or an amount: both within the bound
    db::Conn* c = ctx.conn();
    // The bool goes in as 1 or 0 to match the test in get_offers.
    db::exec(c,
             "INSERT INTO offers (id, name, offer_type, value, active, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {o.id, o.name, o.offerType, o.value, int64_t(o.active ? 1 : 0), db::now_ms()});
    db::log_audit(c, ctx.user_id, "create_offer", "offers", o.id, o.name);
}

// Members keep the discount_amount saved when they registered; a changed value matters only to
// later use of the offer.
void update_offer(AppState& st, const std::string& token, const Offer& o) {
    auto ctx = auth::ctx(st, token);
    ctx.require("offers", "edit");
    db::money(o.value);
    db::Conn* c = ctx.conn();
    db::exec(c, "UPDATE offers SET name = ?2, offer_type = ?3, value = ?4, active = ?5 WHERE id = ?1",
             {o.id, o.name, o.offerType, o.value, int64_t(o.active ? 1 : 0)});
    db::log_audit(c, ctx.user_id, "update_offer", "offers", o.id, o.name);
}

void delete_offer(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("offers", "delete");
    db::Conn* c = ctx.conn();
    // An exception before the commit undoes both statements, so members cannot lose an offer that
    // still exists.
    db::Tx tx(c);
    // Only the link is cleared; prices and discounts already stored for these members stay.
    db::exec(c, "UPDATE members SET offer_id = NULL WHERE offer_id = ?1", {id});
    db::exec(c, "DELETE FROM offers WHERE id = ?1", {id});
    tx.commit();
    db::log_audit(c, ctx.user_id, "delete_offer", "offers", id, std::nullopt);
}

}  // namespace members
