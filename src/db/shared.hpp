#pragma once
// The one connection behind one process-wide mutex.
#include <filesystem>
#include <mutex>

#include "db/db.hpp"

namespace db {

class Shared;

// Holds the mutex for the rest of a command. Released on every path; when it is
// released while an exception unwinds, the dispatcher decides whether that was an
// abnormal end (anything but CommandError), which poisons the mutex for good.
class Guard {
public:
    explicit Guard(Shared& s);
    ~Guard();
    Guard(Guard&& o) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    Conn* conn() const { return conn_; }
private:
    Shared* s_;
    Conn* conn_;
    int uncaught_;
};

class Shared {
public:
    Shared() = default;
    explicit Shared(Conn* c) : conn_(c) {}
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Waits for the mutex; throws "poisoned lock: another task failed inside" once broken.
    Guard lock();
    Conn* unlocked_conn() const { return conn_; }   // start-up and tests only

    // Called by the dispatcher after a handler ended.
    void ended_ordinarily() { released_in_unwind_ = false; }
    void ended_abnormally() { if (released_in_unwind_) poisoned_ = true; released_in_unwind_ = false; }
    bool poisoned() const { return poisoned_; }

private:
    friend class Guard;
    Conn* conn_ = nullptr;
    std::mutex m_;
    bool poisoned_ = false;
    bool released_in_unwind_ = false;
};

// Opens a connection with the program's options (read-write, create, URI names,
// no engine mutex, extended result codes, busy timeout 5000 ms). The first call also
// gives every connection of the process the SQL aggregate money_sum(x): SUM added in
// 128 bits, answering the nearest 64-bit value instead of failing on overflow.
// Fails with "<engine message>: <path>" when the file cannot be opened.
Conn* open_connection(const std::filesystem::path& path);
void close_connection(Conn* c);

}  // namespace db
