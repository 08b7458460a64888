#pragma once
// Failed sign-ins per e-mail address, kept in memory only (a restart clears them).
#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace auth {

class SignInThrottle {
public:
    static constexpr int MAX_FAILURES = 10;
    static constexpr int64_t WINDOW_MS = 15 * 60'000;
    static constexpr int64_t LOCK_MS = 5 * 60'000;
    static constexpr size_t MAX_ADDRESSES = 10'000;

    // True while the address waits out its lock; a lock that has run out is forgotten.
    bool locked(const std::string& email, int64_t now);
    // Counts a failure; the one that makes MAX_FAILURES within WINDOW_MS starts the lock.
    void failed(const std::string& email, int64_t now);
    void succeeded(const std::string& email);
    size_t size();

private:
    struct Entry {
        std::array<int64_t, MAX_FAILURES> times{};  // ring of the latest failures
        int count = 0;                              // failures held in the ring
        int next = 0;
        int64_t locked_until = 0;
        std::list<std::string>::iterator order;
    };
    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_;  // least recently failed first: dropped first when full
};

}  // namespace auth
