// A full disk: a child process lowers its file-size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored, so a write past it fails with EFBIG as on a full disk) and runs a writing
// command through the dispatcher. The caller must get an error, never a success; the
// data must stay exactly as before; and once the space is back the same process runs
// the next command. The parent then reopens the file and checks it whole.
#include <sys/resource.h>

#include "crash_util.hpp"
#include "main/app_state.hpp"

namespace {

using namespace crash;

enum class Room {
    None,      // no file may be written at all
    OnePage,   // a journal's header fits, not one page of it
    FileSize,  // the journal has room; the database cannot grow
};

struct Case {
    const char* command;
    Room room;
    bool must_fail;  // with more room a small write may still fit in the file's free pages
};

const char* room_name(Room r) { return r == Room::None ? "none" : r == Room::OnePage ? "one page" : "file size"; }

struct Outcome {
    bool ok1 = false, ok2 = false;
    std::string text1, text2, before, after1;
};

// Runs in the child: the two calls, the footprint before and after the first, as JSON.
[[noreturn]] void run_child(const Gym& g, const Case& c, Pipe& pipe) {
    pipe.close_read();
    Json out;
    try {
        const Command& cmd = command(c.command);
        auto st = app::open_state(g.db);
        db::Conn* conn = st->db.unlocked_conn();
        out["before"] = footprint(conn) + " " + backup_listing(g.db);

        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit low = old;
        low.rlim_cur = c.room == Room::None ? 0 : c.room == Room::OnePage ? 1024 : fs::file_size(g.db);
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &low);
        auto r1 = call(*st, cmd, cmd.body(g, 1, IMPORT_ROWS));
        ::setrlimit(RLIMIT_FSIZE, &old);  // the space is back

        out["ok1"] = r1.ok;
        out["text1"] = r1.text;
        out["after1"] = footprint(conn) + " " + backup_listing(g.db);
        auto r2 = call(*st, cmd, cmd.body(g, 2, IMPORT_ROWS));
        out["ok2"] = r2.ok;
        out["text2"] = r2.text;
    } catch (const std::exception& e) {
        out["ok2"] = false;
        out["text2"] = std::string("child failed: ") + e.what();
    }
    pipe.put(out.dump());
    _exit(0);
}

Outcome run(const Gym& g, const Case& c) {
    Pipe pipe;
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) run_child(g, c, pipe);
    pipe.close_write();
    std::string text = pipe.drain();
    int status = 0;
    ::waitpid(pid, &status, 0);
    Json j = Json::parse(text);
    return {j.value("ok1", false),         j.value("ok2", false),    j.value("text1", ""),
            j.value("text2", ""),          j.value("before", ""),    j.value("after1", "")};
}

TEST(DiskFull, AClearErrorNothingHalfWrittenAndTheNextCommandWorks) {
    const Case cases[] = {
        {"add_member", Room::None, true},        {"add_member", Room::OnePage, true},
        {"add_member", Room::FileSize, false},   {"import_members", Room::None, true},
        {"import_members", Room::OnePage, true}, {"import_members", Room::FileSize, true},
        {"checkout", Room::None, true},          {"checkout", Room::OnePage, true},
        {"checkout", Room::FileSize, false},     {"renew_member", Room::OnePage, true},
        {"close_shift", Room::OnePage, true},    {"backup_now", Room::None, true},
        {"backup_now", Room::OnePage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", room: " + room_name(c.room));
        Gym g;
        // A backup of today already exists: a failed one must not cost it.
        {
            fx::TestApp app(g.db);
            app.call("backup_now", {{"token", g.token}});
        }
        Outcome o = run(g, c);
        if (c.must_fail) {
            EXPECT_FALSE(o.ok1) << "reported success: " << o.text1;
        }
        if (!o.ok1) {
            EXPECT_FALSE(o.text1.empty());
            EXPECT_EQ(o.after1, o.before) << "the refused call left something behind: " << o.text1;
        }
        EXPECT_TRUE(o.ok2) << "the next call failed once the space was back: " << o.text2;

        fx::TestApp app(g.db);
        auto broken = broken_invariants(app.conn());
        auto backups = broken_backups(g.db);
        broken.insert(broken.end(), backups.begin(), backups.end());
        EXPECT_TRUE(broken.empty()) << ::testing::PrintToString(broken);
        std::printf("[disk-full] %-15s room %-9s -> %s\n", c.command, room_name(c.room),
                    o.ok1 ? "fitted, succeeded" : ("error: " + o.text1).c_str());
    }
}

}  // namespace
