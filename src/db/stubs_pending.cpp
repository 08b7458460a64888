// Temporary weak placeholders for functions whose modules are still being written;
// a real definition always replaces them (the core links as an object library).
#include <filesystem>
#include <string>

#include "auth/catalogue.hpp"
#include "auth/ctx.hpp"
#include "db/schema.hpp"
#include "messaging/templates.hpp"
#include "system/backup.hpp"

// Turns a call to one of these schema, template, backup or permission functions into a
// CommandError that names it; inside a command, run_once catches that and replies with its text as
// an ordinary failure. The one exception is set_bcrypt_cost_for_tests, which does nothing. The
// macro's argument must be a string literal, since it is joined to the prefix at compile time.
#define PENDING(name) throw CommandError("not built yet: " name)

namespace db {
[[gnu::weak]] void ensure_schema(Conn*) { PENDING("ensure_schema"); }
[[gnu::weak]] void seed_default_settings(Conn*) { PENDING("seed_default_settings"); }
[[gnu::weak]] void seed_rbac(Conn*) { PENDING("seed_rbac"); }
[[gnu::weak]] void finance_backfill(Conn*) { PENDING("finance_backfill"); }
// The throw leaves on every path, so no count is returned that a caller could take for a real
// result.
[[gnu::weak]] int switch_default_language(Conn*, bool) { PENDING("switch_default_language"); }
}  // namespace db
namespace messaging {
[[gnu::weak]] void seed_templates(db::Conn*) { PENDING("seed_templates"); }
[[gnu::weak]] int switch_template_language(db::Conn*, bool) { PENDING("switch_template_language"); }
}  // namespace messaging
namespace sys {
[[gnu::weak]] std::string make_backup(db::Conn*, const std::filesystem::path&, std::string_view) {
    PENDING("make_backup");
}
}  // namespace sys
namespace auth {
// Returning a reference would need a list that outlives the call; throwing avoids presenting an
// empty one as the catalogue.
[[gnu::weak]] const std::vector<PermissionDef>& catalogue() { PENDING("catalogue"); }
[[gnu::weak]] const std::vector<BuiltinRole>& builtin_roles() { PENDING("builtin_roles"); }
[[gnu::weak]] Ctx ctx(AppState&, const std::string&) { PENDING("ctx"); }
// Throws instead of answering, so a permission check here neither grants nor denies: the handler
// stops at it.
[[gnu::weak]] bool Ctx::can(std::string_view, std::string_view) const { PENDING("can"); }
[[gnu::weak]] void Ctx::require(std::string_view, std::string_view) const { PENDING("require"); }
[[gnu::weak]] void Ctx::require_any(std::initializer_list<std::pair<std::string_view, std::string_view>>) const {
    PENDING("require_any");
}
[[gnu::weak]] void Ctx::guard_member(const std::string&) const { PENDING("guard_member"); }
[[gnu::weak]] std::string Ctx::gsql(std::string_view) const { PENDING("gsql"); }
[[gnu::weak]] std::string Ctx::scoped(std::string_view) const { PENDING("scoped"); }
[[gnu::weak]] std::set<std::string> user_permissions(db::Conn*, const std::string&) { PENDING("user_permissions"); }
[[gnu::weak]] std::vector<std::pair<std::string, std::string>> role_names(db::Conn*, const std::string&) {
    PENDING("role_names");
}
[[gnu::weak]] std::string clean_scope(const std::optional<std::string>&) { PENDING("clean_scope"); }
[[gnu::weak]] std::string scope_members_sql(std::string_view, std::string_view) { PENDING("scope_members_sql"); }
// Returns quietly, so a caller goes on, and the number passed has no effect.
[[gnu::weak]] void set_bcrypt_cost_for_tests(int) {}
}  // namespace auth
