/*
 * Limits sign-in attempts per email, holding its counts in a map and its order of use in a list,
 * both under one mutex. An attempt first calls reserve(), which counts it as pending, and then
 * ends with one of failed(), succeeded() or release(), which gives that place back. Enough
 * failures within WINDOW_MS lock the address for LOCK_MS.
 */
#include "state/signin_throttle.hpp"


SignInThrottle::Entry& SignInThrottle::entry(const std::string& email) {
    auto it = entries_.find(email);
    if (it != entries_.end()) {
        // Splicing moves the node without invalidating the stored iterator, so the front stays the
        // least recently used address.
        order_.splice(order_.end(), order_, it->second.order);
        return it->second;
    }
    if (entries_.size() >= MAX_ADDRESSES) {
        // The map goes first, since its key is read from the list's front node.
        entries_.erase(order_.front());
        order_.pop_front();
    }
    it = entries_.emplace(email, Entry{}).first;
    it->second.order = order_.insert(order_.end(), email);
    return it->second;
}

// Erases the entry when nothing is left to remember; the caller's iterator is then invalid.
void SignInThrottle::forget_if_idle(std::unordered_map<std::string, Entry>::iterator it) {
    const Entry& e = it->second;
    if (e.count != 0 || e.pending != 0 || e.locked_until != 0) return;
    order_.erase(e.order);
    entries_.erase(it);
}

bool SignInThrottle::locked(const std::string& email, int64_t now) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end() || it->second.locked_until == 0) return false;
    if (now < it->second.locked_until) return true;
    // The wait is over: the address starts again with no failures.
    it->second.locked_until = 0;
    it->second.count = 0;
    forget_if_idle(it);
    return false;
}

bool SignInThrottle::reserve(const std::string& email, int64_t now) {
    std::lock_guard lock(mu_);
    Entry& e = entry(email);
    if (e.locked_until != 0) {
        if (now < e.locked_until) return false;
        e.locked_until = 0;  // the wait is over: a fresh start
        e.count = 0;
    }
    int recent = 0;  // of the failures in the ring, newest first
    for (int k = 1; k <= e.count; ++k)
        if (now - e.times[size_t((e.next - k + MAX_FAILURES) % MAX_FAILURES)] < WINDOW_MS) ++recent;
    // Pending attempts count as possible failures, so parallel ones cannot pass the limit
    // together: with a limit of ten, 7 recent and 3 pending refuse the next.
    if (recent + e.pending >= MAX_FAILURES) return false;
    ++e.pending;
    return true;
}

void SignInThrottle::failed(const std::string& email, int64_t now) {
    std::lock_guard lock(mu_);
    Entry& e = entry(email);
    if (e.pending > 0) --e.pending;
    if (e.locked_until != 0) return;
    e.times[size_t(e.next)] = now;
    e.next = (e.next + 1) % MAX_FAILURES;
    if (e.count < MAX_FAILURES) ++e.count;
    if (e.count < MAX_FAILURES) return;
    // The ring is full: its oldest entry (the next slot) is the first of the last ten.
    if (now - e.times[size_t(e.next)] < WINDOW_MS) {
        e.locked_until = now + LOCK_MS;
        // next stays where it is, as count alone says how many slots are valid.
        e.count = 0;
    }
}

void SignInThrottle::succeeded(const std::string& email) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end()) return;
    Entry& e = it->second;
    if (e.pending > 0) --e.pending;
    e.count = 0;
    e.next = 0;
    e.locked_until = 0;
    forget_if_idle(it);
}

void SignInThrottle::release(const std::string& email) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(email);
    if (it == entries_.end()) return;
    if (it->second.pending > 0) --it->second.pending;
    forget_if_idle(it);
}

size_t SignInThrottle::size() {
    std::lock_guard lock(mu_);
    return entries_.size();
}
