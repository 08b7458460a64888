/*
 * Counts failed sign-ins per address and locks an address after ten failures inside fifteen
 * minutes. failed writes into a ring per address, locked tells whether the wait still runs, and
 * succeeded wipes the address. The map and the recency list change together under one mutex, and
 * an entry holds its own place in the list. failed does not clear a lock that has run out, so
 * locked has to be called before it.
 */
#include "auth/throttle.hpp"

namespace auth {

bool SignInThrottle::locked(const std::string& email, int64_t now) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end() || it->second.locked_until == 0) return false;
    if (now < it->second.locked_until) return true;
    // The wait is over: the address starts again with no failures.
    order_.erase(it->second.order);
    entries_.erase(it);
    return false;
}

void SignInThrottle::failed(const std::string& email, int64_t now) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end()) {
        if (entries_.size() >= MAX_ADDRESSES) {
            // The key is read from the list, so the map entry goes before the list node.
            entries_.erase(order_.front());
            order_.pop_front();
        }
        it = entries_.emplace(email, Entry{}).first;
        it->second.order = order_.insert(order_.end(), email);
    } else {
        order_.splice(order_.end(), order_, it->second.order);
    }
    Entry& e = it->second;
    if (e.locked_until != 0) return;
    e.times[size_t(e.next)] = now;
    e.next = (e.next + 1) % MAX_FAILURES;
    if (e.count < MAX_FAILURES) ++e.count;
    if (e.count < MAX_FAILURES) return;
    // The ring is full: its oldest entry (the next slot) is the first of the last ten.
    if (now - e.times[size_t(e.next)] < WINDOW_MS) {
        // A tenth failure 899,999 ms after the first locks; at 900,000 ms it does not.
        e.locked_until = now + LOCK_MS;
        e.count = 0;
    }
}

void SignInThrottle::succeeded(const std::string& email) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end()) return;
    order_.erase(it->second.order);
    entries_.erase(it);
}

size_t SignInThrottle::size() {
    std::lock_guard lock(mu_);
    return entries_.size();
}

}  // namespace auth
