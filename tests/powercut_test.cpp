// Power cuts. A forked child runs a fixed mix of the writing commands through the
// dispatcher, on a file in the write-ahead log, with two restarts of the program (each
// with its daily backup), while every change to the data folder's files is recorded
// (powercut_model.hpp). The folder is then rebuilt, in a fresh directory, as a power cut
// at a few hundred points of that record could leave it, under each loss model, and
// opened by the program's own start-up: the database must be sound, every command whose
// reply the child had received must be there in full, none half-applied, and every
// backup whole (the earlier one or the new one under its name, never a damaged file).
//
// GYM_POWERCUT_SEED changes the seeds, GYM_POWERCUT_CUTS the cut points per case (make
// powercut-long runs many of both); GYM_POWERCUT_IGNORE_SYNCS=1 makes the model take
// every sync as not made, which must fail.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>

#include "crash_util.hpp"
#include "db/shared.hpp"
#include "powercut_model.hpp"
#include "startup/startup.hpp"

namespace {

using namespace crash;
using powercut::Loss;
namespace pc = powercut;
using SteadyClock = std::chrono::steady_clock;

// The log is copied into gym.db every few commands, not once per thousand pages.
constexpr int CHECKPOINT_PAGES = 32;
constexpr int ROUNDS = 6;
constexpr int64_t DAY_MS = 86'400'000;
constexpr uint64_t SEEDS[] = {1, 2, 3};
constexpr int CUTS_PER_CASE = 35;

uint64_t env_u64(const char* name, uint64_t fallback) {
    const char* s = std::getenv(name);
    return s && *s ? std::strtoull(s, nullptr, 10) : fallback;
}

// The wall clock of the gym and of every run: 10:00 on 2026-06-01 at UTC+2 when the
// process started, moving on as time passes, plus whole days (the workload's second
// restart is on the next day). A forked child keeps its parent's start.
constexpr int64_t MORNING_MS = 1'780'300'800'000;
const SteadyClock::time_point g_process_start = SteadyClock::now();
std::atomic<int64_t> g_days{0};
void set_clock(int64_t days) {
    g_days = days;
    db::set_clock_for_tests([] {
        using namespace std::chrono;
        return MORNING_MS + duration_cast<milliseconds>(SteadyClock::now() - g_process_start).count() + g_days * DAY_MS;
    });
}
struct ClockFrom {
    explicit ClockFrom(int64_t days) { set_clock(days); }
    ~ClockFrom() { db::set_clock_for_tests(nullptr); }
};

// A restart is a clean stop and the start-up, with its daily backup: of the day made
// anew over the earlier one (its marker cleared), or on the next day.
enum class Restart { None, First, SameDay, NextDay };

struct Step {
    const Command* cmd;
    Restart restart;
    int64_t n;
    std::string title() const {
        switch (restart) {
        case Restart::None: return cmd->title();
        case Restart::First: return "start-up";
        case Restart::SameDay: return "restart, the daily backup again";
        case Restart::NextDay: return "restart on the next day";
        }
        return "";
    }
    bool backs_up() const { return restart == Restart::SameDay || restart == Restart::NextDay ||
                                   (cmd && std::string(cmd->name) == "backup_now"); }
};

// Each round registers a member with a debt, then in an order the seed picks: a member it
// referred, its check-in and a payment toward its balance, a sale of two products, a
// renewal, an import of 100 rows and a backup.
std::vector<Step> workload(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Step> steps{{nullptr, Restart::First, 0}};
    for (int r = 0; r < ROUNDS; ++r) {
        const int64_t n = r + 1;
        steps.push_back({&command("add_member with a debt"), Restart::None, n});
        std::vector<Step> rest;
        for (const char* c : {"add_member with a referral", "log_checkin", "collect_member_payment", "checkout",
                              "renew_member", "import_members", "backup_now"})
            rest.push_back({&command(c), Restart::None, n});
        std::shuffle(rest.begin(), rest.end(), rng);
        steps.insert(steps.end(), rest.begin(), rest.end());
        if (r == 1) steps.push_back({nullptr, Restart::SameDay, n});
        if (r == 3) steps.push_back({nullptr, Restart::NextDay, n});
    }
    return steps;
}

[[noreturn]] void run_child(const Gym& g, const std::vector<Step>& steps, const fs::path& log, Pipe& pipe) {
    pipe.close_read();
    try {
        pc::start_recording(log, g.dir.path);
        db::set_checkpoint_pages_for_tests(CHECKPOINT_PAGES);
        std::unique_ptr<AppState> st;
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            pc::record_step(int64_t(i), s.title());
            if (s.restart != Restart::None) {
                if (s.restart == Restart::SameDay) db::set_setting(st->db.unlocked_conn(), "last_auto_backup", "");
                st.reset();
                if (s.restart == Restart::NextDay) ++g_days;
                st = app::open_state(g.db);
                Json reply = Json::object();
                if (s.backs_up()) reply["backup"] = "gym-" + db::today_str() + "-auto.db";
                pc::record_reply(int64_t(i), reply.dump());
                continue;
            }
            auto r = call(*st, *s.cmd, s.cmd->body(g, s.n, NEXT_IMPORT_ROWS));
            if (!r.ok) {
                pipe.put("E" + s.title() + ": " + r.text);
                _exit(2);
            }
            pc::record_reply(int64_t(i), r.text);
        }
        // The checkpointer may still be at work: the kill comes between two recorded changes.
        pc::hold_recording();
        pipe.put(".");
    } catch (const std::exception& e) {
        pipe.put(std::string("E") + e.what());
        _exit(3);
    }
    for (;;) ::pause();  // waits for the kill
}

// Every file of a folder but gym.db-shm, with a digest of its bytes.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().string().ends_with("-shm")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        out.push_back(e.path().lexically_relative(folder).string() + " " + std::to_string(bytes.size()) + " bytes, " +
                      std::to_string(std::hash<std::string>{}(bytes)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A backup a step made: the name it moved its copy over, the file that had that name
// before (if any), and the copy it made.
struct Backup {
    std::string name;  // under backups/
    std::optional<std::string> earlier;
    std::string made;
};

// One recorded run: the prepared folder as it was, the steps, the record, the backups.
struct Recording {
    std::vector<Step> steps;
    std::optional<pc::Model> start;
    std::vector<pc::Record> log;
    std::map<size_t, Backup> backups;  // by step
    double ms = 0;
};

void record(uint64_t seed, Recording& out) {
    const auto started = SteadyClock::now();
    ClockFrom clock(0);
    Gym g;
    fx::TempDir outside;  // the record lies outside the data folder
    out.steps = workload(seed);
    out.start.emplace(g.dir.path);
    const fs::path log = outside.path / "record";
    Pipe pipe;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) run_child(g, out.steps, log, pipe);
    pipe.close_write();
    pipe.wait_byte();  // the end of the workload, or its failure
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string said = pipe.drain();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the workload failed: " << said;
    out.log = pc::read_log(log);
    // The record is whole: played to its end with every write kept, it rebuilds the folder
    // exactly as the child left it (but the mapped gym.db-shm). On the way, each backup
    // step's earlier file and new copy.
    pc::Model end = *out.start;
    size_t step = 0;
    for (const pc::Record& r : out.log) {
        if (r.kind == pc::Kind::Step) step = size_t(r.num);
        if (r.kind == pc::Kind::Rename && r.to.starts_with("backups/"))
            out.backups[step] = {r.to.substr(8), end.current(r.to), {}};
        end.apply(r, false);
        if (r.kind == pc::Kind::Reply && out.backups.count(step))
            out.backups[step].made = end.current("backups/" + out.backups[step].name).value_or("");
    }
    for (size_t i = 0; i < out.steps.size(); ++i)
        EXPECT_EQ(out.backups.count(i), size_t(out.steps[i].backs_up())) << "step " << i << " " << out.steps[i].title();
    fx::TempDir replayed;
    std::mt19937_64 unused;
    end.rebuild(Loss::Kept, unused, replayed.path);
    EXPECT_EQ(end.errors(), std::vector<std::string>{});
    EXPECT_EQ(listing(replayed.path), listing(g.dir.path)) << "the record missed a change of the folder";
    out.ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count();
}

// ---- what an answered command leaves behind ------------------------------------------

struct Expect {
    std::string what;
    std::string sql;  // counts the rows
    db::Params params;
    int64_t want;
    bool at_least = false;
};

std::vector<Expect> expectations(const Step& s, const Json& reply, int64_t renewals) {
    if (!s.cmd) return {};
    const std::string t = s.cmd->title();
    const std::string d = debtor_id(s.n);
    if (t == "add_member with a debt")
        return {{"the member " + d, "SELECT COUNT(*) FROM members WHERE id = ?1 AND remaining_amount > 0", {d}, 1},
                {"its period", "SELECT COUNT(*) FROM subscriptions WHERE member_id = ?1 AND kind = 'new'", {d}, 1},
                {"its payment",
                 "SELECT COUNT(*) FROM payments WHERE member_id = ?1 AND kind = 'subscription' AND amount = ?2",
                 {d, DEBT_PAID}, 1},
                {"its card", "SELECT COUNT(*) FROM qr_codes WHERE code = ?2 AND assigned_member_id = ?1",
                 {d, "MEM-" + d}, 1}};
    if (t == "add_member with a referral") {
        const std::string f = "F" + std::to_string(s.n);
        std::vector<Expect> e = {
            {"the member " + f, "SELECT COUNT(*) FROM members WHERE id = ?1 AND referred_by = ?2", {f, d}, 1},
            {"its referral", "SELECT COUNT(*) FROM referrals WHERE referred_id = ?1 AND referrer_id = ?2", {f, d}, 1},
            {"its period", "SELECT COUNT(*) FROM subscriptions WHERE member_id = ?1", {f}, 1},
            {"its payment", "SELECT COUNT(*) FROM payments WHERE member_id = ?1 AND amount = ?2", {f, MEMBER_PAID}, 1}};
        if (reply.is_object())
            e.push_back({"the referrer's reward up to " + reply["newEndDate"].get<std::string>(),
                         "SELECT COUNT(*) FROM members WHERE id = ?1 AND subscription_end_date >= ?2",
                         {d, reply["newEndDate"].get<std::string>()}, 1});
        return e;
    }
    if (t == "log_checkin")
        return {{"the visit of " + d, "SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1", {d},
                 reply["totalVisits"].get<int64_t>(), true}};
    if (t == "collect_member_payment")
        return {{"the payment toward " + d + "'s balance",
                 "SELECT COUNT(*) FROM payments WHERE member_id = ?1 AND kind = 'installment' AND amount = ?2",
                 {d, DEBT_COLLECTED}, 1},
                {"the balance the reply named",
                 "SELECT COUNT(*) FROM members WHERE id = ?1 AND paid_amount = ?2 AND remaining_amount = ?3",
                 {d, reply["paidAmount"].get<int64_t>(), reply["remainingAmount"].get<int64_t>()}, 1}};
    if (t == "checkout") {
        const std::string id = reply["id"].get<std::string>();
        return {{"the sale " + id, "SELECT COUNT(*) FROM orders WHERE id = ?1", {id}, 1},
                {"its two lines", "SELECT COUNT(*) FROM order_items WHERE order_id = ?1", {id}, 2},
                {"its stock movements", "SELECT COUNT(*) FROM stock_movements WHERE ref_id = ?1", {id}, 2},
                {"its ledger row", "SELECT COUNT(*) FROM payments WHERE ref_id = ?1 AND kind = 'pos'", {id}, 1}};
    }
    if (t == "renew_member")
        return {{"the renewals answered so far",
                 "SELECT COUNT(*) FROM subscriptions WHERE member_id = 'R1' AND kind = 'renewal'", {}, renewals, true},
                {"their payments", "SELECT COUNT(*) FROM payments WHERE member_id = 'R1' AND kind = 'renewal'", {},
                 renewals, true},
                {"the period the reply named",
                 "SELECT COUNT(*) FROM members WHERE id = 'R1' AND subscription_end_date = ?1",
                 {reply["subscriptionEndDate"].get<std::string>()}, 1}};
    if (t == "import_members")
        return {{"the imported batch " + std::to_string(s.n), "SELECT COUNT(*) FROM members WHERE notes = ?1",
                 {"batch-" + std::to_string(s.n)}, reply["imported"].get<int64_t>()}};
    return {};
}

std::vector<std::string> missing(db::Conn* c, const std::vector<Expect>& expected) {
    std::vector<std::string> out;
    for (const Expect& e : expected) {
        int64_t n = db::q_i64(c, e.sql, e.params);
        if (e.at_least ? n < e.want : n != e.want)
            out.push_back(e.what + ": " + std::to_string(n) + " rows, " + (e.at_least ? "at least " : "") +
                          std::to_string(e.want) + " answered");
    }
    return out;
}

// A step the child had the reply of: what it left behind, and the backup it made.
struct Answered {
    size_t step;
    std::vector<Expect> expected;
    std::string backup;  // the file name under backups/, for a backup
};

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Under a backup's name lies the earlier file or the whole new copy while the step runs,
// and the new copy once it answered, until a later step makes that name anew.
std::vector<std::string> wrong_backups(const fs::path& dir, const Recording& rec, size_t step, bool answered) {
    std::vector<std::string> out;
    for (auto it = rec.backups.begin(); it != rec.backups.end() && it->first <= step; ++it) {
        const Backup& b = it->second;
        bool remade = false;
        for (auto later = std::next(it); later != rec.backups.end() && later->first <= step; ++later)
            remade |= later->second.name == b.name;
        if (remade) continue;
        const bool running = it->first == step && !answered;
        const std::optional<std::string> bytes = read_file(dir / "backups" / b.name);
        if (bytes == b.made || (running && bytes == b.earlier)) continue;
        out.push_back(b.name + (running ? " is neither the earlier file nor the new copy" : " is not the copy made") +
                      (bytes ? ": " + std::to_string(bytes->size()) + " bytes" : ": missing"));
    }
    return out;
}

// Every answered backup holds what was answered before it; then the program's start-up
// opens the database, which keeps every invariant and holds every answered command.
std::vector<std::string> check_folder(const fs::path& dir, const std::vector<Answered>& answered) {
    const fs::path db_path = dir / "gym.db";
    std::vector<std::string> out = broken_backups(db_path, true);
    std::vector<Expect> before;
    for (const Answered& a : answered) {
        if (!a.backup.empty()) {
            const fs::path file = dir / "backups" / a.backup;
            if (!fs::exists(file)) {
                out.push_back("the answered backup " + a.backup + " is missing");
            } else {
                db::Conn* b = nullptr;
                try {
                    b = db::open_connection(file);
                    for (auto& m : missing(b, before)) out.push_back(a.backup + ": " + m);
                } catch (const std::exception& e) {
                    out.push_back(a.backup + ": " + e.what());
                }
                db::close_connection(b);
            }
        }
        before.insert(before.end(), a.expected.begin(), a.expected.end());
    }
    std::unique_ptr<AppState> st;
    try {
        st = app::open_state(db_path);
    } catch (const std::exception& e) {
        out.push_back(std::string("the start-up failed: ") + e.what());
        return out;
    }
    try {
        db::Conn* c = st->db.unlocked_conn();
        for (auto& b : broken_invariants(c)) out.push_back(b);
        for (auto& m : missing(c, before)) out.push_back(m);
    } catch (const std::exception& e) {
        out.push_back(std::string("reading the database: ") + e.what());
    }
    return out;
}

// ---- cutting the record --------------------------------------------------------------

// A fresh directory for a rebuilt folder, in memory where the machine has /dev/shm: the
// start-up's syncs then cost nothing, and a few hundred of them fit in the time.
struct Scratch {
    fs::path path;
    Scratch() {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        std::string pattern = ((fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) ? shm : fs::temp_directory_path()) /
                              "gym-powercut-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Whether the log has started over (its header written anew at its start, over the
// frames a checkpoint copied) and the first commit into it is not synced yet.
struct LogStart {
    bool open = false, framed = false;
    void see(const pc::Record& r) {
        if (r.path != "gym.db-wal") return;
        if (r.kind == pc::Kind::Write && r.num == 0) open = true, framed = false;
        else if (r.kind == pc::Kind::Write) framed = true;
        else if (r.kind == pc::Kind::Sync && framed) open = false;
    }
};

// Cut points, counted per file: after the k-th write to gym.db (inside a checkpoint,
// between its writes and its sync), after the k-th change of the log, of the log as it
// starts over, of backup_now's files, of the daily backup's, and anywhere. A cut at i
// keeps records [0, i).
std::vector<size_t> choose_cuts(const Recording& rec, std::mt19937_64& rng, int count) {
    std::vector<std::vector<size_t>> pools(6);
    std::string step;
    LogStart log_start;
    for (size_t i = 0; i < rec.log.size(); ++i) {
        const pc::Record& r = rec.log[i];
        if (r.kind == pc::Kind::Step) step = r.data;
        log_start.see(r);
        const bool on_wal = r.path == "gym.db-wal";
        if (r.path == "gym.db" && r.kind == pc::Kind::Write) pools[0].push_back(i + 1);
        if (on_wal) pools[1].push_back(i + 1);
        if (on_wal && log_start.open) pools[2].push_back(i + 1);
        if (r.path.starts_with("backups/")) pools[step == "backup_now" ? 3 : 4].push_back(i + 1);
        pools[5].push_back(i + 1);
    }
    std::set<size_t> cuts;
    for (size_t p = 0; p < pools.size(); ++p) {
        auto& pool = pools[p];
        std::shuffle(pool.begin(), pool.end(), rng);
        const size_t quota = size_t(count) / pools.size() + (p < size_t(count) % pools.size() ? 1 : 0);
        for (size_t k = 0; k < std::min(quota, pool.size()); ++k) cuts.insert(pool[k]);
    }
    return {cuts.begin(), cuts.end()};
}

struct Outcome {
    int cuts = 0, failed = 0;
    int in_checkpoint = 0, in_commit = 0, in_log_start = 0, in_backup_now = 0, in_daily_backup = 0;
    int64_t answered = 0, backups = 0;  // answered commands and backups checked, over every cut
    std::vector<std::string> failures;  // the first few, in full
};

Outcome cut_and_check(const Recording& rec, uint64_t seed, Loss loss, bool ignore_syncs, int count) {
    std::seed_seq seq{uint32_t(seed), uint32_t(seed >> 32), uint32_t(loss), uint32_t(ignore_syncs)};
    std::mt19937_64 rng(seq);
    const std::vector<size_t> cuts = choose_cuts(rec, rng, count);
    pc::Model model = *rec.start;
    std::vector<Answered> answered;
    int64_t renewals = 0;
    size_t step = 0;
    bool backing_up = false;  // the running step has begun writing its backup
    LogStart log_start;
    size_t applied = 0;
    Outcome o;
    // The power comes back on the day it went: the start-up makes that day's backup only
    // if the cut came before it was made.
    ClockFrom clock(0);
    for (size_t cut : cuts) {
        for (; applied < cut; ++applied) {
            const pc::Record& r = rec.log[applied];
            model.apply(r, ignore_syncs);
            log_start.see(r);
            if (r.kind == pc::Kind::Step) {
                step = size_t(r.num);
                backing_up = false;
                if (rec.steps[step].restart == Restart::NextDay) ++g_days;
            } else if (r.kind == pc::Kind::Reply) {
                const Step& s = rec.steps[step];
                const Json reply = Json::parse(r.data);
                Answered a{step, {}, {}};
                if (s.cmd && std::string(s.cmd->name) == "renew_member") ++renewals;
                a.expected = expectations(s, reply, renewals);
                if (s.backs_up())
                    a.backup = s.cmd ? fs::path(reply.get<std::string>()).filename().string()
                                     : reply["backup"].get<std::string>();
                answered.push_back(std::move(a));
                backing_up = false;
            } else if (r.path.starts_with("backups/")) {
                backing_up = true;
            }
        }
        ++o.cuts;
        o.in_checkpoint += model.pending("gym.db");
        o.in_commit += model.pending("gym.db-wal");
        o.in_log_start += log_start.open;
        if (backing_up) (rec.steps[step].cmd ? o.in_backup_now : o.in_daily_backup) += 1;
        for (const Answered& a : answered) (a.backup.empty() ? o.answered : o.backups) += a.step > 0;

        Scratch dir;
        model.rebuild(loss, rng, dir.path);
        std::vector<std::string> problems =
            wrong_backups(dir.path, rec, step, !answered.empty() && answered.back().step == step);
        for (auto& p : check_folder(dir.path, answered)) problems.push_back(p);
        problems.insert(problems.end(), model.errors().begin(), model.errors().end());
        if (problems.empty()) continue;
        ++o.failed;
        if (o.failures.size() < 4)
            o.failures.push_back("cut " + std::to_string(o.cuts) + " after record " + std::to_string(cut) + " of " +
                                 std::to_string(rec.log.size()) + " (" + pc::describe(rec.log[cut - 1]) +
                                 ") in step " + std::to_string(step) + " (" + rec.steps[step].title() +
                                 "): " + ::testing::PrintToString(problems));
    }
    return o;
}

void print(const char* what, uint64_t seed, Loss loss, const Recording& rec, const Outcome& o, double ms) {
    std::printf("[powercut] %sseed %llu, %s: %d cuts in %zu records (%d inside a checkpoint, %d inside a commit, "
                "%d as the log started over, %d in backup_now, %d in the daily backup), %lld answered commands "
                "and %lld backups checked, %d failed; recorded in %.1f s, checked in %.1f s\n",
                what, static_cast<unsigned long long>(seed), pc::loss_name(loss), o.cuts, rec.log.size(),
                o.in_checkpoint, o.in_commit, o.in_log_start, o.in_backup_now, o.in_daily_backup,
                static_cast<long long>(o.answered), static_cast<long long>(o.backups), o.failed, rec.ms / 1000,
                ms / 1000);
    std::fflush(stdout);
}

struct Case {
    uint64_t seed;
    Loss loss;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "seed " << c.seed << ", " << pc::loss_name(c.loss); }

struct PowerCut : ::testing::TestWithParam<Case> {};

TEST_P(PowerCut, EveryAnsweredCommandSurvives) {
    const Case& c = GetParam();
    const uint64_t seed = c.seed + env_u64("GYM_POWERCUT_SEED", 0) * 1000;
    const bool ignore_syncs = env_u64("GYM_POWERCUT_IGNORE_SYNCS", 0) != 0;
    Recording rec;
    ASSERT_NO_FATAL_FAILURE(record(seed, rec));
    const auto started = SteadyClock::now();
    Outcome o = cut_and_check(rec, seed, c.loss, ignore_syncs, int(env_u64("GYM_POWERCUT_CUTS", CUTS_PER_CASE)));
    print(ignore_syncs ? "syncs ignored, " : "", seed, c.loss, rec, o,
          std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count());
    EXPECT_EQ(o.failed, 0) << ::testing::PrintToString(o.failures);
    // The cuts land where they must.
    EXPECT_GT(o.in_checkpoint, 0);
    EXPECT_GT(o.in_log_start, 0);
    EXPECT_GT(o.in_backup_now, 0);
    EXPECT_GT(o.in_daily_backup, 0);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return "seed" + std::to_string(info.param.seed) + "_" + pc::loss_name(info.param.loss);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (uint64_t seed : SEEDS)
        for (Loss loss : {Loss::Synced, Loss::Kept, Loss::Subset, Loss::Torn}) out.push_back({seed, loss});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, PowerCut, ::testing::ValuesIn(cases()), case_name);

// The checks see a lost command: taking every sync as not made, a cut loses what the
// replies promised (most cuts come after the first reply).
TEST(PowerCutControl, WithSyncsIgnoredTheChecksFail) {
    Recording rec;
    ASSERT_NO_FATAL_FAILURE(record(SEEDS[0], rec));
    for (Loss loss : {Loss::Synced, Loss::Subset, Loss::Torn}) {
        const auto started = SteadyClock::now();
        Outcome o = cut_and_check(rec, SEEDS[0], loss, true, 24);
        print("control, syncs ignored, ", SEEDS[0], loss, rec, o,
              std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count());
        EXPECT_GT(o.failed, o.cuts / 2) << pc::loss_name(loss);
        if (!o.failures.empty()) std::printf("[powercut]   e.g. %s\n", o.failures.front().c_str());
    }
}

}  // namespace
