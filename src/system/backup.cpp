// Dated backup copies of the database and pruning of the backups folder.
#include "system/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "db/db.hpp"
#include "db/shared.hpp"
#include "state/app_state.hpp"

namespace sys {

namespace fs = std::filesystem;

namespace {

constexpr size_t KEEP_BACKUPS = 20;

std::atomic<FileOpHook> g_file_op_hook{nullptr};

void told(FileOp op, const fs::path& p, const fs::path& to = {}) {
    if (FileOpHook hook = g_file_op_hook.load(std::memory_order_relaxed)) hook(op, p, to);
}

// fs::remove that tells the seam when a file went.
void remove_file(const fs::path& p, std::error_code& ec) {
    if (fs::remove(p, ec)) told(FileOp::Remove, p);
}

[[noreturn]] void fail_fs(const std::error_code& ec) {
    throw CommandError(db::os_error(ec.value() ? ec.value() : EIO));
}

// Freeing a gigabyte copy at once held every other sync on the same disk for most of a
// second (the file system gives its blocks back in one go at the next sync): a copy that
// goes is given a second name first, and once its own name is gone it is cut down a
// stretch at a time, each stretch synced, before that name goes too.
constexpr off_t RETIRE_STEP = off_t(16) << 20;
const std::string RETIRING = ".retired";

void shrink_away(const fs::path& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat sb {};
        // Only a file no other name still holds: a copy in use is never cut.
        if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_nlink == 1)
            for (off_t size = sb.st_size; size > 0;) {
                size = size > RETIRE_STEP ? size - RETIRE_STEP : 0;
                if (::ftruncate(fd, size) != 0 || ::fdatasync(fd) != 0) break;
            }
        ::close(fd);
    }
    ::unlink(p.c_str());
}

// The second name of a copy about to be replaced or removed; `done` once its own name has
// gone (or not: the cut is only made when no other name holds the file).
class Retiring {
public:
    explicit Retiring(const fs::path& p) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(p, ec)) || ec) return;
        name_ = p;
        name_ += RETIRING;
        shrink_away(name_);  // left by a stop in the middle of an earlier one
        if (::link(p.c_str(), name_.c_str()) != 0) name_.clear();
    }
    Retiring(const Retiring&) = delete;
    Retiring& operator=(const Retiring&) = delete;
    ~Retiring() { done(); }
    void done() {
        if (!name_.empty()) shrink_away(name_);
        name_.clear();
    }

private:
    fs::path name_;
};

bool ends_with_db(const std::string& name) {
    return name.size() >= 3 && name.compare(name.size() - 3, 3, ".db") == 0;
}

// Keeps the newest files ending in ".db"; entries whose time cannot be read count
// as the oldest. Failures here never undo a backup that was made.
void prune(const fs::path& folder) {
    struct Entry {
        fs::path path;
        bool has_time;
        fs::file_time_type time;
    };
    std::vector<Entry> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    std::vector<fs::path> leftovers;
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& e = *it;
        if (e.path().filename().string().ends_with(RETIRING)) leftovers.push_back(e.path());
        if (!ends_with_db(e.path().filename().string())) continue;
        std::error_code tec;
        // Only plain files are backups; a folder that happens to end in ".db" is left alone.
        if (!e.is_regular_file(tec) || tec) continue;
        auto t = e.last_write_time(tec);
        files.push_back({e.path(), !tec, tec ? fs::file_time_type{} : t});
    }
    if (ec) return;
    for (const fs::path& p : leftovers) shrink_away(p);
    if (files.size() <= KEEP_BACKUPS) return;
    std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        if (a.has_time != b.has_time) return !a.has_time;
        return a.has_time && a.time < b.time;
    });
    for (size_t i = 0; i < files.size() - KEEP_BACKUPS; ++i) {
        Retiring old(files[i].path);
        std::error_code rec;
        remove_file(files[i].path, rec);
    }
}

// An empty file only the owner may read: VACUUM INTO accepts an existing empty file
// and keeps its mode, so the copy is never readable by others, not even while written.
void create_private_file(const fs::path& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw CommandError(db::os_error(errno));
    told(FileOp::Create, p);
    ::fchmod(fd, 0600);  // whatever the umask
    ::close(fd);
}

// A backup restored later must not bring back tokens of live sessions.
void clear_sessions(const fs::path& copy) {
    db::Conn* c = db::open_connection(copy);
    try {
        db::exec(c, "PRAGMA secure_delete = ON", {});
        if (db::query_row<int64_t>(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sessions'",
                                   {}, [](db::Stmt& st) { return st.i64(0); }) > 0)
            db::exec(c, "DELETE FROM sessions", {});
    } catch (...) {
        db::close_connection(c);
        throw;
    }
    db::close_connection(c);
}

// The engine does not promise to flush a VACUUM INTO copy to the disk: without this a
// power cut soon after the rename could leave a torn file in place of the earlier backup.
void sync_path(const fs::path& p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw CommandError(db::os_error(errno));
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0) throw CommandError(db::os_error(err));
    told(flags & O_DIRECTORY ? FileOp::SyncFolder : FileOp::Sync, p);
}

// Everything around the copy, which `copy` writes into the (existing, empty) file it is
// given.
std::string write_backup(const fs::path& db_path, std::string_view kind,
                         const std::function<void(const fs::path&)>& copy) {
    fs::path parent = db_path.parent_path();
    fs::path folder = parent.empty() ? fs::path("backups") : parent / "backups";
    std::error_code ec;
    // A folder made here holds copies of every account and member: the owner's alone.
    if (fs::create_directories(folder, ec) && !ec) {
        ::chmod(folder.c_str(), 0700);
        // The new folder's own name lasts a power cut only once its parent is flushed;
        // without it the first backup could go with the folder. A failure here shows
        // at the folder's own sync below, if at all.
        try {
            sync_path(parent.empty() ? fs::path(".") : parent, O_RDONLY | O_DIRECTORY);
        } catch (const CommandError&) {
        }
    }
    if (ec) fail_fs(ec);

    const std::string name = "gym-" + db::today_str() + "-" + std::string(kind) + ".db";
    const fs::path target = folder / name;
    // The copy is written beside the target and moved over it only once complete, so
    // a failed backup never costs the earlier one of the same day.
    const fs::path tmp = folder / (name + ".tmp");
    remove_file(tmp, ec);
    if (ec) fail_fs(ec);

    try {
        create_private_file(tmp);
        copy(tmp);
        clear_sessions(tmp);
        sync_path(tmp, O_RDONLY);
    } catch (const CommandError&) {
        std::error_code rec;
        remove_file(tmp, rec);
        throw;
    }
    // The day's earlier copy of this kind, which the new one replaces.
    Retiring replaced(target);
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code rec;
        remove_file(tmp, rec);
        fail_fs(ec);
    }
    told(FileOp::Rename, tmp, target);
    // The rename itself is durable once the folder is flushed; a failure here leaves a
    // complete copy in place, so the backup stands.
    try {
        sync_path(folder, O_RDONLY | O_DIRECTORY);
    } catch (const CommandError&) {
    }
    replaced.done();

    prune(folder);
    return db::sanitize_utf8(target.string());
}

}  // namespace

std::string make_backup(db::Conn* c, const fs::path& db_path, std::string_view kind) {
    return write_backup(db_path, kind, [c](const fs::path& tmp) {
        // The path is bound as it stands, so the file lands exactly where it is renamed from.
        db::exec(c, "VACUUM INTO ?1", {tmp.string()});
    });
}

std::string back_up(AppState& st, std::string_view kind) {
    // One backup at a time: two would write the same temporary name.
    static std::mutex one_at_a_time;
    std::lock_guard one(one_at_a_time);
    if (!st.db.wal()) {
        // In the rollback journal a reader's lock would hold every commit back for the
        // whole copy: the copy is made on the writer, under its mutex, as commands run.
        auto writer = st.db.lock();
        return make_backup(writer.conn(), st.db_path, kind);
    }
    // A snapshot of its own, outside the pool: writes and reads go on meanwhile.
    return write_backup(st.db_path, kind, [&st](const fs::path& tmp) {
        db::Shared::SideReader snapshot(st.db);
        snapshot.copy_into(tmp);
    });
}

void set_file_op_hook_for_tests(FileOpHook hook) { g_file_op_hook = hook; }

}  // namespace sys
