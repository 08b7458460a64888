// Settings the interface may read and edit, and the member card fee.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

namespace sys {

bool is_settings_key(std::string_view key) {
    return std::find(SETTINGS_KEYS.begin(), SETTINGS_KEYS.end(), key) != SETTINGS_KEYS.end();
}

StringMap get_settings(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    auto rows = db::collect<std::pair<std::string, std::string>>(
        ctx.conn(), "SELECT key, value FROM settings", {},
        [](db::Stmt& s) { return std::make_pair(s.text(0), s.text(1)); });
    StringMap out;
    for (auto& [k, v] : rows) {
        // default_password rides along so the forced password change can refuse it
        // without another call; save_settings never writes it.
        if (is_settings_key(k) || k == "default_password") out.emplace(std::move(k), std::move(v));
    }
    return out;
}

void save_settings(AppState& st, const std::string& token, const StringMap& values) {
    auto ctx = auth::ctx(st, token);
    ctx.require("settings", "edit");
    std::string details;
    {
        // One commit: a read beside it sees all of the new values or none.
        db::Tx tx(ctx.conn());
        for (const auto& [k, v] : values) {
            if (is_settings_key(k)) db::set_setting(ctx.conn(), k, db::trim(v));
        }
        tx.commit();
    }
    for (const auto& [k, v] : values) {
        if (!details.empty()) details += ",";
        details += k;
    }
    db::log_audit(ctx.conn(), ctx.user_id, "update_settings", "settings", std::nullopt, details);
}

int64_t get_qr_card_fee(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    return db::get_setting_i64(ctx.conn(), "qr_card_fee", 0);
}

void set_qr_card_fee(AppState& st, const std::string& token, int64_t fee) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"settings", "edit"}, {"qr", "create"}});
    db::set_setting(ctx.conn(), "qr_card_fee", std::to_string(std::max<int64_t>(db::money(fee), 0)));
}

}  // namespace sys
