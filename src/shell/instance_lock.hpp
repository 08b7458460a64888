#pragma once
// One program per gym: the window and gym --serve each hold an exclusive lock on a file
// beside the database ("gym.db.lock") for the life of the process, taken before start-up
// opens anything. The system drops it when the process ends, however it ends, so a
// crash leaves nothing to clean up; the file itself stays.
#include <filesystem>
#include <string>

namespace shell {

// The lock's file for the database at `db_path`: the same name with ".lock" added.
std::filesystem::path lock_file_for(const std::filesystem::path& db_path);

class InstanceLock {
public:
    enum class State {
        Taken,        // this process holds it
        Busy,         // another process does
        Unavailable,  // no lock file could be made (error() says why)
    };
    // What the holder wrote into the file about itself; pid 0 when unknown.
    struct Holder {
        long pid = 0;
        std::string host;  // "window" or "serve"
    };

    // Tries once, without waiting. Once taken, `host` and the process id are written
    // into the file for a later start to read.
    InstanceLock(const std::filesystem::path& db_path, std::string host);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Busy only: tries again; true once taken.
    bool retry();

    State state() const { return state_; }
    const std::filesystem::path& file() const { return file_; }
    const std::string& error() const { return error_; }
    Holder holder() const;
    // The refusal of a start on a busy database, in English, naming the files.
    std::string busy_text() const;
    // Unavailable: the warning of a start that goes on without the lock (start-up then
    // tells what is wrong with the folder, if anything).
    std::string unavailable_text() const;

private:
    bool try_take();

    std::filesystem::path db_, file_;
    std::string host_, error_;
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace shell
