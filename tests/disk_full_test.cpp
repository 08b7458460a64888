// A full disk, two ways, each in a child process running a writing command through the
// dispatcher:
// - a lowered file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past it fails
//   with EFBIG), which works for any user;
// - a real full file system: a small tmpfs in the child's own mount namespace, filled
//   to the last byte (ENOSPC), where the machine allows it (root); skipped elsewhere.
// The caller must get an error, never a success; the data must stay exactly as before;
// and once the space is back the same process runs the next command. The file is then
// reopened through the start-up and checked whole.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <fcntl.h>

#include "crash_util.hpp"

namespace {

using namespace crash;

enum class Room {
    None,      // no file may be written at all
    OnePage,   // a journal's header fits, not one page of it
    FileSize,  // the journal has room; the database cannot grow
    FullDisk,  // a tmpfs with not one free byte
};

struct Case {
    const char* command;
    Room room;
    bool must_fail;  // with more room a small write may still fit in the file's free pages
};

const char* room_name(Room r) {
    switch (r) {
    case Room::None: return "none";
    case Room::OnePage: return "one page";
    case Room::FileSize: return "file size";
    case Room::FullDisk: return "full disk";
    }
    return "";
}

// A private mount namespace with a small tmpfs at `dir`; the reason when the machine refuses.
std::string mount_small_tmpfs(const fs::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16m") != 0)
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
        if (c.room == Room::FullDisk) {
            fs::path mnt = g.dir.path / "small";
            if (std::string why = mount_small_tmpfs(mnt); !why.empty()) {
                pipe.put(Json{{"skip", why}}.dump());
                _exit(0);
            }
            db = mnt / "gym.db";
            fs::copy_file(g.db, db);
            fs::copy(g.dir.path / "backups", mnt / "backups");
        }
        auto st = app::open_state(db);
        db::Conn* conn = st->db.unlocked_conn();
        out["before"] = footprint(conn) + " " + backup_listing(db);

        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const fs::path filler = db.parent_path() / "filler";
        if (c.room == Room::FullDisk) {
            fill(filler);
        } else {
            rlimit low = old;
            low.rlim_cur = c.room == Room::None ? 0 : c.room == Room::OnePage ? 1024 : fs::file_size(db);
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &low);
        }
        auto r1 = call(*st, cmd, cmd.body(g, 1, IMPORT_ROWS));
        // The space is back.
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::error_code ec;
        fs::remove(filler, ec);

        out["ok1"] = r1.ok;
        out["text1"] = r1.text;
        out["after1"] = footprint(conn) + " " + backup_listing(db);
        auto r2 = call(*st, cmd, cmd.body(g, 2, IMPORT_ROWS));
        out["ok2"] = r2.ok;
        out["text2"] = r2.text;

        st.reset();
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
    EXPECT_TRUE(o.value("ok2", false)) << "the next call failed once the space was back: " << o.value("text2", "");
    EXPECT_EQ(o.value("broken", Json::array()), Json::array());
    if (c.room != Room::FullDisk) {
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
    };
    for (const Case& c : cases) check(c);
}

TEST(DiskFull, FullFileSystem) {
    int ran = 0;
    for (const char* name : {"add_member", "import_members", "checkout", "renew_member", "close_shift", "backup_now"})
        ran += check({name, Room::FullDisk, true});
    if (ran == 0) GTEST_SKIP() << "no small tmpfs can be mounted here (needs root)";
}

}  // namespace
