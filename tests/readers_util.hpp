#pragma once
// Two holds on the database for the tests of commands running side by side: the writer's
// mutex taken by another thread inside an open write transaction, and a gate at which
// every reader lent waits (inside the command that asked for it, which so keeps it).
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "db/db.hpp"
#include "db/shared.hpp"
#include "state/app_state.hpp"

namespace rt {

// The writer held until release(): its mutex, and a write transaction with `sql` in it,
// not committed (it is rolled back).
class HeldWriter {
public:
    HeldWriter(AppState& st, std::string sql) {
        std::promise<void> held;
        auto is_held = held.get_future();
        thread_ = std::thread([&st, sql, held = std::move(held), this]() mutable {
            auto guard = st.db.lock();
            db::exec_batch(guard.conn(), "BEGIN IMMEDIATE");
            db::exec_batch(guard.conn(), sql);
            held.set_value();
            release_.get_future().wait();
            db::exec_batch(guard.conn(), "ROLLBACK");
        });
        is_held.wait();
    }
    ~HeldWriter() { release(); }
    void release() {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

// While shut, every reader the pool lends waits here first (or only those of commands in
// one lane). Made before the commands it holds start, dropped after they have ended (the
// hook is the pool's, not guarded).
class ReaderGate {
public:
    explicit ReaderGate(std::optional<db::Lane> only = std::nullopt) {
        db::set_lend_hook_for_tests([this, only](db::Conn*) {
            if (only) {
                db::CommandScope* scope = db::CommandScope::current();
                if (!scope || scope->lane() != *only) return;
            }
            std::unique_lock lock(m_);
            ++waiting_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            --waiting_;
            cv_.notify_all();
        });
    }
    // Opens, and returns once every reader that waited has left the gate.
    ~ReaderGate() {
        open();
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return waiting_ == 0; });
        lock.unlock();
        db::set_lend_hook_for_tests(nullptr);
    }
    // True once `n` readers wait at the gate (within 10 s).
    bool waiting(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= n; });
    }
    int waiting_now() {
        std::lock_guard lock(m_);
        return waiting_;
    }
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_ = 0;
    bool open_ = false;
};

// Whether `f` is ready within `ms` milliseconds.
template <class F>
bool ready_within(F& f, int ms) {
    return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

}  // namespace rt
