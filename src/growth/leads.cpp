// Lead follow-up, and closing a lead at registration.
#include "growth/leads.hpp"

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace growth {

// Turns rows of the leads table into Lead records and carries a lead from first entry through
// contacts to won or deleted. The commands open a context from the token and check a permission
// before they write, while mark_lead_won works on a connection its caller already holds. The
// mapper reads by position, so its indexes 0 to 14 must follow LEAD_COLUMNS exactly; a column
// added in the middle shifts the ones after it. Writes refresh updated_at, which decides the order
// of the list.
Lead map_lead(const db::Stmt& s) {
    Lead l;
    l.id = s.text(0);
    l.name = s.text(1);
    l.phone = s.text(2);
    l.source = s.opt_text(3);
    l.interest = s.opt_text(4);
    l.status = s.text(5);
    l.note = s.opt_text(6);
    l.nextFollowUp = s.opt_text(7);
    l.lostReason = s.opt_text(8);
    l.memberId = s.opt_text(9);
    l.lastContact = s.opt_i64(10);
    l.contacts = s.i64(11);
    l.createdAt = s.i64(12);
    l.updatedAt = s.i64(13);
    l.userName = s.opt_text(14);
    return l;
}

// The left join keeps leads whose creating user no longer exists, with userName empty. The cap
// cuts off the leads that have gone longest without an update.
std::vector<Lead> get_leads(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    ctx.require("leads", "view");
    return db::collect<Lead>(ctx.conn(),
                             "SELECT " + std::string(LEAD_COLUMNS) +
                                 " FROM leads l LEFT JOIN users u ON u.id = l.user_id ORDER BY l.updated_at DESC "
                                 "LIMIT 3000",
                             {}, map_lead);
}

// Inserts or updates depending on whether the id is already stored, and returns the id in both
// cases so the caller learns a generated one. Name and phone are stored trimmed.
std::string save_lead(AppState& st, const std::string& token, const Lead& l) {
    auto ctx = auth::ctx(st, token);
    db::Conn* c = ctx.conn();
    // Validation comes before the permission, which depends on whether the lead exists.
    std::string name(db::trim(l.name)), phone(db::trim(l.phone));
    if (name.empty() || phone.empty())
        throw CommandError(i18n::tr("الاسم ورقم الموبايل مطلوبين", "Name and mobile number are required"));
    const std::string& s = l.status;
    if (s != "new" && s != "contacted" && s != "trial" && s != "won" && s != "lost")
        throw CommandError(i18n::tr("حالة غير معروفة", "Unknown status"));
    int64_t now = db::now_ms();
    // An update leaves contacts, last_contact, user_id and created_at alone, so values sent for
    // them in the record are ignored. The fields listed here are all overwritten, so a caller has
    // to send the whole lead and not just its changes.
    if (!l.id.empty() && db::q_i64(c, "SELECT COUNT(*) FROM leads WHERE id = ?1", {l.id}) > 0) {
        ctx.require("leads", "edit");
        db::exec(c,
                 "UPDATE leads SET name = ?2, phone = ?3, source = ?4, interest = ?5, status = ?6, note = ?7, "
                 "next_follow_up = ?8, lost_reason = ?9, member_id = ?10, updated_at = ?11 WHERE id = ?1",
                 {l.id, name, phone, db::opt(l.source), db::opt(l.interest), s, db::opt(l.note),
                  db::opt(l.nextFollowUp), db::opt(l.lostReason), db::opt(l.memberId), now});
        db::log_audit(c, ctx.user_id, "update_lead", "leads", l.id, s);
        return l.id;
    }
    ctx.require("leads", "create");
    // An id that matched no row is kept as the new lead's id; one is generated only when it came
    // empty.
    std::string id = l.id.empty() ? db::new_id() : l.id;
    db::exec(c,
             "INSERT INTO leads (id, name, phone, source, interest, status, note, next_follow_up, lost_reason, "
             "member_id, last_contact, contacts, user_id, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, NULL, 0, ?11, ?12, ?12)",
             {id, name, phone, db::opt(l.source), db::opt(l.interest), s, db::opt(l.note), db::opt(l.nextFollowUp),
              db::opt(l.lostReason), db::opt(l.memberId), ctx.user_id, now});
    db::log_audit(c, ctx.user_id, "create_lead", "leads", id, name);
    return id;
}

// Records one contact with a lead. Either edit or create permission is enough, so a user who may
// only add leads can still log follow-ups.
void touch_lead(AppState& st, const std::string& token, const std::string& id,
                const std::optional<std::string>& nextFollowUp) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"leads", "edit"}, {"leads", "create"}});
    // The count is raised inside the statement, so no earlier read is needed. A lead with status
    // new and 0 contacts becomes contacted with 1, while a trial lead stays trial. A null date
    // keeps the planned follow-up, so this call cannot clear it by passing null.
    db::exec(ctx.conn(),
             "UPDATE leads SET contacts = contacts + 1, last_contact = ?2, updated_at = ?2, "
             "status = CASE WHEN status = 'new' THEN 'contacted' ELSE status END, "
             "next_follow_up = CASE WHEN ?3 IS NULL THEN next_follow_up ELSE ?3 END WHERE id = ?1",
             {id, db::now_ms(), db::opt(nextFollowUp)});
}

// The row is removed outright, and the audit entry keeps only the lead's id, without name or
// status.
void delete_lead(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("leads", "delete");
    db::Conn* c = ctx.conn();
    db::exec(c, "DELETE FROM leads WHERE id = ?1", {id});
    db::log_audit(c, ctx.user_id, "delete_lead", "leads", id, std::nullopt);
}

// Checks no permission and writes no audit entry; both are left to the caller, whose open
// transaction on this connection also covers the update.
void mark_lead_won(db::Conn* c, const std::string& lead_id, const std::string& member_id) {
    db::exec(c,
             "UPDATE leads SET status = 'won', member_id = ?2, updated_at = ?3, next_follow_up = NULL "
             "WHERE id = ?1",
             {lead_id, member_id, db::now_ms()});
}

}  // namespace growth
