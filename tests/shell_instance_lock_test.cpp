// The gym's lock, which the window and gym --serve take before start-up: one holder at a
// time, beside the database, owner-only, and never through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fixture.hpp"
#include "shell/instance_lock.hpp"

namespace {

namespace fs = std::filesystem;
using shell::InstanceLock;

std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ShellInstanceLock, OneHolderAtATime) {
    fx::TempDir dir;
    fs::path db = dir.path / "gym.db";
    mode_t old = umask(0);  // the file's mode is its own, whatever the umask
    auto first = std::make_unique<InstanceLock>(db, "window");
    umask(old);
    ASSERT_EQ(first->state(), InstanceLock::State::Taken) << first->error();
    EXPECT_EQ(first->file(), dir.path / "gym.db.lock");
    struct stat st {};
    ASSERT_EQ(stat(first->file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(text_of(first->file()), std::to_string(getpid()) + " window\n");
    EXPECT_FALSE(fs::exists(db)) << "the lock opens nothing of the gym";

    // Another open of the file is another holder, even in this process.
    InstanceLock second(db, "serve");
    EXPECT_EQ(second.state(), InstanceLock::State::Busy);
    EXPECT_EQ(second.holder().pid, getpid());
    EXPECT_EQ(second.holder().host, "window");
    EXPECT_EQ(second.busy_text(), db.string() + " is already open in the window (process " + std::to_string(getpid()) +
                                      "), which holds " + (dir.path / "gym.db.lock").string() + ": close that one first");
    EXPECT_FALSE(second.retry());

    // Released with its holder; the file stays, and the next holder writes itself in.
    first.reset();
    EXPECT_TRUE(second.retry());
    EXPECT_EQ(second.state(), InstanceLock::State::Taken);
    EXPECT_EQ(text_of(dir.path / "gym.db.lock"), std::to_string(getpid()) + " serve\n");
    InstanceLock third(db, "window");
    EXPECT_EQ(third.holder().host, "serve");
}

// A lock file that cannot be made: the start goes on (start-up reports the folder) with
// a warning, and nothing is written through a link.
TEST(ShellInstanceLock, UnavailableCases) {
    fx::TempDir dir;
    fs::path victim = dir.path / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_directory(dir.path / "linked");
    fs::create_symlink(victim, dir.path / "linked" / "gym.db.lock");
    fs::create_directories(dir.path / "dir" / "gym.db.lock");
    struct Case {
        fs::path db;
        const char* why;
    };
    for (const Case& c : {Case{dir.path / "missing" / "gym.db", "No such file or directory"},
                          Case{dir.path / "linked" / "gym.db", "Too many levels of symbolic links"},
                          Case{dir.path / "dir" / "gym.db", "Is a directory"}}) {
        InstanceLock lock(c.db, "window");
        EXPECT_EQ(lock.state(), InstanceLock::State::Unavailable) << c.db;
        EXPECT_EQ(lock.error(), c.why);
        EXPECT_NE(lock.unavailable_text().find(lock.file().string()), std::string::npos) << lock.unavailable_text();
        EXPECT_FALSE(lock.retry());
    }
    EXPECT_EQ(text_of(victim), "keep me");
}

}  // namespace
