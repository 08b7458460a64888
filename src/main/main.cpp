// Program entry: build the shell configuration, then run the desktop window, or the
// loopback host with --serve (and when there is no display).
#include <pthread.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "shell/config.hpp"
#include "shell/desktop.hpp"
#include "shell/loopback.hpp"
#include "state/app_state.hpp"

namespace {

struct ConfigJob {
    shell::ShellConfig cfg;
    std::string error;
    bool ok = false;
};

void* build_config_thread(void* p) {
    auto* job = static_cast<ConfigJob*>(p);
    try {
        job->cfg = shell::build_config();
        job->ok = true;
    } catch (const std::exception& e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown error";
    }
    return nullptr;
}

// The configuration is built once, on a thread of its own with an 8 MiB stack, before
// any window or server exists.
shell::ShellConfig build_config_or_exit() {
    ConfigJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t t;
    if (int rc = pthread_create(&t, &attr, build_config_thread, &job); rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::exit(101);
    }
    pthread_attr_destroy(&attr);
    pthread_join(t, nullptr);
    if (!job.ok) {
        std::fprintf(stderr, "the generated shell context failed during creation: %s\n", job.error.c_str());
        std::exit(101);
    }
    return std::move(job.cfg);
}

int usage() {
    std::fprintf(stderr, "usage: gym [--serve [PORT] | --version]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool serve = false;
    int port = shell::DEFAULT_SERVE_PORT;
    if (argc == 2 && std::string_view(argv[1]) == "--version") return std::printf("gym %s\n", GYM_VERSION) < 0;
    if (argc > 1) {
        if (std::string_view(argv[1]) != "--serve" || argc > 3) return usage();
        serve = true;
        if (argc == 3) {
            std::string_view p = argv[2];
            auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
            if (ec != std::errc() || end != p.data() + p.size() || port < 0 || port > 65535) return usage();
        }
    }
    shell::ShellConfig cfg = build_config_or_exit();
    if (!serve && shell::open_display(cfg)) return shell::run_desktop(cfg, {});
    return shell::run_loopback(cfg, port);
}
