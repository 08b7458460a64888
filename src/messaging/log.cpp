// Message-log row reader.
#include "messaging/log.hpp"

#include "auth/ctx.hpp"
#include "state/app_state.hpp"

namespace messaging {

// Writes and reads the log of sent messages. log_messages stores entries with the caller's user
// id, and the two readers need the view permission instead of create. map_log depends on the
// column order of LOG_SELECT, so both have to change together.
MessageLog map_log(const db::Stmt& st) {
    MessageLog r;
    r.id = st.i64(0);
    r.memberId = st.opt_text(1);
    r.memberName = st.opt_text(2);
    r.phone = st.opt_text(3);
    r.templateTitle = st.opt_text(4);
    r.body = st.text(5);
    r.userName = st.opt_text(6);
    r.createdAt = st.i64(7);
    return r;
}

void log_messages(AppState& st, const std::string& token, const std::vector<LogEntry>& entries) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "create");
    db::Conn* c = ctx.conn();
    // Read once, so all entries of one call share the same created_at.
    int64_t now = db::now_ms();
    db::Stmt ins(c,
                 "INSERT INTO message_logs (member_id, member_name, phone, template_title, body, user_id, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const auto& e : entries) {
        // The statement is prepared once for all entries and has to be reset before new values can
        // be bound.
        ins.reset();
        ins.bind_all({db::opt(e.memberId), db::opt(e.memberName), db::opt(e.phone), db::opt(e.templateTitle), e.body,
                      ctx.user_id, now});
        ins.exec();
    }
}

std::vector<MessageLog> get_message_logs(AppState& st, const std::string& token, const std::optional<int64_t>& limit) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "view");
    return db::collect<MessageLog>(ctx.conn(), std::string(LOG_SELECT) + " ORDER BY l.created_at DESC LIMIT ?1",
                                   {limit.value_or(300)}, map_log);
}

std::vector<std::string> get_messaged_today(AppState& st, const std::string& token, int64_t tzOffset) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "view");
    int64_t off = db::offset_ms(tzOffset);
    int64_t local = db::checked_add(db::now_ms(), off);
    // C++ division rounds toward zero, so a negative remainder needs one day less: local = -1
    // gives 0 - 1 = -1, not 0.
    int64_t day = local / db::DAY_MS - (local % db::DAY_MS < 0 ? 1 : 0);   // floor division
    // Back from local time to UTC. With tzOffset 120, local midnight becomes 22:00 UTC of the
    // previous day.
    int64_t start = db::checked_add(db::checked_mul(day, db::DAY_MS), -off);
    return db::collect<std::string>(
        ctx.conn(),
        // The inner select keeps the search on the created_at index: left flat, the planner
        // walks the whole (member_id, created_at) index to get the ids already distinct.
        "SELECT DISTINCT member_id FROM (SELECT member_id FROM message_logs WHERE created_at >= ?1 LIMIT -1) "
        "WHERE member_id IS NOT NULL",
        {start}, [](const db::Stmt& s) { return s.text(0); });
}

}  // namespace messaging
