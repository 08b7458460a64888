// Face prints: 128 numbers per member, stored as the JSON text the interface sent.
// Recognition itself runs in the interface.
#include <cfloat>
#include <cmath>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/face_prints.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

namespace {

constexpr const char* PRINTS_COUNTER = "face_prints_counter";

// The enrolled prints a caller may read: those of its gender when it has a scope.
const std::string ENROLLED = " WHERE face_descriptor IS NOT NULL AND face_descriptor != ''";
db::Params scope_params(const auth::Ctx& ctx) {
    if (ctx.gender_scope) return {*ctx.gender_scope};
    return {};
}
std::string scoped(const auth::Ctx& ctx, const std::string& select_from) {
    return select_from + ENROLLED + (ctx.gender_scope ? " AND gender = ?1" : "");
}

}  // namespace

void face_prints_changed(db::Conn* c) {
    int64_t n = db::get_setting_i64(c, PRINTS_COUNTER, 0);
    // Only a difference matters to a scanner: past the end it starts again.
    db::set_setting(c, PRINTS_COUNTER, std::to_string(n < INT64_MAX && n >= 0 ? n + 1 : 1));
}

bool valid_face_print(const std::string& text) {
    Json v = Json::parse(text, nullptr, false);
    if (v.is_discarded() || !v.is_array() || v.size() != 128) return false;
    for (const auto& x : v) {
        if (!x.is_number()) return false;
        double d = x.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
    }
    return true;
}

void set_face_descriptor(AppState& st, const std::string& token, const std::string& memberId,
                         const std::optional<std::string>& descriptor) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(memberId);
    if (descriptor && !valid_face_print(*descriptor))
        throw CommandError(i18n::tr("بصمة الوش غير صالحة", "Invalid face print"));
    db::Conn* c = ctx.conn();
    // The print and its mark stand or fall together, so no scanner misses a change.
    db::Tx tx(c);
    if (db::exec(c, "UPDATE members SET face_descriptor = ?2 WHERE id = ?1", {memberId, db::opt(descriptor)}) > 0)
        face_prints_changed(c);
    db::log_audit(c, ctx.user_id, descriptor ? "face_enrolled" : "face_removed", "members", memberId, std::nullopt);
    tx.commit();
}

std::vector<FaceRow> get_face_descriptors(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"checkin", "create"}, {"members", "view"}});
    // In the table's own order, as always: the enrolled members' index (for the version's
    // count) would hand the rows out by gender.
    return db::collect<FaceRow>(ctx.conn(), scoped(ctx, "SELECT id, full_name, face_descriptor FROM members NOT INDEXED"),
                                scope_params(ctx),
                                [](db::Stmt& s) { return FaceRow{s.text(0), s.text(1), s.text(2)}; });
}

FacePrintsVersion get_face_descriptors_version(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"checkin", "create"}, {"members", "view"}});
    return {db::q_i64(ctx.conn(), scoped(ctx, "SELECT COUNT(*) FROM members"), scope_params(ctx)),
            db::get_setting_i64(ctx.conn(), PRINTS_COUNTER, 0)};
}

}  // namespace features
