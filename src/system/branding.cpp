// The brand every user sees, readable before sign-in, editable by super administrators.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

namespace sys {

bool is_brand_key(std::string_view key) {
    return std::find(BRAND_KEYS.begin(), BRAND_KEYS.end(), key) != BRAND_KEYS.end();
}

StringMap get_branding(AppState& st) {
    // No session here: the sign-in screen already shows the brand.
    auto lock = st.db.lend();
    auto rows = db::collect<std::pair<std::string, std::string>>(
        lock.conn(), "SELECT key, value FROM settings WHERE key LIKE 'brand_%' OR key = 'gym_name'", {},
        [](db::Stmt& s) { return std::make_pair(s.text(0), s.text(1)); });
    StringMap out;
    // LIKE's "_" matches any character, so the exact keys are checked here.
    for (auto& [k, v] : rows) {
        if (k == "gym_name" || is_brand_key(k)) out.emplace(std::move(k), std::move(v));
    }
    return out;
}

void save_branding(AppState& st, const std::string& token, const StringMap& values) {
    auto ctx = auth::ctx(st, token);
    if (!ctx.is_super) throw CommandError("PERMISSION_DENIED:settings");
    // Checked before anything is stored, so a refused logo leaves the brand as it was.
    if (auto it = values.find("brand_logo"); it != values.end() && it->second.size() > MAX_LOGO_BYTES)
        throw CommandError(i18n::tr("حجم اللوجو كبير جدًا", "The logo file is too large"));
    std::string details;
    // One commit: a read beside it sees the whole new brand or the old one.
    db::Tx tx(ctx.conn());
    for (const auto& [k, v] : values) {
        if (k == "brand_logo") db::set_setting(ctx.conn(), k, v);
        else if (is_brand_key(k)) db::set_setting(ctx.conn(), k, db::trim(v));
        if (!details.empty()) details += ",";
        details += k;
    }
    tx.commit();
    db::log_audit(ctx.conn(), ctx.user_id, "update_branding", "settings", std::nullopt, details);
}

}  // namespace sys
