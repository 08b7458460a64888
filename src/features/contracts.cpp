// Signed contracts: every signature adds a row; the latest one is the member's contract.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

namespace {
// Stores signed contracts and returns a member's newest one. Signing only inserts, so earlier
// contracts remain in the table and reading picks the latest by time. The limit applies to the
// whole data URL text, not to the decoded image: in base64, 600,000 characters carry about 450,000
// bytes.
constexpr size_t MAX_SIGNATURE_BYTES = 600'000;
}

void sign_contract(AppState& st, const std::string& token, const std::string& memberId,
                   const std::string& signature, const std::string& terms) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"members", "create"}, {"members", "edit"}});
    ctx.guard_member(memberId);
    // Only an image data URL (scheme in lower case, as browsers write it) of bounded size.
    if (signature.rfind("data:image/", 0) != 0 || signature.size() > MAX_SIGNATURE_BYTES)
        throw CommandError(i18n::tr("التوقيع غير صالح", "Invalid signature"));
    // The terms are stored with each signature, so later wording does not change what this member
    // signed.
    db::exec(ctx.conn(),
             "INSERT INTO member_contracts (id, member_id, signature, terms, signed_at, user_id) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {db::new_id(), memberId, signature, terms, db::now_ms(), ctx.user_id});
    db::log_audit(ctx.conn(), ctx.user_id, "sign_contract", "members", memberId, std::nullopt);
}

std::optional<Contract> get_member_contract(AppState& st, const std::string& token, const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "view");
    ctx.guard_member(memberId);
    // The left join keeps a contract readable when its user row is gone; only the name is then
    // empty.
    return db::query_opt<Contract>(
        ctx.conn(),
        "SELECT k.id, k.member_id, k.signature, k.terms, k.signed_at, u.full_name FROM member_contracts k "
        "LEFT JOIN users u ON u.id = k.user_id WHERE k.member_id = ?1 ORDER BY k.signed_at DESC LIMIT 1",
        {memberId}, [](db::Stmt& s) {
            return Contract{s.text(0), s.text(1), s.text(2), s.text(3), s.i64(4), s.opt_text(5)};
        });
}

}  // namespace features
