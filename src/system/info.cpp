// Manual backups and what the settings screen shows about the installation.
#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "state/app_state.hpp"
#include "system/backup.hpp"
#include "system/system.hpp"

namespace sys {

std::filesystem::path backup_dir(const std::filesystem::path& db_path) {
    auto parent = db_path.parent_path();
    return parent.empty() ? std::filesystem::path("backups") : parent / "backups";
}

std::string backup_now(AppState& st, const std::string& token) {
    std::string user_id;
    {
        auto ctx = auth::ctx(st, token);
        ctx.require("settings", "edit");
        user_id = ctx.user_id;
    }
    // The copy holds no lock the other commands wait for; the writer is taken again only
    // for the audit row.
    std::string path = back_up(st, "manual");
    auto writer = st.db.lock();
    db::log_audit(writer.conn(), user_id, "backup", "settings", std::nullopt, std::nullopt);
    return path;
}

SystemInfo get_system_info(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    SystemInfo info;
    info.dbPath = db::sanitize_utf8(st.db_path.string());
    info.backupDir = db::sanitize_utf8(backup_dir(st.db_path).string());
    info.lastBackup = db::get_setting(ctx.conn(), "last_auto_backup").value_or("");
    info.version = VERSION;
    return info;
}

}  // namespace sys
