#pragma once
// A power cut for the tests. A forked child records, in order, every change the program
// makes to the files of its data folder: through a file layer of the engine's that wraps
// the default "unix" one (set with db::set_vfs_for_tests), and through the backup's own
// seam (sys::set_file_op_hook_for_tests) for what it does outside the engine. The record
// is a file outside the folder, appended to with one write(2) per entry, so it survives
// the child's SIGKILL. The parent then rebuilds the folder, in a fresh directory, as a
// power cut after any prefix of that record could leave it.
//
// What a cut keeps, exactly:
// - A file's bytes are durable up to its last sync (xSync through the engine, fsync in the
//   backup). Each later write or truncate is dropped or kept; a kept write may be torn:
//   each 512-byte sector of its own range new or old. Nothing outside a write's range
//   changes: the unix layer claims powersafe overwrite, and the wrapper passes its
//   device characteristics and sector size through unchanged.
// - A name in a folder (a file created, deleted, renamed) is durable once that folder is
//   synced: by the backup's sync of its folder, by an xDelete asked to sync its folder,
//   and by the first sync of a journal or write-ahead log the engine opened with the
//   create flag (the unix layer syncs the folder then, once per open). Until then a cut
//   undoes it; a file's own sync never makes its name durable.
// - gym.db-shm is mapped, not written: it is never recorded and always lost (the engine
//   rebuilds it from the log at the next open).
// Folders themselves are taken as they were when the recording started.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace powercut {

// ---- the record, written in the child ----------------------------------------------

enum class Kind : uint8_t {
    Open = 1,    // the engine opened a file (flag: it was created); `handle` names it from then on
    Write,       // `num` = offset, `data` = the bytes
    Truncate,    // `num` = new size
    Sync,        // flag: the unix layer synced the file's folder too
    Delete,      // flag: the folder was synced after the unlink
    Create,      // the backup created an empty file
    FileSync,    // the backup synced a file by its name
    Rename,      // `path` moved over `to`
    FolderSync,  // the backup synced a folder
    Remove,      // the backup removed a file
    Step,        // the workload begins step `num` (`data`: what it is)
    Reply,       // step `num` was answered (`data`: the reply)
};

// Starts recording in this process (the child): registers the recording file layer as
// "powercut", makes it the program's, and sets the backup's seam. Paths under `folder`
// are recorded relative to it; `log` lies outside it.
void start_recording(const std::filesystem::path& log, const std::filesystem::path& folder);
void record_step(int64_t index, const std::string& what);
void record_reply(int64_t index, const std::string& reply);
// Waits for the change in progress to be recorded and lets no other be made: from then on
// the record is the folder's whole story, whenever the kill comes.
void hold_recording();

// ---- reading it back and rebuilding, in the parent ---------------------------------

struct Record {
    Kind kind;
    bool flag = false;
    uint32_t handle = 0;
    int64_t num = 0;
    std::string path, to, data;  // paths relative to the folder
};
std::vector<Record> read_log(const std::filesystem::path& log);
std::string describe(const Record& r);

enum class Loss {
    Synced,  // every write since its file's last sync dropped
    Kept,    // every write and every change of names kept: a clean kill, not a power cut
    Subset,  // each write since its file's last sync kept or dropped at random
    Torn,    // as Subset, and each file's last such write torn at 512 bytes
};
const char* loss_name(Loss l);

// The folder's files as the record up to some point leaves them.
class Model {
public:
    // Reads the folder as it stands: closed cleanly, every byte and name durable.
    explicit Model(const std::filesystem::path& folder);
    // The next record; with `ignore_syncs` a sync of a file or a folder counts as not made.
    void apply(const Record& r, bool ignore_syncs);
    // The folder after a cut now, written into `dir` (made empty first); `rng` picks which
    // writes are lost and how the torn ones tear.
    void rebuild(Loss loss, std::mt19937_64& rng, const std::filesystem::path& dir) const;
    // A file's bytes as the program left them (every write kept), if the name is there.
    std::optional<std::string> current(const std::string& name) const;
    // Writes made to a file since its last sync.
    bool pending(const std::string& name) const;
    // Records the model could not place: something changed the folder unrecorded.
    const std::vector<std::string>& errors() const { return errors_; }

private:
    struct Change {
        bool truncate;
        int64_t at;  // offset, or the new size
        std::string data;
    };
    struct Inode {
        std::string durable, current;
        std::vector<Change> since_sync;
    };
    struct Handle {
        int inode;
        std::string path;
    };
    int inode_of(const std::string& name, const char* what);
    void sync_inode(int inode);
    void sync_folder(const std::string& folder);
    std::vector<std::string> folders_;  // as they were at the start
    std::vector<Inode> inodes_;
    std::map<std::string, int> durable_names_, current_names_;
    std::map<uint32_t, Handle> handles_;
    std::vector<std::string> errors_;
};

}  // namespace powercut
