/*
 * Logs the file operations of SQLite and of the backup into one file, and replays that log in
 * memory to write out the folder a power cut could leave. In the child, start_recording has to
 * come first: it opens the log, sets the folder's prefixes and registers the wrapper layer, whose
 * functions forward to the unix layer and append an entry after a successful change. One mutex
 * guards the log, and hold_recording takes it for good. In the parent, read_log turns the bytes
 * back into records, Model::apply carries them into a current and a durable view of the files, and
 * rebuild writes a folder from one view or a mix.
 */
#include "powercut_model.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "db/shared.hpp"
#include "system/backup.hpp"

namespace powercut {

namespace fs = std::filesystem;

namespace {

// ---- the record's format: a fixed head, then the paths and the data ----------------

struct Head {
    // Lets a reader step from entry to entry and notice a tail cut short. The data's length isn't
    // stored: it is what remains after the head and both paths. The head takes 32 bytes, so a
    // write of 4096 bytes makes an entry of 4128.
    uint32_t size;  // of the whole entry
    uint8_t kind;
    uint8_t flag;
    // This field and unused2 fill what would otherwise be padding, so num lies at offset 24 and
    // every byte written out has a defined value.
    uint16_t unused;
    uint32_t handle;
    uint32_t path_len;
    uint32_t to_len;
    uint32_t unused2;
    int64_t num;
};

struct Recorder {
    int fd = -1;
    std::vector<std::string> prefixes;  // the folder as given and as resolved, each with a final '/'
    // Held across an operation and its entry, so the record's order is the order the
    // operations took effect in, whichever thread made them.
    std::mutex mu;
    // Raised before use, so the first handle is 1 and 0 stays free to mean a file that isn't
    // recorded.
    uint32_t next_handle = 0;
    sqlite3_vfs* inner = nullptr;
    // SQLite keeps the pointer it is given at registration, so this object must stay in place as
    // long as the engine may use it.
    sqlite3_vfs vfs{};
};

// Never freed: the child ends by SIGKILL.
Recorder& rec() {
    static Recorder* r = new Recorder;
    return *r;
}

// Caller holds rec().mu.
void append(Kind kind, bool flag, uint32_t handle, int64_t num, std::string_view path, std::string_view to,
            const void* data, size_t n) {
    Head h{};
    h.size = uint32_t(sizeof h + path.size() + to.size() + n);
    h.kind = uint8_t(kind);
    h.flag = flag ? 1 : 0;
    h.handle = handle;
    h.path_len = uint32_t(path.size());
    h.to_len = uint32_t(to.size());
    h.num = num;
    // Head, paths and data are joined first so that one write(2) normally carries the whole entry;
    // the loop only goes on after a short write. Entries without data pass a null pointer with n =
    // 0.
    std::string buf(reinterpret_cast<const char*>(&h), sizeof h);
    buf.append(path).append(to).append(static_cast<const char*>(data), n);
    for (size_t off = 0; off < buf.size();) {
        ssize_t w = ::write(rec().fd, buf.data() + off, buf.size() - off);
        if (w <= 0) ::abort();  // a record with a hole would rebuild a folder that never was
        off += size_t(w);
    }
}

// The name relative to the folder, or nothing when it lies outside.
std::optional<std::string> relative_name(const std::string& abs) {
    for (const std::string& p : rec().prefixes) {
        // The final '/' in the prefix keeps a neighbour out: with "/t/d/", the file "/t/d/a.db"
        // becomes "a.db", while "/t/data/a.db" doesn't match.
        if (abs.compare(0, p.size(), p) == 0) return abs.substr(p.size());
        // The folder itself, given without its final '/', becomes the empty name, which is also
        // what parent_of returns for a file directly in it.
        if (abs.size() + 1 == p.size() && p.compare(0, abs.size(), abs) == 0) return std::string();
    }
    return std::nullopt;
}

// For the paths the backup hands over, which may be relative. The path is worked out as text and
// not looked up on disk, so a file that has just been removed or renamed still gets its name.
std::optional<std::string> relative_path(const fs::path& p) {
    return relative_name(fs::absolute(p).lexically_normal().string());
}

// ---- the recording file layer ------------------------------------------------------

struct File {
    // Must stay the first member: the engine holds a sqlite3_file pointer, and file() casts that
    // same address back to File.
    sqlite3_file base;
    // Points just behind this struct, into the same block the engine allocated, so there is
    // nothing to free on close.
    sqlite3_file* real;
    uint32_t handle;  // 0: outside the folder, not recorded
    bool syncs_folder;  // the unix layer syncs the file's folder at its first sync
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

int x_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int x_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int x_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    // A file outside the folder is passed on without taking the lock, so it never waits for the
    // record.
    if (!file(f)->handle) return real(f)->pMethods->xWrite(real(f), buf, n, off);
    std::lock_guard lock(rec().mu);
    int rc = real(f)->pMethods->xWrite(real(f), buf, n, off);
    // Only a write that succeeded is recorded. The entry carries the handle and no name; read_log
    // fills in the name from the Open entry.
    if (rc == SQLITE_OK) append(Kind::Write, false, file(f)->handle, off, {}, {}, buf, size_t(n));
    return rc;
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (!file(f)->handle) return real(f)->pMethods->xTruncate(real(f), size);
    std::lock_guard lock(rec().mu);
    int rc = real(f)->pMethods->xTruncate(real(f), size);
    if (rc == SQLITE_OK) append(Kind::Truncate, false, file(f)->handle, size, {}, {}, nullptr, 0);
    return rc;
}
int x_sync(sqlite3_file* f, int flags) {
    if (!file(f)->handle) return real(f)->pMethods->xSync(real(f), flags);
    std::lock_guard lock(rec().mu);
    int rc = real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK) {
        append(Kind::Sync, file(f)->syncs_folder, file(f)->handle, 0, {}, {}, nullptr, 0);
        // Cleared only after a sync that succeeded, so a failed first sync leaves the folder's
        // sync to be reported by the next one.
        file(f)->syncs_folder = false;
    }
    return rc;
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int x_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int x_check_reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int x_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
// The four shared-memory calls go straight through: the -shm file is changed through mapped
// memory, which no call here could see.
int x_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
int x_fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return real(f)->pMethods->xFetch(real(f), off, n, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 tells the
// engine that the shared-memory calls and xFetch/xUnfetch are there, and each of them forwards
// without checking that the wrapped file has it.
const sqlite3_io_methods IO = {3,          x_close,          x_read,        x_write,        x_truncate,
                               x_sync,     x_file_size,      x_lock,        x_unlock,       x_check_reserved,
                               x_file_control, x_sector_size, x_device,     x_shm_map,      x_shm_lock,
                               x_shm_barrier, x_shm_unmap,   x_fetch,       x_unfetch};

int v_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
    Recorder& r = rec();
    File* p = file(f);
    // The engine calls xClose after a failed open if pMethods is set, so it must be null until the
    // real file is known to have methods.
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
    p->handle = 0;
    p->syncs_folder = false;
    // The engine passes a null name for a temporary file and lets the layer choose one; such a
    // file is never recorded.
    std::optional<std::string> rel = name ? relative_name(std::string(name)) : std::nullopt;
    std::unique_lock lock(r.mu, std::defer_lock);
    // Taken before the existence test below, and that test before the open, because an open that
    // creates the file would hide that it was new.
    if (rel) lock.lock();
    const bool existed = rel && ::access(name, F_OK) == 0;
    // The inner layer is given its own sqlite3_vfs, not ours, since it finds its private data
    // through that argument. The other v_ functions do the same.
    int rc = r.inner->xOpen(r.inner, name, p->real, flags, out);
    // Whenever the real file has methods, the engine closes it through ours.
    if (p->real->pMethods) p->base.pMethods = &IO;
    if (rc == SQLITE_OK && rel) {
        // Each open gets a new handle, so two connections to one file are told apart.
        p->handle = ++r.next_handle;
        // As the unix layer decides it: a journal or log opened with the create flag has its
        // folder synced after its own first sync.
        const int type = flags & 0x0FFF00;
        p->syncs_folder = (flags & SQLITE_OPEN_CREATE) && (type == SQLITE_OPEN_MAIN_JOURNAL ||
                                                           type == SQLITE_OPEN_SUPER_JOURNAL || type == SQLITE_OPEN_WAL);
        append(Kind::Open, !existed, p->handle, 0, *rel, {}, nullptr, 0);
    }
    return rc;
}

int v_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    Recorder& r = rec();
    std::optional<std::string> rel = relative_name(std::string(name));
    std::unique_lock lock(r.mu, std::defer_lock);
    if (rel) lock.lock();
    int rc = r.inner->xDelete(r.inner, name, sync_dir);
    // With SQLITE_IOERR_DIR_FSYNC the file is already unlinked and only the folder's sync failed,
    // so the entry is made without the flag. After any other error nothing is recorded.
    if (rel && (rc == SQLITE_OK || rc == SQLITE_IOERR_DIR_FSYNC))
        append(Kind::Delete, rc == SQLITE_OK && (sync_dir & 1), 0, 0, *rel, {}, nullptr, 0);
    return rc;
}

int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return rec().inner->xAccess(rec().inner, name, flags, out);
}
int v_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return rec().inner->xFullPathname(rec().inner, name, n, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return rec().inner->xDlOpen(rec().inner, name); }
void v_dl_error(sqlite3_vfs*, int n, char* out) { rec().inner->xDlError(rec().inner, n, out); }
void (*v_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return rec().inner->xDlSym(rec().inner, h, sym); }
void v_dl_close(sqlite3_vfs*, void* h) { rec().inner->xDlClose(rec().inner, h); }
int v_randomness(sqlite3_vfs*, int n, char* out) { return rec().inner->xRandomness(rec().inner, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return rec().inner->xSleep(rec().inner, us); }
int v_current_time(sqlite3_vfs*, double* out) { return rec().inner->xCurrentTime(rec().inner, out); }
int v_last_error(sqlite3_vfs*, int n, char* out) { return rec().inner->xGetLastError(rec().inner, n, out); }
int v_current_time64(sqlite3_vfs*, sqlite3_int64* out) { return rec().inner->xCurrentTimeInt64(rec().inner, out); }
int v_set_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
    return rec().inner->xSetSystemCall(rec().inner, name, p);
}
sqlite3_syscall_ptr v_get_call(sqlite3_vfs*, const char* name) { return rec().inner->xGetSystemCall(rec().inner, name); }
const char* v_next_call(sqlite3_vfs*, const char* name) { return rec().inner->xNextSystemCall(rec().inner, name); }

// What the backup does outside the engine.
void on_backup_op(sys::FileOp op, const fs::path& path, const fs::path& to) {
    std::optional<std::string> rel = relative_path(path);
    // The hook sees every path the backup reports; those outside the folder leave no entry.
    if (!rel) return;
    std::lock_guard lock(rec().mu);
    switch (op) {
    case sys::FileOp::Create: append(Kind::Create, false, 0, 0, *rel, {}, nullptr, 0); break;
    case sys::FileOp::Sync: append(Kind::FileSync, false, 0, 0, *rel, {}, nullptr, 0); break;
    case sys::FileOp::Rename: {
        std::optional<std::string> rel_to = relative_path(to);
        if (!rel_to) ::abort();  // moved out of the folder: nothing the model knows
        append(Kind::Rename, false, 0, 0, *rel, *rel_to, nullptr, 0);
        break;
    }
    // Syncing the data folder itself gives an empty path, which Model::sync_folder takes as the
    // top level.
    case sys::FileOp::SyncFolder: append(Kind::FolderSync, false, 0, 0, *rel, {}, nullptr, 0); break;
    case sys::FileOp::Remove: append(Kind::Remove, false, 0, 0, *rel, {}, nullptr, 0); break;
    }
}

// "a/b.db" gives "a", and "b.db" gives the empty name of the top folder.
std::string parent_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Bytes into a file's content at an offset, growing it (with zeros) as a write does.
void put(std::string& s, int64_t at, const char* data, size_t n) {
    // Two bytes put at offset 5 of a 3-byte file make it 7 bytes long, with zeros at 3 and 4.
    if (s.size() < size_t(at) + n) s.resize(size_t(at) + n, '\0');
    std::memcpy(s.data() + at, data, n);
}

}  // namespace

void start_recording(const fs::path& log, const fs::path& folder) {
    Recorder& r = rec();
    // The record starts empty, and O_APPEND puts each write at its end. O_CLOEXEC keeps the
    // descriptor from programs the child might start.
    r.fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (r.fd < 0) throw std::runtime_error("cannot write the record " + log.string());
    // The two spellings differ when a symlink lies on the way, and a name may arrive in either
    // form. canonical() throws if the folder doesn't exist, so it must be there already.
    for (const fs::path& p : {fs::absolute(folder).lexically_normal(), fs::canonical(folder)}) {
        std::string s = p.string();
        if (!s.ends_with('/')) s += '/';
        r.prefixes.push_back(s);
    }
    r.inner = sqlite3_vfs_find("unix");
    if (!r.inner) throw std::runtime_error("no unix file layer");
    sqlite3_vfs& v = r.vfs;
    v.iVersion = 3;
    // The engine allocates this many bytes per open file: our File first, then the room the unix
    // layer needs, which is where v_open places the real file.
    v.szOsFile = int(sizeof(File)) + r.inner->szOsFile;
    v.mxPathname = r.inner->mxPathname;
    v.zName = "powercut";
    v.xOpen = v_open;
    v.xDelete = v_delete;
    v.xAccess = v_access;
    v.xFullPathname = v_full_pathname;
    v.xDlOpen = v_dl_open;
    v.xDlError = v_dl_error;
    v.xDlSym = v_dl_sym;
    v.xDlClose = v_dl_close;
    v.xRandomness = v_randomness;
    v.xSleep = v_sleep;
    v.xCurrentTime = v_current_time;
    v.xGetLastError = v_last_error;
    v.xCurrentTimeInt64 = v_current_time64;
    v.xSetSystemCall = v_set_call;
    v.xGetSystemCall = v_get_call;
    v.xNextSystemCall = v_next_call;
    // The 0 means it isn't made the default layer, so only connections that ask for "powercut" by
    // name use it. It has to be registered before that name is handed to the program below.
    if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) throw std::runtime_error("cannot register the recording layer");
    db::set_vfs_for_tests("powercut");
    sys::set_file_op_hook_for_tests(on_backup_op);
}

// Steps and replies share the lock and the file with the changes, so their place in the record
// shows which changes came before an answer.
void record_step(int64_t index, const std::string& what) {
    std::lock_guard lock(rec().mu);
    append(Kind::Step, false, 0, index, {}, {}, what.data(), what.size());
}

void record_reply(int64_t index, const std::string& reply) {
    std::lock_guard lock(rec().mu);
    append(Kind::Reply, false, 0, index, {}, {}, reply.data(), reply.size());
}

// Never unlocked: a later recorded change blocks for good, so the process can then only be ended
// from outside. The calling thread must not record a step or reply afterwards, since it would lock
// a mutex it already holds.
void hold_recording() { rec().mu.lock(); }

std::vector<Record> read_log(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), {});
    std::vector<Record> out;
    // Filled by Open entries, so later entries that carry only a handle can be given their path.
    std::map<uint32_t, std::string> names;  // handle -> the name it was opened by
    for (size_t at = 0; at + sizeof(Head) <= d.size();) {
        Head h;
        // Copied out rather than cast, because an entry may start at any offset: an Open of
        // "gym.db" takes 32 + 6 = 38 bytes, so the next head begins at 38.
        std::memcpy(&h, d.data() + at, sizeof h);
        if (h.size < sizeof h || at + h.size > d.size()) break;  // an entry cut short by the kill
        Record r;
        r.kind = Kind(h.kind);
        r.flag = h.flag != 0;
        r.handle = h.handle;
        r.num = h.num;
        size_t p = at + sizeof h;
        r.path = d.substr(p, h.path_len);
        r.to = d.substr(p + h.path_len, h.to_len);
        r.data = d.substr(p + h.path_len + h.to_len, h.size - sizeof h - h.path_len - h.to_len);
        if (r.kind == Kind::Open) names[r.handle] = r.path;
        else if (r.handle) r.path = names[r.handle];
        out.push_back(std::move(r));
        at += h.size;
    }
    return out;
}

// The text also goes into the model's errors. The "?" at the end is for a kind byte read from the
// file that matches no enumerator.
std::string describe(const Record& r) {
    switch (r.kind) {
    case Kind::Open: return (r.flag ? "create " : "open ") + r.path;
    case Kind::Write:
        return "write " + r.path + " at " + std::to_string(r.num) + ", " + std::to_string(r.data.size()) + " bytes";
    case Kind::Truncate: return "truncate " + r.path + " to " + std::to_string(r.num);
    case Kind::Sync: return "sync " + r.path + (r.flag ? " and its folder" : "");
    case Kind::Delete: return "delete " + r.path + (r.flag ? " and sync its folder" : "");
    case Kind::Create: return "backup: create " + r.path;
    case Kind::FileSync: return "backup: sync " + r.path;
    case Kind::Rename: return "backup: rename " + r.path + " to " + r.to;
    case Kind::FolderSync: return "backup: sync the folder " + r.path;
    case Kind::Remove: return "backup: remove " + r.path;
    case Kind::Step: return "step " + std::to_string(r.num) + " begins: " + r.data;
    case Kind::Reply: return "step " + std::to_string(r.num) + " answered";
    }
    return "?";
}

const char* loss_name(Loss l) {
    switch (l) {
    case Loss::Synced: return "synced";
    case Loss::Kept: return "kept";
    case Loss::Subset: return "subset";
    case Loss::Torn: return "torn";
    }
    return "?";
}

// ---- the model ---------------------------------------------------------------------

Model::Model(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Relative to the folder, the same form the record uses, so a later Open or Delete finds
        // the file by this name.
        const std::string name = e.path().lexically_relative(folder).string();
        if (e.is_directory()) {
            folders_.push_back(name);
            continue;
        }
        if (!e.is_regular_file() || name.ends_with("-shm")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        // Current and durable content start out equal with no changes waiting, and both name maps
        // point to this one inode.
        inodes_.push_back({content, content, {}});
        durable_names_[name] = current_names_[name] = int(inodes_.size() - 1);
    }
}

// For records that need the name to be there already. If it isn't, the error is noted and an empty
// file stands in, so the replay can go on and gather further errors.
int Model::inode_of(const std::string& name, const char* what) {
    auto it = current_names_.find(name);
    if (it != current_names_.end()) return it->second;
    errors_.push_back(std::string(what) + " " + name + ", which the record never made");
    inodes_.push_back({});
    return current_names_[name] = int(inodes_.size() - 1);
}

void Model::sync_inode(int i) {
    inodes_[size_t(i)].durable = inodes_[size_t(i)].current;
    inodes_[size_t(i)].since_sync.clear();
}

void Model::sync_folder(const std::string& folder) {
    // The folder's durable names are dropped first and then copied from the current ones, so
    // deletions become durable as well as new names. Only direct children count. After a rename
    // from x to y with only y synced, a cut shows the file under both names.
    for (auto it = durable_names_.begin(); it != durable_names_.end();)
        it = parent_of(it->first) == folder ? durable_names_.erase(it) : std::next(it);
    for (const auto& [name, inode] : current_names_)
        if (parent_of(name) == folder) durable_names_[name] = inode;
}

// Changes go to the current view at once and reach the durable one only through a sync, so with
// ignore_syncs the durable view stays as the constructor read it.
void Model::apply(const Record& r, bool ignore_syncs) {
    auto handle = [&]() -> Handle* {
        auto it = handles_.find(r.handle);
        if (it != handles_.end()) return &it->second;
        errors_.push_back(describe(r) + " through a file the record never opened");
        return nullptr;
    };
    switch (r.kind) {
    case Kind::Open: {
        auto it = current_names_.find(r.path);
        int inode;
        if (it == current_names_.end()) {
            if (!r.flag) errors_.push_back("opened " + r.path + ", which the record never made");
            inodes_.push_back({});
            // Files are referred to by index because inodes_ may move its elements as it grows. No
            // inode is ever erased, so an index stays valid.
            inode = current_names_[r.path] = int(inodes_.size() - 1);
        } else {
            if (r.flag) errors_.push_back("created " + r.path + ", which the record holds already");
            inode = it->second;
        }
        // The handle holds the inode, not just the name, so writes through it still reach the file
        // after it has been deleted or renamed.
        handles_[r.handle] = {inode, r.path};
        break;
    }
    case Kind::Write:
    case Kind::Truncate:
        if (Handle* h = handle()) {
            Inode& n = inodes_[size_t(h->inode)];
            const bool truncate = r.kind == Kind::Truncate;
            // Kept with its data besides being applied to the current content, so rebuild can
            // later replay any selection of the changes over the durable content.
            n.since_sync.push_back({truncate, r.num, r.data});
            if (truncate) n.current.resize(size_t(r.num));
            else put(n.current, r.num, r.data.data(), r.data.size());
        }
        break;
    case Kind::Sync:
        if (Handle* h = handle(); h && !ignore_syncs) {
            sync_inode(h->inode);
            // The folder comes from the path the file was opened by.
            if (r.flag) sync_folder(parent_of(h->path));
        }
        break;
    case Kind::Delete:
        // Only the current name goes. The durable one still points to the inode, so a cut before
        // the folder is synced brings the file back.
        if (!current_names_.erase(r.path)) errors_.push_back("deleted " + r.path + ", which the record never made");
        if (r.flag && !ignore_syncs) sync_folder(parent_of(r.path));
        break;
    case Kind::Create:
        if (current_names_.count(r.path)) errors_.push_back("created " + r.path + ", which the record holds already");
        // A new inode even if the name is taken, so a durable name that points to the old file
        // keeps its content.
        inodes_.push_back({});
        current_names_[r.path] = int(inodes_.size() - 1);
        break;
    case Kind::FileSync: {
        int i = inode_of(r.path, "synced");
        if (!ignore_syncs) sync_inode(i);
        break;
    }
    case Kind::Rename: {
        int i = inode_of(r.path, "renamed");
        current_names_.erase(r.path);
        // Replaces whatever the target name stood for. Until the folder is synced, the durable
        // names still lead to the old target and the old source.
        current_names_[r.to] = i;
        break;
    }
    case Kind::FolderSync:
        if (!ignore_syncs) sync_folder(r.path);
        break;
    case Kind::Remove:
        if (!current_names_.erase(r.path)) errors_.push_back("removed " + r.path + ", which the record never made");
        break;
    case Kind::Step:
    case Kind::Reply: break;
    }
}

// nullopt means the name isn't there; an empty string is a file of no bytes.
std::optional<std::string> Model::current(const std::string& name) const {
    auto it = current_names_.find(name);
    if (it == current_names_.end()) return std::nullopt;
    return inodes_[size_t(it->second)].current;
}

// A name that isn't there counts as having nothing pending.
bool Model::pending(const std::string& name) const {
    auto it = current_names_.find(name);
    return it != current_names_.end() && !inodes_[size_t(it->second)].since_sync.empty();
}

void Model::rebuild(Loss loss, std::mt19937_64& rng, const fs::path& dir) const {
    // Deletes all that dir holds, so it must not be a folder that is still needed. The model
    // itself isn't changed and can be rebuilt again at each further record.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string& f : folders_) fs::create_directories(dir / f);
    // For every loss but Kept, a file whose name was never made durable is missing from the
    // result, even if its bytes were synced.
    const auto& names = loss == Loss::Kept ? current_names_ : durable_names_;
    for (const auto& [name, i] : names) {
        if (name.ends_with("-shm")) continue;
        const Inode& n = inodes_[size_t(i)];
        std::string s;
        if (loss == Loss::Kept) {
            s = n.current;
        } else {
            s = n.durable;
            // Stays -1 when the waiting changes are all truncates, and then no change is torn.
            int last_write = -1;
            for (size_t k = 0; k < n.since_sync.size(); ++k)
                if (!n.since_sync[k].truncate) last_write = int(k);
            // Changes are replayed in the order they were made. For Synced the loop ends at once
            // and leaves the durable bytes.
            for (size_t k = 0; loss != Loss::Synced && k < n.since_sync.size(); ++k) {
                const Change& c = n.since_sync[k];
                if (loss == Loss::Torn && int(k) == last_write) {
                    // Each 512-byte sector of the write's own range, new or old.
                    const int64_t end = c.at + int64_t(c.data.size());
                    // A write of 100 bytes at offset 1000 ends at 1100. The first sector starts at
                    // 512 and covers bytes 1000 to 1023 of the write; the second starts at 1024
                    // and covers 1024 to 1099. Each of the two is kept or dropped by its own draw.
                    for (int64_t sector = c.at & ~int64_t(511); sector < end; sector += 512) {
                        const int64_t lo = std::max(sector, c.at), hi = std::min(sector + 512, end);
                        if (rng() & 1) put(s, lo, c.data.data() + (lo - c.at), size_t(hi - lo));
                    }
                    continue;
                }
                // One random bit decides each change. Files come in the map's name order, so the
                // same seed and record give the same folder.
                if (!(rng() & 1)) continue;
                if (c.truncate) s.resize(size_t(c.at));
                else put(s, c.at, c.data.data(), c.data.size());
            }
        }
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(s.data(), std::streamsize(s.size()));
        if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
    }
}

}  // namespace powercut
