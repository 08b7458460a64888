// Links the web view cannot open itself go to the desktop's URL opener.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

extern char** environ;

namespace sys {

namespace {

constexpr const char* OPENER = "xdg-open";

std::function<void(const std::string&)> g_test_opener;

// Children we started and have not reaped yet. Only these are waited for, so a
// child that another part of the program waits for is never taken from it.
std::mutex g_children_mu;
std::vector<pid_t> g_children;

size_t reap_locked() {
    auto ended = [](pid_t pid) {
        int status = 0;
        pid_t r;
        do r = ::waitpid(pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // r < 0 (ECHILD): already reaped elsewhere, e.g. SIGCHLD ignored by the host.
        return r != 0;
    };
    g_children.erase(std::remove_if(g_children.begin(), g_children.end(), ended), g_children.end());
    return g_children.size();
}

bool allowed_link(const std::string& url) {
    static const char* const schemes[] = {"https://", "http://", "whatsapp://", "mailto:", "tel:"};
    bool scheme = std::any_of(std::begin(schemes), std::end(schemes),
                              [&](const char* s) { return url.starts_with(s); });
    return scheme && url.find('\n') == std::string::npos && url.find('"') == std::string::npos;
}

}  // namespace

size_t reap_children() {
    std::lock_guard<std::mutex> g(g_children_mu);
    return reap_locked();
}

int spawn_detached(const char* program, const std::string& arg) {
    std::lock_guard<std::mutex> g(g_children_mu);
    reap_locked();
    posix_spawn_file_actions_t fa;
    if (int e = posix_spawn_file_actions_init(&fa)) throw CommandError(db::os_error(e));
    // The opener gets no handle to our input or output.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string prog(program);
    char* argv[] = {prog.data(), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    int e = posix_spawnp(&pid, program, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (e) throw CommandError(db::os_error(e));
    g_children.push_back(pid);
    return int(pid);
}

void set_url_opener_for_tests(std::function<void(const std::string&)> opener) {
    g_test_opener = std::move(opener);
}

void open_url(const std::string& url) {
    if (g_test_opener) {
        g_test_opener(url);
        return;
    }
    spawn_detached(OPENER, url);
}

void open_external(AppState& st, const std::string& token, const std::string& url) {
    auto ctx = auth::ctx(st, token);
    if (!allowed_link(url)) throw CommandError(i18n::tr("رابط غير مسموح", "Link not allowed"));
    open_url(url);
}

}  // namespace sys
