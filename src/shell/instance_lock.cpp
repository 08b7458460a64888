#include "shell/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace shell {

namespace fs = std::filesystem;

fs::path lock_file_for(const fs::path& db_path) {
    fs::path f = db_path;
    f += ".lock";
    return f;
}

InstanceLock::InstanceLock(const fs::path& db_path, std::string host)
    : db_(db_path), file_(lock_file_for(db_path)), host_(std::move(host)) {
    // Owner-only like gym.db beside it; never through a link, since the holder writes
    // into it. Closed on exec: a program the window starts (a link opened in the
    // browser) must not keep the gym locked after the window has gone.
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        errno = EINVAL;
    }
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    ::fchmod(fd_, 0600);
    state_ = State::Busy;
    try_take();
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

bool InstanceLock::try_take() {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    state_ = State::Taken;
    std::string me = std::to_string(::getpid()) + " " + host_ + "\n";
    // Only for a later start's message: a failed write changes nothing else.
    if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, me.data(), me.size(), 0) < 0) error_ = std::strerror(errno);
    return true;
}

bool InstanceLock::retry() { return state_ == State::Busy && try_take(); }

InstanceLock::Holder InstanceLock::holder() const {
    Holder h;
    if (fd_ < 0) return h;
    char buf[64] = {0};
    ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
    if (n <= 0) return h;
    std::istringstream in(std::string(buf, static_cast<size_t>(n)));
    long pid = 0;
    std::string host;
    if (in >> pid >> host && pid > 0) h = {pid, host};
    return h;
}

std::string InstanceLock::busy_text() const {
    Holder h = holder();
    std::string who = h.host == "serve" ? "gym --serve" : h.host == "window" ? "the window" : "another gym";
    std::string text = db_.string() + " is already open in " + who;
    if (h.pid > 0) text += " (process " + std::to_string(h.pid) + ")";
    return text + ", which holds " + file_.string() + ": close that one first";
}

std::string InstanceLock::unavailable_text() const {
    return "cannot lock " + file_.string() + " (" + error_ + "): nothing keeps a second program off this gym";
}

}  // namespace shell
