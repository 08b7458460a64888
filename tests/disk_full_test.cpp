// A full disk, two ways, each in a child process running a writing command through the
// dispatcher:
// - a lowered file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past it fails
//   with EFBIG), which works for any user;
// - a real full file system: a small tmpfs in the child's own mount namespace, filled
//   to the last byte (ENOSPC), where the machine allows it (root); skipped elsewhere.
// The database runs in the write-ahead log: a commit is written to gym.db-wal, and copied
// into gym.db by a checkpoint later. The caller must get an error, never a success; the
// data must stay exactly as before; and once the space is back the same process runs the
// next command. The file is then reopened through the start-up and checked whole.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <fcntl.h>

#include <functional>
#include <set>

#include "crash_util.hpp"
#include "startup/startup.hpp"

namespace {

using namespace crash;

enum class Room {
    None,        // no file may be written at all
    OnePage,     // the log's header fits, not one page of it: the log cannot grow
    FileSize,    // the log has room; the database cannot grow
    LogOnly,     // the same, and the program stops before the space is back: the commit
                 // stays in the log alone (its checkpoint cannot grow the database)
    FullDisk,    // a tmpfs with not one free byte, filled while the program runs
    FullAtOpen,  // the same, filled before the program starts: no -shm can be made
};

struct Case {
    const char* command;
    Room room;
    bool must_fail;  // with more room a small write may still fit in the file's free pages
    int rows = IMPORT_ROWS;  // of an import
};

const char* room_name(Room r) {
    switch (r) {
    case Room::None: return "none";
    case Room::OnePage: return "one page";
    case Room::FileSize: return "file size";
    case Room::LogOnly: return "log only";
    case Room::FullDisk: return "full disk";
    case Room::FullAtOpen: return "full at open";
    }
    return "";
}

bool in_tmpfs(Room r) { return r == Room::FullDisk || r == Room::FullAtOpen; }

// A private mount namespace with a small tmpfs at `dir`; the reason when the machine refuses.
std::string mount_small_tmpfs(const fs::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=48m") != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

// Writes a filler file until the file system refuses a single byte.
void fill(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("filler: " + std::string(std::strerror(errno)));
    std::vector<char> block(65536, 'x');
    for (size_t n = block.size(); n > 0;) {
        if (::write(fd, block.data(), n) < 0) n /= 2;  // ENOSPC: smaller pieces down to one byte
    }
    ::close(fd);
}

// Runs in the child: the two calls, the footprints, and the reopened file's check, as JSON.
[[noreturn]] void run_child(const Gym& g, const Case& c, Pipe& pipe) {
    pipe.close_read();
    Json out;
    try {
        const Command& cmd = command(c.command);
        fs::path db = g.db;
        if (in_tmpfs(c.room)) {
            fs::path mnt = g.dir.path / "small";
            if (std::string why = mount_small_tmpfs(mnt); !why.empty()) {
                pipe.put(Json{{"skip", why}}.dump());
                _exit(0);
            }
            db = mnt / "gym.db";
            fs::copy_file(g.db, db);
            fs::copy(g.dir.path / "backups", mnt / "backups");
        }
        const fs::path filler = db.parent_path() / "filler";
        std::error_code ec;
        std::unique_ptr<AppState> st;
        dispatch::Reply r1{false, ""};
        if (c.room == Room::FullAtOpen) {
            // The gym was closed cleanly: no -wal, no -shm. The start-up is the first write.
            {
                auto first = app::open_state(db);
                out["before"] = footprint(first->db.unlocked_conn()) + " " + backup_listing(db);
            }
            out["shm_at_open"] = fs::exists(db.string() + "-shm");
            fill(filler);
            try {
                st = app::open_state(db);
                r1 = call(*st, cmd, cmd.body(g, 1, c.rows));
            } catch (const std::exception& e) {
                r1 = {false, e.what()};
            }
            st.reset();
            fs::remove(filler, ec);
            st = app::open_state(db);
        } else {
            st = app::open_state(db);
            out["before"] = footprint(st->db.unlocked_conn()) + " " + backup_listing(db);
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            if (c.room == Room::FullDisk) {
                fill(filler);
            } else {
                rlimit low = old;
                low.rlim_cur = c.room == Room::None ? 0 : c.room == Room::OnePage ? 1024 : fs::file_size(db);
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &low);
            }
            r1 = call(*st, cmd, cmd.body(g, 1, c.rows));
            if (c.room == Room::LogOnly) {
                // Stopped while the database still cannot grow: the closing checkpoint fails.
                st.reset();
                out["wal_left"] = fs::exists(db.string() + "-wal") && fs::file_size(db.string() + "-wal") > 0;
            }
            // The space is back.
            ::setrlimit(RLIMIT_FSIZE, &old);
            fs::remove(filler, ec);
            if (c.room == Room::LogOnly) st = app::open_state(db);  // reads the commit back from the log
        }
        out["ok1"] = r1.ok;
        out["text1"] = r1.text;
        out["after1"] = footprint(st->db.unlocked_conn()) + " " + backup_listing(db);
        auto r2 = call(*st, cmd, cmd.body(g, 2, c.rows));
        out["ok2"] = r2.ok;
        out["text2"] = r2.text;

        st.reset();
        // A clean stop leaves gym.db alone, holding everything.
        out["side_files"] = fs::exists(db.string() + "-wal") || fs::exists(db.string() + "-shm");
        st = app::open_state(db);
        auto broken = broken_invariants(st->db.unlocked_conn());
        auto backups = broken_backups(db);
        broken.insert(broken.end(), backups.begin(), backups.end());
        out["broken"] = broken;
    } catch (const std::exception& e) {
        out["ok2"] = false;
        out["text2"] = std::string("child failed: ") + e.what();
    }
    pipe.put(out.dump());
    _exit(0);
}

Json run(const Gym& g, const Case& c) {
    Pipe pipe;
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) run_child(g, c, pipe);
    pipe.close_write();
    std::string text = pipe.drain();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Json::parse(text);
}

// Returns false when the case was skipped (no tmpfs on this machine).
bool check(const Case& c) {
    SCOPED_TRACE(std::string(c.command) + ", room: " + room_name(c.room));
    Gym g;
    // A backup of today already exists: a failed one must not cost it.
    {
        fx::TestApp app(g.db);
        app.call("backup_now", {{"token", g.token}});
    }
    Json o = run(g, c);
    if (o.contains("skip")) {
        std::printf("[disk-full] %-15s room %-9s -> skipped: %s\n", c.command, room_name(c.room),
                    o["skip"].get<std::string>().c_str());
        return false;
    }
    const bool ok1 = o.value("ok1", false);
    const std::string text1 = o.value("text1", "");
    if (c.must_fail) {
        EXPECT_FALSE(ok1) << "reported success: " << text1;
    }
    if (!ok1) {
        EXPECT_FALSE(text1.empty());
        EXPECT_EQ(o.value("after1", ""), o.value("before", "")) << "the refused call left something behind: " << text1;
    }
    if (c.room == Room::LogOnly) {
        // The commit stood in the log (gym.db alone is not the database until a checkpoint
        // succeeds), and the reopened program read it back from there.
        EXPECT_TRUE(ok1) << text1;
        EXPECT_TRUE(o.value("wal_left", false)) << "the closing checkpoint did not fail: pick a command that grows the file";
        EXPECT_NE(o.value("after1", ""), o.value("before", "")) << "the commit was not read back";
    }
    if (c.room == Room::FullAtOpen) {
        EXPECT_FALSE(o.value("shm_at_open", true));
    }
    EXPECT_TRUE(o.value("ok2", false)) << "the next call failed once the space was back: " << o.value("text2", "");
    EXPECT_FALSE(o.value("side_files", true)) << "a -wal or -shm file stayed after a clean stop";
    EXPECT_EQ(o.value("broken", Json::array()), Json::array());
    if (!in_tmpfs(c.room)) {
        // The parent's own look at the file the child left.
        fx::TestApp app(g.db);
        EXPECT_TRUE(broken_invariants(app.conn()).empty());
    }
    std::printf("[disk-full] %-15s room %-9s -> %s\n", c.command, room_name(c.room),
                ok1 ? "fitted, succeeded" : ("error: " + text1).c_str());
    return true;
}

TEST(DiskFull, FileSizeLimit) {
    const Case cases[] = {
        {"add_member", Room::None, true},        {"add_member", Room::OnePage, true},
        {"add_member", Room::FileSize, false},   {"import_members", Room::None, true},
        {"import_members", Room::OnePage, true}, {"import_members", Room::FileSize, true},
        {"checkout", Room::None, true},          {"checkout", Room::OnePage, true},
        {"checkout", Room::FileSize, false},     {"renew_member", Room::OnePage, true},
        {"close_shift", Room::OnePage, true},    {"backup_now", Room::None, true},
        {"backup_now", Room::OnePage, true},
        // A hundred members fit in the log but need new pages of the database.
        {"import_members", Room::LogOnly, false, NEXT_IMPORT_ROWS},
    };
    for (const Case& c : cases) check(c);
}

TEST(DiskFull, FullFileSystem) {
    int ran = 0;
    for (const char* name : {"add_member", "import_members", "checkout", "renew_member", "close_shift", "backup_now"})
        ran += check({name, Room::FullDisk, true});
    // The start-up itself is refused (no -shm can be made), whatever would come next.
    ran += check({"add_member", Room::FullAtOpen, true});
    if (ran == 0) GTEST_SKIP() << "no small tmpfs can be mounted here (needs root)";
}

}  // namespace

// Everything a registration with a gift, a lead and a referral touches, as one line:
// "1111111" when it all stands, "0000000" when none of it does.
std::string registration_state(db::Conn* c) {
    std::string out;
    for (const char* sql : {"SELECT COUNT(*) FROM members WHERE id = 'NEW'",
                            "SELECT COUNT(*) FROM subscriptions WHERE member_id = 'NEW'",
                            "SELECT COUNT(*) FROM qr_codes WHERE assigned_member_id = 'NEW'",
                            "SELECT COUNT(*) FROM gift_cards WHERE status = 'redeemed'",
                            "SELECT COUNT(*) FROM leads WHERE status = 'won'", "SELECT COUNT(*) FROM referrals",
                            "SELECT COUNT(*) FROM members WHERE id = 'R1' AND subscription_end_date > '2026-01-31'"})
        out += std::to_string(db::q_i64(c, sql));
    return out;
}

namespace {

using TmpfsSweep = std::function<void(const fs::path& mnt, const fs::path& db, const fs::path& filler, Json& out)>;

// Runs `sweep` in a child with a small tmpfs of its own under `dir` and hands back the rows
// it wrote; {"skip": why} where no tmpfs can be mounted here. A throw ends the rows with
// `on_throw` carrying the message as its "text".
void in_small_tmpfs(const fs::path& dir, const TmpfsSweep& sweep, Json on_throw, Json& results) {
    Pipe pipe;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        pipe.close_read();
        Json out = Json::array();
        try {
            fs::path mnt = dir / "small";
            if (std::string why = mount_small_tmpfs(mnt); !why.empty()) {
                pipe.put(Json{{"skip", why}}.dump());
                _exit(0);
            }
            sweep(mnt, mnt / "gym.db", mnt / "filler", out);
        } catch (const std::exception& e) {
            on_throw["text"] = e.what();
            out.push_back(on_throw);
        }
        pipe.put(out.dump());
        _exit(0);
    }
    pipe.close_write();
    results = Json::parse(pipe.drain());
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

// A registration that also redeems a gift, wins a lead and rewards a referrer writes a
// dozen pages. The disk fills at each page in turn (the log can hold 0, 1, 2, ...
// pages): whatever page it is, the caller gets an error and nothing of the registration
// stays, or it all fitted and all of it stands.
TEST(DiskFull, AtEveryPageOfARegistrationWithGiftLeadAndReferral) {
    Gym g;
    {
        fx::TestApp app(g.db);
        app.exec("INSERT INTO gift_cards (code, package_id, amount, buyer_name, recipient_name, status, created_at, "
                 "expires_at) VALUES ('GIFT-1', 'PKG-1', 300, 'Buyer', 'New member', 'active', 1, '2099-01-01')");
        app.exec("INSERT INTO leads (id, name, phone, status) VALUES ('L1', 'New member', '0155', 'new')");
    }
    const fs::path pristine = g.dir.path / "pristine.db";
    fs::copy_file(g.db, pristine);
    const std::string body =
        Json{{"token", g.token},
             {"member", Gym::member_json("NEW", "New member", "0155", "MEM-NEW")},
             {"paymentMethod", "cash"},
             {"referredBy", "R1"},
             {"leadId", "L1"},
             {"giftCode", "GIFT-1"}}
            .dump();
    int refused = 0, fitted = 0;
    // A page at a time: from no room at all through the first pages of the log, and from
    // below the file's own size to more than the registration needs.
    std::vector<int64_t> limits;
    const auto size = int64_t(fs::file_size(pristine));
    for (int64_t l = 0; l <= 64 * 1024; l += 4096) limits.push_back(l);
    for (int64_t l = size - 32 * 1024; l <= size + 96 * 1024; l += 4096) limits.push_back(l);
    for (int64_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        fs::copy_file(pristine, g.db, fs::copy_options::overwrite_existing);
        Pipe pipe;
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            pipe.close_read();
            auto st = app::open_state(g.db);
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = rlim_t(limit);
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &lim);
            auto r = call(*st, command("add_member"), body);
            pipe.put((r.ok ? "1" : "0") + r.text);
            _exit(0);
        }
        pipe.close_write();
        std::string out = pipe.drain();
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_FALSE(out.empty()) << "the child ended without a reply";
        const bool ok = out[0] == '1';
        fx::TestApp app(g.db);
        EXPECT_EQ(registration_state(app.conn()), ok ? "1111111" : "0000000") << (ok ? "success: " : "error: ") << out.substr(1);
        EXPECT_EQ(broken_invariants(app.conn()), std::vector<std::string>{});
        (ok ? fitted : refused) += 1;
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("[disk-full] registration with gift, lead and referral: %d limits refused, %d fitted\n", refused,
                fitted);
    EXPECT_GT(refused, 0);
    EXPECT_GT(fitted, 0);

    // The same on a real file system left with 0, 4, 8, ... KiB free.
    Json results;
    const auto sweep = [&](const fs::path&, const fs::path& db, const fs::path& filler, Json& out) {
        for (int64_t free_kib = 0; free_kib <= 256; free_kib += 4) {
            std::error_code ec;
            fs::remove(filler, ec);
            fs::copy_file(pristine, db, fs::copy_options::overwrite_existing);
            auto st = app::open_state(db);
            fill(filler);
            fs::resize_file(filler, fs::file_size(filler) - std::min<uintmax_t>(fs::file_size(filler), free_kib * 1024));
            auto r = call(*st, command("add_member"), body);
            st.reset();
            fs::remove(filler, ec);
            st = app::open_state(db);
            out.push_back({{"free", free_kib}, {"ok", r.ok}, {"text", r.text},
                           {"state", registration_state(st->db.unlocked_conn())},
                           {"broken", broken_invariants(st->db.unlocked_conn())}});
        }
    };
    ASSERT_NO_FATAL_FAILURE(in_small_tmpfs(g.dir.path, sweep, {{"free", -1}, {"ok", false}, {"state", "child failed"}}, results));
    if (results.is_object()) {
        std::printf("[disk-full] registration on a full tmpfs: skipped: %s\n", results["skip"].get<std::string>().c_str());
        return;
    }
    refused = fitted = 0;
    std::set<std::string> texts;
    for (const Json& r : results) {
        SCOPED_TRACE("free KiB " + r["free"].dump());
        const bool ok = r["ok"].get<bool>();
        if (!ok) texts.insert(r["text"].get<std::string>());
        EXPECT_EQ(r["state"], ok ? "1111111" : "0000000") << (ok ? "success: " : "error: ") << r["text"];
        EXPECT_EQ(r.value("broken", Json::array()), Json::array());
        (ok ? fitted : refused) += 1;
    }
    std::printf("[disk-full] registration on a full tmpfs: %d refused, %d fitted; errors: %s\n", refused, fitted,
                ::testing::PrintToString(texts).c_str());
    EXPECT_GT(refused, 0);
    EXPECT_GT(fitted, 0);
}

// Every writing command on a real file system left with a little more free space at
// each step, from none to enough: a refusal leaves the data and the backups exactly as
// they were, a success keeps every invariant.
TEST(DiskFull, NearlyFullFileSystemForEveryCommand) {
    Gym g;
    {
        fx::TestApp app(g.db);
        app.call("backup_now", {{"token", g.token}});
    }
    const fs::path pristine = g.dir.path / "pristine.db", pristine_backups = g.dir.path / "pristine-backups";
    fs::copy_file(g.db, pristine);
    fs::copy(g.dir.path / "backups", pristine_backups);
    struct Sweep {
        const char* command;
        int64_t step_kib;
        int steps;
    };
    // Steps sized to each command's writes: the import of 10,000 rows needs megabytes,
    // a backup a copy of the file.
    const Sweep sweeps[] = {{"add_member", 16, 12}, {"checkout", 8, 12},    {"renew_member", 8, 12},
                            {"close_shift", 8, 12},  {"backup_now", 96, 10}, {"import_members", 4096, 5}};

    Json results;
    const auto sweep = [&](const fs::path& mnt, const fs::path& db, const fs::path& filler, Json& out) {
        int64_t n = 100;
        for (const Sweep& s : sweeps) {
            for (int i = 0; i < s.steps; ++i) {
                const int64_t free_kib = s.step_kib * i;
                std::error_code ec;
                fs::remove(filler, ec);
                fs::remove_all(mnt / "backups", ec);
                fs::copy(pristine_backups, mnt / "backups");
                fs::copy_file(pristine, db, fs::copy_options::overwrite_existing);
                auto st = app::open_state(db);
                const std::string before = footprint(st->db.unlocked_conn()) + " " + backup_listing(db);
                fill(filler);
                const auto size = fs::file_size(filler);
                fs::resize_file(filler, size - std::min<uintmax_t>(size, uintmax_t(free_kib) * 1024));
                auto r = call(*st, command(s.command), command(s.command).body(g, ++n, IMPORT_ROWS));
                st.reset();
                fs::remove(filler, ec);
                st = app::open_state(db);
                auto broken = broken_invariants(st->db.unlocked_conn());
                auto backups = broken_backups(db);
                broken.insert(broken.end(), backups.begin(), backups.end());
                out.push_back({{"command", s.command},
                               {"free", free_kib},
                               {"ok", r.ok},
                               {"text", r.text},
                               {"same", footprint(st->db.unlocked_conn()) + " " + backup_listing(db) == before},
                               {"broken", broken}});
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(
        in_small_tmpfs(g.dir.path, sweep, {{"command", "child"}, {"free", -1}, {"ok", false}, {"same", false}}, results));
    if (results.is_object()) GTEST_SKIP() << "no small tmpfs can be mounted here: " << results["skip"];

    for (const Sweep& s : sweeps) {
        int refused = 0, fitted = 0;
        std::set<std::string> texts;
        for (const Json& r : results) {
            if (r["command"] != s.command && r["command"] != "child") continue;
            SCOPED_TRACE(r["command"].get<std::string>() + " with " + r["free"].dump() + " KiB free");
            if (r["ok"].get<bool>()) {
                ++fitted;
            } else {
                ++refused;
                texts.insert(r["text"].get<std::string>());
                EXPECT_TRUE(r["same"].get<bool>()) << "the refused call left something behind: " << r["text"];
            }
            EXPECT_EQ(r.value("broken", Json::array()), Json::array());
        }
        std::printf("[disk-full] %-15s on a nearly full tmpfs, %3lld KiB more free at each step: %2d refused, "
                    "%2d fitted; errors: %s\n",
                    s.command, static_cast<long long>(s.step_kib), refused, fitted,
                    ::testing::PrintToString(texts).c_str());
        EXPECT_GT(refused, 0) << s.command;
        EXPECT_GT(fitted, 0) << s.command << " never fitted: widen its steps";
    }
}
