// Crash safety: a child process runs one writing command in a loop through the
// dispatcher and is killed with SIGKILL at a random moment; the database it leaves is
// reopened through the real start-up, must pass the engine's integrity check and keep
// every invariant the commands promise, and the next command must work.
#include <chrono>
#include <cstdlib>

#include "crash_util.hpp"
#include "startup/startup.hpp"

namespace {

using namespace crash;
using Clock = std::chrono::steady_clock;

uint64_t seed() {
    const char* s = std::getenv("GYM_CRASH_SEED");
    return s && *s ? std::strtoull(s, nullptr, 10) : 2025;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Calls numbered base, base + 1, ... in the child; one byte per finished call to the parent.
[[noreturn]] void run_child(const Gym& g, const Command& cmd, int64_t base, Pipe& pipe) {
    pipe.close_read();
    try {
        auto st = app::open_state(g.db);
        pipe.put("R");
        for (int64_t i = 0; i < 900; ++i) {
            auto r = call(*st, cmd, cmd.body(g, base + i, IMPORT_ROWS));
            if (!r.ok) {
                pipe.put("E" + r.text);
                _exit(2);
            }
            pipe.put(".");
        }
    } catch (const std::exception& e) {
        pipe.put(std::string("E") + e.what());
        _exit(3);
    }
    for (;;) ::pause();  // waits for the kill
}

struct Plan {
    const char* command;
    int kills;
    bool spills;  // its transaction outgrows the page cache: frames reach the log before the commit
};

void PrintTo(const Plan& p, std::ostream* os) { *os << p.command << ", " << p.kills << " kills"; }

struct Tally {
    int kills = 0;
    int64_t finished = 0;       // calls the children finished before their kill
    int killed_in_first = 0;    // kills that landed before the first call finished
    int in_startup = 0;         // kills that landed in the start-up after an earlier crash
    int in_tx = 0;              // kills that left frames after the log's last commit: inside a write transaction
    double ms = 0;
};

// At least 200 kills across the six commands; each command is its own test, so ctest
// runs them side by side. The import takes seconds under the sanitizers: fewer kills,
// each of them inside one 10,000-row call.
constexpr Plan PLANS[] = {{"add_member", 50, false},   {"import_members", 12, true}, {"checkout", 45, false},
                          {"renew_member", 50, false}, {"close_shift", 30, false},   {"backup_now", 30, false}};
constexpr int planned_kills() {
    int n = 0;
    for (const Plan& p : PLANS) n += p.kills;
    return n;
}
static_assert(planned_kills() >= 200);

struct CrashSafety : ::testing::TestWithParam<Plan> {};

TEST_P(CrashSafety, SigkillAtRandomMomentsLeavesASoundDatabase) {
    const Plan& plan = GetParam();
    const uint64_t s = seed();
    // Each command draws from its own stream of the one seed.
    uint32_t index = 0;
    while (std::string(PLANS[index].command) != plan.command) ++index;
    std::seed_seq seq{uint32_t(s), uint32_t(s >> 32), index};
    std::mt19937_64 rng(seq);
    {
        SCOPED_TRACE(plan.command);
        const Command& cmd = command(plan.command);
        const bool import = std::string(plan.command) == "import_members";
        const auto started = Clock::now();
        Gym g;
        // The import's file is put back to its first state when it grows large.
        const fs::path pristine = g.dir.path / "pristine.db";
        fs::copy_file(g.db, pristine);

        // One call's duration sets how long a child may run before its kill: the kills
        // spread over the first calls, most of them inside one.
        double call_ms, open_ms;
        {
            auto t = Clock::now();
            fx::TestApp app(g.db);
            open_ms = ms_since(t);
            t = Clock::now();
            auto r = call(*app.state, cmd, cmd.body(g, 0, IMPORT_ROWS));
            ASSERT_TRUE(r.ok) << r.text;
            call_ms = std::max(ms_since(t), 0.5);
        }
        const double span_ms = import ? call_ms * 1.3 : call_ms * 4;

        Tally tally;
        bool unchecked = false;  // the last kill's file was left as it was for this child to open
        for (int k = 1; k <= plan.kills; ++k) {
            SCOPED_TRACE("kill " + std::to_string(k));
            const int64_t base = int64_t(k) * 1000;
            Pipe pipe;
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) run_child(g, cmd, base, pipe);
            pipe.close_write();
            // After an unchecked kill the child's own start-up rolls the crash back, and
            // this kill may land in that start-up too.
            const bool early = unchecked;
            if (!early) {
                ASSERT_TRUE(pipe.wait_byte()) << "the child did not start";
            }
            std::uniform_real_distribution<double> delay(0, span_ms + (early ? open_ms * 2 : 0));
            ::usleep(useconds_t(delay(rng) * 1000));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::string out = pipe.drain();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << out;
            ASSERT_EQ(out.find('E'), std::string::npos) << "a call failed in the child: " << out.substr(out.find('E'));
            tally.in_startup += early && out.find('R') == std::string::npos;
            auto done = int64_t(std::count(out.begin(), out.end(), '.'));
            tally.finished += done;
            tally.killed_in_first += done == 0;
            ++tally.kills;
            tally.in_tx += frames_after_last_commit(g.db.string() + "-wal") > 0;

            // Every fifth file is not checked here: the next child opens it as the crash left it.
            unchecked = k % 5 == 0 && k < plan.kills;
            if (unchecked) continue;
            {
                fx::TestApp app(g.db);
                auto broken = broken_invariants(app.conn());
                auto backups = broken_backups(g.db, true);
                broken.insert(broken.end(), backups.begin(), backups.end());
                ASSERT_TRUE(broken.empty()) << "after " << done << " finished calls: " << ::testing::PrintToString(broken);
                // The next command works on what the crash left.
                auto r = call(*app.state, cmd, cmd.body(g, base + 999, NEXT_IMPORT_ROWS));
                ASSERT_TRUE(r.ok) << "the next call failed: " << r.text;
                broken = broken_invariants(app.conn());
                backups = broken_backups(g.db);
                broken.insert(broken.end(), backups.begin(), backups.end());
                ASSERT_TRUE(broken.empty()) << "after the next call: " << ::testing::PrintToString(broken);
                if (import && app.count("SELECT COUNT(*) FROM members") > IMPORT_ROWS) {
                    app.state.reset();
                    fs::copy_file(pristine, g.db, fs::copy_options::overwrite_existing);
                }
            }
        }
        tally.ms = ms_since(started);
        std::printf("[crash] seed %llu (GYM_CRASH_SEED changes it): %-15s %3d kills (%2d before its first call finished, %d of them in the start-up "
                    "after a crash), %2d left frames after the log's last commit (inside a transaction), %4lld calls finished, one call %.1f ms, %.1f s\n",
                    static_cast<unsigned long long>(s), plan.command, tally.kills, tally.killed_in_first, tally.in_startup, tally.in_tx,
                    static_cast<long long>(tally.finished), call_ms, tally.ms / 1000);
        std::fflush(stdout);
        EXPECT_EQ(tally.kills, plan.kills);
        // The kills do land inside transactions, where the log holds their unfinished part.
        if (plan.spills) {
            EXPECT_GT(tally.in_tx, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashSafety, ::testing::ValuesIn(PLANS),
                         [](const ::testing::TestParamInfo<Plan>& info) { return std::string(info.param.command); });

}  // namespace
