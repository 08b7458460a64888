#pragma once
// The loopback host: the interface's assets and POST /invoke/<command> on 127.0.0.1,
// for a browser on the same computer (and the browser tests).
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "shell/assets.hpp"

struct AppState;

namespace shell {

// The header every command request must carry. A page of another origin cannot send it
// without a preflight, which this host never grants.
inline constexpr const char* INVOKE_HEADER = "X-Gym-Invoke";

// What the host gives its clients. One thread serves one connection, so a slow client
// holds a thread: a request's header and body must arrive within `request_deadline`
// however they trickle in, and a connection beyond `connections` at once is refused at
// once with a short 503 rather than queued behind the others.
struct LoopbackLimits {
    size_t connections = 128;
    std::chrono::milliseconds request_deadline{10'000};
};

class LoopbackServer {
public:
    LoopbackServer(AppState& state, const AssetTable& assets, LoopbackLimits limits = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds 127.0.0.1 only; port 0 picks a free port. The bound port, or -1.
    int bind(int port);
    // Serves until stop(); false when the socket fails.
    bool listen();
    // Returns at once; the host stops once the answers of commands and photos already
    // begun are written (at most 10 s later), and listen() then returns.
    void stop();
    std::string address() const;  // "http://127.0.0.1:PORT"

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Connection threads the host starts with; it adds more on demand, up to its limit of
// connections.
size_t loopback_base_threads();

struct ShellConfig;
// gym --serve: bind, start-up, print the address, serve until SIGINT/SIGTERM. The exit
// status of the program.
int run_loopback(const ShellConfig& cfg, int port);

}  // namespace shell
