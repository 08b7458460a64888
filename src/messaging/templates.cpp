// Template commands. Built-in templates are edited and deleted like any other; an
// edited one stays built-in.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "messaging/templates.hpp"
#include "state/app_state.hpp"

namespace messaging {

// Lists, saves and deletes message templates, each after a permission check on the caller. Saving
// is insert or update in one call: whether the id already exists decides both the statement and
// the permission needed.
std::vector<Template> get_templates(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "view");
    return db::collect<Template>(
        ctx.conn(), "SELECT id, category, title, body, is_system, created_at FROM message_templates ORDER BY category, created_at",
        {}, [](const db::Stmt& s) {
            return Template{s.text(0), s.text(1), s.text(2), s.text(3), s.i64(4) == 1, s.i64(5)};
        });
}

std::string save_template(AppState& st, const std::string& token, const Template& t) {
    auto ctx = auth::ctx(st, token);
    db::Conn* c = ctx.conn();
    std::string title(db::trim(t.title));
    // The title is stored trimmed, while the body is trimmed only for this check and keeps its own
    // spacing.
    if (title.empty() || db::trim(t.body).empty())
        throw CommandError(i18n::tr("العنوان والنص مطلوبان", "Title and text are required"));
    // The lookup comes before the permission check because overwriting an existing row needs edit,
    // and create alone is not enough.
    if (db::q_i64(c, "SELECT COUNT(*) FROM message_templates WHERE id = ?1", {t.id}) > 0) {
        ctx.require("messages", "edit");
        db::exec(c, "UPDATE message_templates SET category = ?1, title = ?2, body = ?3 WHERE id = ?4",
                 {t.category, title, t.body, t.id});
        return t.id;
    }
    ctx.require_any({{"messages", "edit"}, {"messages", "create"}});
    // An unknown id sent by the caller is kept for the new row; only an empty one is replaced.
    std::string id = t.id.empty() ? db::new_id() : t.id;
    db::exec(c,
             "INSERT INTO message_templates (id, category, title, body, is_system, created_at) "
             "VALUES (?1, ?2, ?3, ?4, 0, ?5)",
             {id, t.category, title, t.body, db::now_ms()});
    return id;
}

void delete_template(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "delete");
    db::exec(ctx.conn(), "DELETE FROM message_templates WHERE id = ?1", {id});
}

}  // namespace messaging
