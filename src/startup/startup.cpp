#include "startup/startup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "auth/catalogue.hpp"
#include "db/i18n.hpp"
#include "db/schema.hpp"
#include "db/statistics.hpp"
#include "messaging/templates.hpp"
#include "system/backup.hpp"
#include "system/system.hpp"

namespace app {

namespace fs = std::filesystem;

fs::path data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg && fs::path(xdg).is_absolute()) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".local" / "share";
    else return {};
    return base / APP_IDENTIFIER;
}

fs::path resolve_db_path() {
    std::error_code ec;
    fs::path here("gym.db");
    // Any kind of entry counts, symbolic links followed.
    if (fs::exists(here, ec)) {
        fs::path canon = fs::canonical(here, ec);
        return ec ? here : canon;
    }
    fs::path dir = data_dir();
    if (dir.empty()) return here;
    fs::create_directories(dir, ec);  // an error shows when the file is opened
    secure_data_dir(dir);
    return dir / "gym.db";
}

void secure_data_dir(const fs::path& dir) {
    // The folder holds password hashes, members' personal data, session tokens and the
    // window's storage: the owner's alone, set again at every start. Failures are left
    // to show where the files are used.
    ::chmod(dir.c_str(), 0700);
    ::chmod((dir / "webview").c_str(), 0700);
    fs::path db = dir / "gym.db";
    // Created here when missing, so SQLite never makes it readable by others; SQLite
    // gives its -wal and -shm files the database's own mode.
    int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* side : {"gym.db-wal", "gym.db-shm", "gym.db-journal"}) ::chmod((dir / side).c_str(), 0600);
}

// The day's automatic backup, on the running state: it reads and writes its settings on
// the writer, briefly, and copies the file from a snapshot beside it. A failure keeps the
// earlier backups and is said on standard error; the next start tries again.
static void daily_backup(AppState& st) {
    try {
        const std::string today = db::today_str();
        {
            auto writer = st.db.lock();
            auto flag = db::get_setting(writer.conn(), "auto_backup");
            if (flag && *flag == "0") return;
            auto last = db::get_setting(writer.conn(), "last_auto_backup");
            if (last && *last == today) return;
        }
        sys::back_up(st, "auto");
        auto writer = st.db.lock();
        db::set_setting(writer.conn(), "last_auto_backup", today);
        db::refresh_statistics(writer.conn());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gym: the daily backup was not made (%s); the earlier backups stay\n", e.what());
    }
}

std::unique_ptr<AppState> open_state(const fs::path& db_path, DailyBackup backup) {
    // The secret store keeps its key file in the per-user data folder.
    sys::set_data_dir(data_dir());
    db::Writer w = db::open_writer(db_path);
    try {
        // The store's own upkeep, then the seeds of the modules that own them, in this
        // order: the first failure stops start-up.
        db::ensure_schema(w.conn);
        auth::seed_rbac(w.conn);
        db::finance_backfill(w.conn);
        messaging::seed_templates(w.conn);
    } catch (...) {
        db::close_connection(w.conn);
        throw;
    }
    db::ensure_statistics(w.conn);
    i18n::load(w.conn);
    auto st = std::make_unique<AppState>(db_path, w);
    if (backup == DailyBackup::Now) daily_backup(*st);
    return st;
}

void start_daily_backup(AppState& st) {
    if (st.background.joinable()) return;
    st.background = std::thread([&st] { daily_backup(st); });
}

std::unique_ptr<AppState> setup_app() { return open_state(resolve_db_path(), DailyBackup::Later); }

}  // namespace app
