#pragma once
// Failed sign-ins per e-mail address, kept in memory only (a restart clears them). Part of
// the shared state (AppState holds one); sign-in (auth) is what uses it.
#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

class SignInThrottle {
public:
    static constexpr int MAX_FAILURES = 10;
    static constexpr int64_t WINDOW_MS = 15 * 60'000;
    static constexpr int64_t LOCK_MS = 5 * 60'000;
    static constexpr size_t MAX_ADDRESSES = 10'000;

    // True while the address waits out its lock; a lock that has run out is forgotten.
    bool locked(const std::string& email, int64_t now);
    // Takes a slot for one password check, before the check runs: refused while the
    // address waits out its lock, and while the checks in flight would make MAX_FAILURES
    // with the failures of the window. However many guesses arrive at once, no more are
    // checked than the limit allows.
    bool reserve(const std::string& email, int64_t now);
    // Counts a failure (and ends its slot, if any); the one that makes MAX_FAILURES within
    // WINDOW_MS starts the lock.
    void failed(const std::string& email, int64_t now);
    // The password was right: the slot is given back and the count starts again.
    void succeeded(const std::string& email);
    // The slot is given back and nothing is counted.
    void release(const std::string& email);
    size_t size();

private:
    struct Entry {
        std::array<int64_t, MAX_FAILURES> times{};  // ring of the latest failures
        int count = 0;                              // failures held in the ring
        int next = 0;
        int64_t locked_until = 0;
        int pending = 0;                            // slots taken by checks in flight
        std::list<std::string>::iterator order;
    };
    Entry& entry(const std::string& email);  // made when missing (the oldest may go); mu_ held
    void forget_if_idle(std::unordered_map<std::string, Entry>::iterator it);
    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_;  // least recently failed first: dropped first when full
};
