// Face prints: 128 numbers per member, stored as the JSON text the interface sent.
// Recognition itself runs in the interface.
#include <cfloat>
#include <cmath>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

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
    db::exec(ctx.conn(), "UPDATE members SET face_descriptor = ?2 WHERE id = ?1", {memberId, db::opt(descriptor)});
    db::log_audit(ctx.conn(), ctx.user_id, descriptor ? "face_enrolled" : "face_removed", "members", memberId,
                  std::nullopt);
}

std::vector<FaceRow> get_face_descriptors(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"checkin", "create"}, {"members", "view"}});
    static const std::string base =
        "SELECT id, full_name, face_descriptor FROM members "
        "WHERE face_descriptor IS NOT NULL AND face_descriptor != ''";
    auto row = [](db::Stmt& s) { return FaceRow{s.text(0), s.text(1), s.text(2)}; };
    if (ctx.gender_scope) return db::collect<FaceRow>(ctx.conn(), base + " AND gender = ?1", {*ctx.gender_scope}, row);
    return db::collect<FaceRow>(ctx.conn(), base, {}, row);
}

}  // namespace features
