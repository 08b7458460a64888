// A file layer for writing large copies beside a live gym (the backups).
//
// A copy written at full speed leaves a gigabyte of unsynced pages behind it, and the next
// commit's sync on the same disk waits until all of them are on it: a check-in took a
// second beside a backup. Files written through this layer are synced every megabyte as
// they grow, so a commit's sync waits for a megabyte at most. (Only starting the writes,
// without the sync, did not help: the disk below the machine still held them all for the
// next sync.) Everything else is passed to the layer below unchanged.
#include "db/paced_vfs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace db {
namespace {

// Small enough that a commit's sync waits a millisecond or two behind it, large enough
// that the copy's own pace barely changes.
constexpr sqlite3_int64 PACE_BYTES = 1 << 20;

struct PacedFile {
    sqlite3_file base;
    sqlite3_file* real;   // the lower layer's file, right after this one
    int fd;               // a second descriptor of the same file, -1 when not paced
    sqlite3_int64 since;  // bytes written since its last sync
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<PacedFile*>(f)->real; }

void sync_stretch(PacedFile* p) {
    // A failure only loses the pacing: the copy's own final sync reports what matters.
    ::fdatasync(p->fd);
    p->since = 0;
}

int x_close(sqlite3_file* f) {
    auto* p = reinterpret_cast<PacedFile*>(f);
    int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    if (p->fd >= 0) ::close(p->fd);
    p->fd = -1;
    return rc;
}
int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 off) { return real_of(f)->pMethods->xRead(real_of(f), b, n, off); }
int x_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 off) {
    auto* p = reinterpret_cast<PacedFile*>(f);
    int rc = p->real->pMethods->xWrite(p->real, b, n, off);
    if (rc == SQLITE_OK && p->fd >= 0 && (p->since += n) >= PACE_BYTES) sync_stretch(p);
    return rc;
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int x_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int x_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int x_check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device_chars(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int pg, int sz, int ext, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), pg, sz, ext, out);
}
int x_shm_lock(sqlite3_file* f, int off, int n, int flags) { return real_of(f)->pMethods->xShmLock(real_of(f), off, n, flags); }
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int x_fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return real_of(f)->pMethods->xFetch(real_of(f), off, n, out); }
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* b) { return real_of(f)->pMethods->xUnfetch(real_of(f), off, b); }

// One table per version the layer below may speak: a method it lacks is never offered.
constexpr sqlite3_io_methods methods_of(int version) {
    return {version,  x_close,        x_read,           x_write,      x_truncate,    x_sync,
            x_file_size, x_lock,      x_unlock,         x_check_reserved, x_file_control, x_sector_size,
            x_device_chars, version >= 2 ? x_shm_map : nullptr, version >= 2 ? x_shm_lock : nullptr,
            version >= 2 ? x_shm_barrier : nullptr, version >= 2 ? x_shm_unmap : nullptr,
            version >= 3 ? x_fetch : nullptr, version >= 3 ? x_unfetch : nullptr};
}
constexpr sqlite3_io_methods METHODS[3] = {methods_of(1), methods_of(2), methods_of(3)};

sqlite3_vfs* lower(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

constexpr size_t aligned(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

int x_open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* p = reinterpret_cast<PacedFile*>(f);
    p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + aligned(sizeof(PacedFile)));
    p->fd = -1;
    p->since = 0;
    int rc = lower(v)->xOpen(lower(v), name, p->real, flags, out_flags);
    if (!p->real->pMethods) {
        p->base.pMethods = nullptr;
        return rc;
    }
    int version = p->real->pMethods->iVersion;
    // A layer that speaks version 2 or 3 may still lack shared memory (the engine's
    // "unix-none"): offered anyway, the engine would call through to nothing.
    if (version >= 2 && !p->real->pMethods->xShmMap) version = 1;
    p->base.pMethods = &METHODS[(version < 1 ? 1 : version > 3 ? 3 : version) - 1];
    // Only a database file being written is paced: the copy. Journals and the source are not.
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
        p->fd = ::open(name, O_RDONLY | O_CLOEXEC);
    return rc;
}

// The rest is the lower layer's own.
int x_delete(sqlite3_vfs* v, const char* n, int sync) { return lower(v)->xDelete(lower(v), n, sync); }
int x_access(sqlite3_vfs* v, const char* n, int flags, int* out) { return lower(v)->xAccess(lower(v), n, flags, out); }
int x_full_path(sqlite3_vfs* v, const char* n, int size, char* out) { return lower(v)->xFullPathname(lower(v), n, size, out); }
void* x_dl_open(sqlite3_vfs* v, const char* n) { return lower(v)->xDlOpen(lower(v), n); }
void x_dl_error(sqlite3_vfs* v, int n, char* out) { lower(v)->xDlError(lower(v), n, out); }
void (*x_dl_sym(sqlite3_vfs* v, void* h, const char* s))(void) { return lower(v)->xDlSym(lower(v), h, s); }
void x_dl_close(sqlite3_vfs* v, void* h) { lower(v)->xDlClose(lower(v), h); }
int x_randomness(sqlite3_vfs* v, int n, char* out) { return lower(v)->xRandomness(lower(v), n, out); }
int x_sleep(sqlite3_vfs* v, int us) { return lower(v)->xSleep(lower(v), us); }
int x_current_time(sqlite3_vfs* v, double* out) { return lower(v)->xCurrentTime(lower(v), out); }
int x_last_error(sqlite3_vfs* v, int n, char* out) { return lower(v)->xGetLastError ? lower(v)->xGetLastError(lower(v), n, out) : 0; }
int x_current_time_int64(sqlite3_vfs* v, sqlite3_int64* out) {
    sqlite3_vfs* l = lower(v);
    if (l->iVersion >= 2 && l->xCurrentTimeInt64) return l->xCurrentTimeInt64(l, out);
    double d = 0;
    int rc = l->xCurrentTime(l, &d);
    *out = sqlite3_int64(d * 86400000.0);
    return rc;
}

struct Layer {
    std::string name;
    sqlite3_vfs vfs{};
};

}  // namespace

const char* paced_vfs(const char* below) {
    // One layer per lower one, made once and kept for the process: the engine holds on to
    // a registered layer's address.
    static std::mutex m;
    static std::map<std::string, std::unique_ptr<Layer>> layers;
    std::lock_guard lock(m);
    sqlite3_vfs* l = sqlite3_vfs_find(below);
    if (!l) return below;
    std::unique_ptr<Layer>& layer = layers[l->zName];
    if (!layer) {
        auto made = std::make_unique<Layer>();
        made->name = std::string("paced-") + l->zName;
        sqlite3_vfs& v = made->vfs;
        v.iVersion = 2;
        v.szOsFile = int(aligned(sizeof(PacedFile)) + size_t(l->szOsFile));
        v.mxPathname = l->mxPathname;
        v.zName = made->name.c_str();
        v.pAppData = l;
        v.xOpen = x_open;
        v.xDelete = x_delete;
        v.xAccess = x_access;
        v.xFullPathname = x_full_path;
        v.xDlOpen = x_dl_open;
        v.xDlError = x_dl_error;
        v.xDlSym = x_dl_sym;
        v.xDlClose = x_dl_close;
        v.xRandomness = x_randomness;
        v.xSleep = x_sleep;
        v.xCurrentTime = x_current_time;
        v.xGetLastError = x_last_error;
        v.xCurrentTimeInt64 = x_current_time_int64;
        if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) return below;
        layer = std::move(made);
    }
    return layer->name.c_str();
}

}  // namespace db
