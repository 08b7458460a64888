// Family groups: members who subscribe together under one discount percent. A member
// belongs to at most one group (members.family_id).
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

std::vector<Family> get_families(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "view");
    db::Conn* c = ctx.conn();
    // Each family starts with an empty member list here, newest group first; the loop below fills
    // the lists in place.
    auto out = db::collect<Family>(c, "SELECT id, name, discount_pct FROM family_groups ORDER BY created_at DESC", {},
                                   [](db::Stmt& s) { return Family{s.text(0), s.text(1), s.i64(2), {}}; });
    // Prepared once and run again for each family. A NULL remaining amount reads as 0.
    db::Stmt q(c,
               "SELECT id, full_name, phone_number, subscription_end_date, COALESCE(remaining_amount, 0) "
               "FROM members WHERE family_id = ?1 ORDER BY full_name");
    for (auto& f : out) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must come before bind_all.
        q.reset();
        q.bind_all({f.id});
        while (q.step()) f.members.push_back(FamilyMember{q.text(0), q.text(1), q.text(2), q.text(3), q.i64(4)});
    }
    return out;
}

std::string save_family(AppState& st, const std::string& token, const std::optional<std::string>& id,
                        const std::string& name, int64_t discountPct, const std::vector<std::string>& memberIds) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    const std::string trimmed(db::trim(name));
    if (trimmed.empty()) throw CommandError(i18n::tr("اكتب اسم العيلة", "Enter the family name"));
    // Runs before the transaction opens, so a refusal on one listed member leaves the group and
    // its members untouched.
    for (const auto& m : memberIds) ctx.guard_member(m);
    // Out-of-range percents are pulled to the nearest bound instead of refused: 120 is saved as 90
    // and -5 as 0.
    const int64_t discount = std::clamp<int64_t>(discountPct, 0, 90);
    db::Conn* c = ctx.conn();

    db::Tx tx(c);
    std::string gid;
    // An absent id and an empty one both mean a new group.
    if (id && !id->empty()) {
        gid = *id;
        db::exec(c, "UPDATE family_groups SET name = ?2, discount_pct = ?3 WHERE id = ?1", {gid, trimmed, discount});
    } else {
        gid = db::new_id();
        db::exec(c, "INSERT INTO family_groups (id, name, discount_pct, created_at) VALUES (?1, ?2, ?3, ?4)",
                 {gid, trimmed, discount, db::now_ms()});
    }
    // The list passed in is the whole new membership: everyone is detached first, then the listed
    // members join. Saving members B and C over a group of A and B leaves A without a family. A
    // listed member who was in another group leaves it, because family_id holds one value.
    db::exec(c, "UPDATE members SET family_id = NULL WHERE family_id = ?1", {gid});
    db::Stmt join(c, "UPDATE members SET family_id = ?1 WHERE id = ?2");
    for (const auto& m : memberIds) {
        join.reset();
        join.bind_all({gid, m});
        join.exec();
    }
    tx.commit();
    db::log_audit(c, ctx.user_id, "save_family", "members", gid, trimmed);
    return gid;
}

void delete_family(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    db::Conn* c = ctx.conn();
    // Like saving: a scoped user may not break up a family holding another gender's member.
    for (const auto& m : db::collect<std::string>(c, "SELECT id FROM members WHERE family_id = ?1", {id},
                                                  [](db::Stmt& s) { return s.text(0); }))
        ctx.guard_member(m);
    db::Tx tx(c);
    // Members are detached in the same transaction that deletes the group, so no committed state
    // has them pointing at the deleted row.
    db::exec(c, "UPDATE members SET family_id = NULL WHERE family_id = ?1", {id});
    db::exec(c, "DELETE FROM family_groups WHERE id = ?1", {id});
    tx.commit();
}

std::pair<int64_t, std::optional<std::string>> get_member_family_discount(AppState& st, const std::string& token,
                                                                          const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.guard_member(memberId);
    using P = std::pair<int64_t, std::optional<std::string>>;
    // The inner join gives no row for a member without a group, and the fallback below then
    // returns 0 percent and no name.
    auto r = db::query_opt<P>(ctx.conn(),
                              "SELECT f.discount_pct, f.name FROM members m JOIN family_groups f ON f.id = m.family_id "
                              "WHERE m.id = ?1",
                              {memberId}, [](db::Stmt& s) { return P{s.i64(0), s.text(1)}; });
    return r.value_or(P{0, std::nullopt});
}

}  // namespace features
