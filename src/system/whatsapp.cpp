// The gym's WhatsApp Cloud API account data; the access token is kept protected.
#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

namespace sys {

WaConfig get_wa_config(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    ctx.require("messages", "create");
    auto* c = ctx.conn();
    WaConfig out;
    out.phoneNumberId = db::get_setting(c, "wa_phone_id").value_or("");
    out.token = reveal_secret(db::get_setting(c, "wa_token").value_or(""));
    out.templateName = db::get_setting(c, "wa_template_name").value_or("");
    out.templateLang = db::get_setting(c, "wa_template_lang").value_or("");
    return out;
}

void save_wa_config(AppState& st, const std::string& token, const WaConfig& config) {
    auto ctx = auth::ctx(st, token);
    ctx.require("settings", "edit");
    auto* c = ctx.conn();
    // Protected before anything is written, so a key that cannot be had leaves the
    // stored account data as it was.
    std::string sealed = protect_secret(std::string(db::trim(config.token)), db::get_setting(c, "wa_token"));
    std::string lang(db::trim(config.templateLang));
    // One commit: a read beside it sees one account's settings, never two halves.
    db::Tx tx(c);
    db::set_setting(c, "wa_phone_id", db::trim(config.phoneNumberId));
    db::set_setting(c, "wa_token", sealed);
    db::set_setting(c, "wa_template_name", db::trim(config.templateName));
    db::set_setting(c, "wa_template_lang", lang.empty() ? "ar" : lang);
    tx.commit();
    db::log_audit(c, ctx.user_id, "update_wa_config", "settings", std::nullopt, std::nullopt);
}

}  // namespace sys
