#include "shell/loopback.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include <cerrno>

#include <httplib.h>

#include "dispatch/dispatch.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"
#include "shell/instance_lock.hpp"
#include "startup/startup.hpp"

namespace shell {

namespace {

constexpr const char* LOOPBACK = "127.0.0.1";

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// True when Accept-Encoding names br with a quality above zero.
bool accepts_br(const std::string& header) {
    std::string_view h = header;
    while (!h.empty()) {
        auto comma = h.find(',');
        std::string item = lower(trim(h.substr(0, comma)));
        h = comma == std::string_view::npos ? std::string_view{} : h.substr(comma + 1);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s find on a fresh string as searching an unbounded buffer.
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
        auto semi = item.find(';');
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        if (trim(item.substr(0, semi)) != "br") continue;
        if (semi == std::string::npos) return true;
        std::string params = item.substr(semi + 1);
        auto q = params.find("q=");
        if (q == std::string::npos) return true;
        try {
            return std::stod(params.substr(q + 2)) > 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

// Every answer but an asset goes out as it is: the library compresses each set_content
// body of a text or JSON type for a client that accepts br or gzip, with Brotli at its
// slowest quality (a minute and a half for the member list of a large gym). A content
// provider of known length is sent unchanged. `keep` lives until the body is written
// (the library drops the provider with the answer).
void send_plain(httplib::Response& res, std::string body, const std::string& type,
                std::shared_ptr<void> keep = nullptr) {
    if (body.empty()) return res.set_content(std::string(), type);   // nothing to compress
    auto bytes = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(bytes->size(), type,
                             [bytes, keep = std::move(keep)](size_t off, size_t len, httplib::DataSink& sink) {
                                 return sink.write(bytes->data() + off, len);
                             });
}

void refuse(httplib::Response& res, const char* why) {
    res.status = 403;
    send_plain(res, why, "text/plain");
}

// ---- guards for requests refused before their body is read ----

// Far above a 10,000-row import (about 1.5 MB) or a logo (at most 1.5 MB of data).
constexpr uint64_t MAX_BODY_BYTES = 32ull * 1024 * 1024;
// How long a refused request's body is still taken in (and thrown away) so that its
// sender gets to read the answer before the connection closes.
constexpr auto DRAIN_LIMIT = std::chrono::milliseconds(1000);

// Set on the connection's thread when a request is refused before its body: once the
// answer is written, the connection ends (BoundedServer).
thread_local bool t_drop_after_answer = false;

// A refused request's body is never read: its answer says Connection: close and the
// connection ends after it (see BoundedServer).
void refuse_closing(httplib::Response& res, int status, const char* why) {
    res.status = status;
    send_plain(res, why, "text/plain");
    res.set_header("Connection", "close");
    t_drop_after_answer = true;
}

// The checks that need only the request line and headers, in the order they are made:
// the Host of this server; for commands the command header; then no chunked body (the
// library reads one without any limit) and a declared length within the cap, which is
// nothing outside commands (the assets take no body, and the library would read one
// into memory on any path). True when the request was refused (res is filled).
bool refuse_early(const httplib::Request& req, httplib::Response& res, const std::string& own_host) {
    t_drop_after_answer = false;  // about this request only
    if (req.get_header_value("Host") != own_host) {
        refuse_closing(res, 403, "Forbidden host");
        return true;
    }
    const bool command = req.path.rfind("/invoke/", 0) == 0;
    if (command && !req.has_header(INVOKE_HEADER)) {
        refuse_closing(res, 403, "Missing command header");
        return true;
    }
    if (req.has_header("Transfer-Encoding")) {
        refuse_closing(res, 411, "Length Required");
        return true;
    }
    if (req.has_header("Content-Length")) {
        const std::string v = req.get_header_value("Content-Length");
        char* end = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno == ERANGE || n > (command ? MAX_BODY_BYTES : 0)) {
            refuse_closing(res, 413, "Payload Too Large");
            return true;
        }
    }
    return false;
}

// ---- connections: the pool, the request deadline and the refusal ----

using Clock = std::chrono::steady_clock;

// Threads ready at start; the library's own default.
size_t base_threads() {
    size_t cores = std::thread::hardware_concurrency();  // 0 when unknown
    return std::max<size_t>(8, cores > 0 ? cores - 1 : 0);
}

// Set on the accepting thread while it hands the server a connection that no thread can
// take: the server refuses it there and then.
thread_local bool t_over_capacity = false;

// A pool that adds a thread whenever a connection would otherwise wait, up to one per
// connection the host serves at once. A connection beyond that is never queued (it would
// wait behind slow clients for as long as they take): the accepting thread hands it
// straight back to the server, which refuses it. Threads stay until shutdown.
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(size_t base, size_t max) : max_(std::max<size_t>(1, max)) {
        std::lock_guard lock(mu_);
        for (size_t i = 0; i < std::min(base, max_); ++i) spawn();
    }
    ~ConnectionPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mu_);
            // A thread not serving a connection, and not yet promised to a queued one. One still
            // starting counts: just after the start (or on a loaded machine) none has reached
            // its wait yet, and the first connections were refused with room for them.
            const bool free_thread = threads_.size() - busy_ > jobs_.size();
            if (free_thread || threads_.size() < max_) {
                jobs_.push_back(std::move(fn));
                if (!free_thread) spawn();
                cv_.notify_one();
                return;
            }
        }
        t_over_capacity = true;
        fn();
        t_over_capacity = false;
    }

    void shutdown() override {
        {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void spawn() { threads_.emplace_back([this] { work(); }); }

    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Connections handed over are still served after stop, as the library's pool does.
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            fn();
            std::lock_guard lock(mu_);
            --busy_;
        }
    }

    const size_t max_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t busy_ = 0;  // threads serving a connection
    bool stopping_ = false;
};

// Reads and throws away what the client has sent so far, without waiting: a socket closed
// with unread bytes resets the connection, and the client might lose the answer.
void discard_pending(int fd) {
    char sink[16 * 1024];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

// A connection beyond the limit, on the accepting thread: a short 503 and the end,
// without waiting for anything (a fresh socket's send buffer takes the answer whole).
void refuse_busy(int fd) {
    static constexpr std::string_view ANSWER =
        "HTTP/1.1 503 Service Unavailable\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Length: 19\r\n"
        "Retry-After: 1\r\n"
        "Connection: close\r\n"
        "X-Frame-Options: DENY\r\n"
        "Content-Security-Policy: frame-ancestors 'none'\r\n"
        "\r\n"
        "Service Unavailable";
    discard_pending(fd);
    [[maybe_unused]] auto sent = send(fd, ANSWER.data(), ANSWER.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    discard_pending(fd);
    close(fd);
}

// Ends a connection whose answer has just been written without reading on: what the
// client still sends is read and thrown away for a moment (so it sees the answer rather
// than a reset), within DRAIN_LIMIT whatever it declared or sends.
void drain_and_end(int fd) {
    shutdown(fd, SHUT_WR);
    char sink[64 * 1024];
    auto until = Clock::now() + DRAIN_LIMIT;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        if (recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
}

// Milliseconds to wait in poll(): what is left until `until`, rounded up, at most `cap`.
int poll_ms(Clock::time_point until, std::chrono::milliseconds cap) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return int(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

// One connection's socket as the library reads and writes it. Reads are buffered and
// each waits at most the read timeout, and never past the current request's deadline:
// once that has passed the stream is spent, every read and write fails and the
// connection ends (a client that trickles one byte at a time restarts the library's own
// timeout with every byte).
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, std::chrono::microseconds read_timeout, std::chrono::microseconds write_timeout)
        : fd_(fd), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

    bool is_readable() const override { return off_ < len_ || wait(POLLIN, read_timeout_, true); }
    bool is_writable() const override { return !expired_ && wait(POLLOUT, write_timeout_, false); }

    ssize_t read(char* ptr, size_t size) override {
        if (off_ < len_) return take(ptr, size);
        if (!wait(POLLIN, read_timeout_, true)) return -1;
        if (size >= sizeof buf_) return recv_some(ptr, size);
        ssize_t n = recv_some(buf_, sizeof buf_);
        if (n <= 0) return n;
        off_ = 0;
        len_ = size_t(n);
        return take(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            ssize_t n = send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

    // Waits until the next request's first byte is there, until `until` or while the
    // server keeps listening; false when none came (or the client has gone).
    bool next_request(Clock::time_point until, const std::atomic<socket_t>& listening) {
        if (off_ < len_) return true;  // a request sent right behind the last one
        while (listening != INVALID_SOCKET) {
            int ms = poll_ms(until, std::chrono::milliseconds(100));  // stop() is seen within 0.1 s
            pollfd p{fd_, POLLIN, 0};
            int r = poll(&p, 1, ms);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
            if (r == 0 && ms == 0) return false;
        }
        return false;
    }
    // The instant by which the request now begun must have arrived whole.
    void deadline(Clock::time_point at) { deadline_ = at; }
    bool expired() const { return expired_; }

private:
    ssize_t take(char* ptr, size_t size) {
        size_t n = std::min(size, len_ - off_);
        std::memcpy(ptr, buf_ + off_, n);
        off_ += n;
        return ssize_t(n);
    }
    ssize_t recv_some(char* ptr, size_t size) {
        for (;;) {
            ssize_t n = recv(fd_, ptr, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    // Polls for `events` up to `timeout`; a read's wait also ends at the deadline, which
    // spends the stream.
    bool wait(short events, std::chrono::microseconds timeout, bool reading) const {
        if (expired_) return false;
        for (;;) {
            auto until = Clock::now() + timeout;
            if (reading && deadline_ < until) until = deadline_;
            pollfd p{fd_, events, 0};
            int r = poll(&p, 1, poll_ms(until, std::chrono::milliseconds(std::numeric_limits<int>::max())));
            if (r > 0) return true;
            if (r < 0 && errno == EINTR) continue;
            if (r == 0 && reading && Clock::now() >= deadline_) expired_ = true;
            return false;
        }
    }
    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        char host[NI_MAXHOST];
        if (get(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            return;
        ip = host;
        port = a.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port)
               : a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                         : 0;
    }

    const int fd_;
    const std::chrono::microseconds read_timeout_, write_timeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    mutable bool expired_ = false;
    char buf_[4096];
    size_t off_ = 0, len_ = 0;
};

// Only SO_REUSEADDR (a restart may bind while old connections linger): without
// SO_REUSEPORT a second program on the same port fails to bind instead of sharing
// the connections.
void exclusive_socket_options(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Timeouts per read and write, and the frame headers on every answer: no other site
// may show the interface inside its own page.
void harden(httplib::Server& server, const LoopbackLimits& limits) {
    server.new_task_queue = [n = limits.connections] { return new ConnectionPool(base_threads(), n); };
    server.set_socket_options(exclusive_socket_options);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    server.set_payload_max_length(MAX_BODY_BYTES);  // also for bodies without a declared length
    server.set_default_headers({{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}});
}

}  // namespace

// The library's server with its connections bounded by LoopbackLimits. The library's
// own connection loop is private and reads with a timeout that restarts with every byte,
// so this one runs the keep-alive loop itself around the library's request handling
// (routes, pre-routing checks and answers unchanged), on a ConnectionStream.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(const LoopbackLimits& limits) : limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        if (t_over_capacity) {
            refuse_busy(sock);
            return false;
        }
        using std::chrono::microseconds, std::chrono::seconds;
        ConnectionStream strm(sock, seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                              seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
        // The first request's time runs from the connection, a later one's from its first byte.
        auto deadline = Clock::now() + limits_.request_deadline;
        bool ok = false;
        for (size_t left = keep_alive_max_count_; left > 0; --left) {
            const bool first = left == keep_alive_max_count_;
            auto idle_until = Clock::now() + seconds(keep_alive_timeout_sec_);
            if (!strm.next_request(first ? std::min(idle_until, deadline) : idle_until, svr_sock_)) break;
            if (!first) deadline = Clock::now() + limits_.request_deadline;
            strm.deadline(deadline);
            bool closed = false;
            ok = process_request(strm, left == 1, closed, nullptr);
            if (t_drop_after_answer) {  // refused before its body, which is never read
                t_drop_after_answer = false;
                drain_and_end(sock);
                break;
            }
            if (!ok || closed || strm.expired()) break;
        }
        shutdown(sock, SHUT_RDWR);
        close(sock);
        return ok;
    }

    const LoopbackLimits limits_;
};

size_t loopback_base_threads() { return base_threads(); }

struct LoopbackServer::Impl {
    AppState& state;
    AssetTable assets;  // a view of static entries: cheap to copy
    BoundedServer server;
    // The readers of the commands: a photo never waits behind the writer.
    members::PhotoServer photos;
    int port = -1;

    // Answers of commands and photos not yet written. The library stops writing a
    // provider's body once it is told to stop, so stop() lets these finish first.
    std::mutex flight_mu;
    std::condition_variable flight_cv;
    int in_flight = 0;
    std::once_flag stopping;
    std::thread stopper;
    static constexpr auto STOP_WAIT = std::chrono::seconds(10);  // a client that never reads

    // Counts one answer until the returned token (kept by its body) is dropped.
    std::shared_ptr<void> flight() {
        {
            std::lock_guard lock(flight_mu);
            ++in_flight;
        }
        return std::shared_ptr<void>(this, [](Impl* self) {
            {
                std::lock_guard lock(self->flight_mu);
                --self->in_flight;
            }
            self->flight_cv.notify_all();
        });
    }

    void stop() {
        std::call_once(stopping, [this] {
            stopper = std::thread([this] {
                {
                    std::unique_lock lock(flight_mu);
                    flight_cv.wait_for(lock, STOP_WAIT, [this] { return in_flight == 0; });
                }
                server.stop();
            });
        });
    }

    ~Impl() {
        if (stopper.joinable()) stopper.join();
    }

    Impl(AppState& s, const AssetTable& a, const LoopbackLimits& limits)
        : state(s), assets(a), server(limits), photos(s.db.readers()) {
        // Headers and body go out as separate writes: without this a photo waits for the
        // peer's delayed acknowledgement (tens of milliseconds) before its body follows.
        server.set_tcp_nodelay(true);
        harden(server, limits);
        // Another origin's page must neither read our answers (a rebound DNS name
        // would carry its own Host) nor drive commands, nor make us hold its body.
        // These run after the headers and before any body byte is read.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (refuse_early(req, res, own_host())) return httplib::Server::HandlerResponse::Handled;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // "Expect: 100-continue" is answered before routing: refuse there too, so the
        // client is not invited to send the body.
        server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            return refuse_early(req, res, own_host()) ? res.status : 100;
        });
        server.Post(R"(/invoke/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_header(INVOKE_HEADER)) return refuse(res, "Missing command header");
            invoke(req.matches[1].str(), req.body, res, flight());
        });
        server.Get(R"(/member-photo/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // The raw target's path: the id stays percent-encoded, as in the address.
            auto answering = flight();
            const std::string& target = req.target.empty() ? req.path : req.target;
            std::string path = target.substr(0, target.find('?'));
            auto image = photos.serve(path, req.get_param_value("v"), req.get_param_value("k"));
            if (!image) {
                res.status = 404;
                send_plain(res, "Not found", "text/plain");
                return;
            }
            res.status = 200;
            res.set_header("Cache-Control", members::PHOTO_CACHE_CONTROL);
            res.set_header("X-Content-Type-Options", "nosniff");
            // The photo's own policy replaces the default one (X-Frame-Options still refuses framing).
            res.headers.erase("Content-Security-Policy");
            res.set_header("Content-Security-Policy", members::PHOTO_CSP);
            send_plain(res, std::move(image->bytes), image->mime, std::move(answering));
        });
        server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    }

    std::string own_host() const { return std::string(LOOPBACK) + ":" + std::to_string(port); }

    void invoke(const std::string& name, const std::string& body, httplib::Response& res,
                std::shared_ptr<void> answering) {
        // Commands run side by side on the connection threads: writes take the writer's
        // mutex in turn, reads run on readers beside them. A body that is not JSON goes on
        // as raw bytes; the dispatcher decides.
        std::optional<dispatch::Reply> reply = dispatch::dispatch_command(state, name, body);
        // A long read's place goes with its answer, and is given back once that is written.
        if (reply && reply->hold)
            answering = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                std::move(answering), std::move(reply->hold));
        if (reply && reply->ok) {
            res.status = 200;
            send_plain(res, std::move(reply->text), "application/json", std::move(answering));
            return;
        }
        std::string text = reply ? reply->text : dispatch::not_found_text(name);
        res.status = 400;
        send_plain(res, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace), "application/json",
                   std::move(answering));
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // The raw target: the lookup percent-decodes it itself, exactly once.
        auto asset = lookup(assets, req.target.empty() ? req.path : req.target);
        if (!asset) {
            res.status = 404;
            send_plain(res, "Not found", "text/plain");
            return;
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-cache");
        res.set_header("Vary", "Accept-Encoding");
        // set_content_provider sends the bytes as they are; set_content would compress
        // them again.
        if (accepts_br(req.get_header_value("Accept-Encoding"))) {
            std::string_view stored = asset->entry->stored;  // static storage
            res.set_header("Content-Encoding", "br");
            res.set_content_provider(stored.size(), asset->mime,
                                     [stored](size_t off, size_t len, httplib::DataSink& sink) {
                                         return sink.write(stored.data() + off, len);
                                     });
        } else {
            send_plain(res, std::move(asset->bytes), asset->mime);
        }
    }
};

LoopbackServer::LoopbackServer(AppState& state, const AssetTable& assets, LoopbackLimits limits)
    : impl_(std::make_unique<Impl>(state, assets, limits)) {}

LoopbackServer::~LoopbackServer() = default;

int LoopbackServer::bind(int port) {
    if (port == 0) impl_->port = impl_->server.bind_to_any_port(LOOPBACK);
    else impl_->port = impl_->server.bind_to_port(LOOPBACK, port) ? port : -1;
    return impl_->port;
}

bool LoopbackServer::listen() { return impl_->server.listen_after_bind(); }

void LoopbackServer::stop() { impl_->stop(); }

std::string LoopbackServer::address() const {
    std::string a = "http://";
    a.append(LOOPBACK).append(":").append(std::to_string(impl_->port));
    return a;
}

namespace {
int g_stop_pipe[2] = {-1, -1};
void on_stop_signal(int) {
    char c = 1;
    [[maybe_unused]] auto n = write(g_stop_pipe[1], &c, 1);  // async-signal-safe
}
}  // namespace

int run_loopback(const ShellConfig& cfg, int port) {
    // The gym's lock before anything opens it: a second program on the same database
    // is refused at once.
    std::filesystem::path db_path = app::resolve_db_path();
    InstanceLock lock(db_path, "serve");
    if (lock.state() == InstanceLock::State::Busy) {
        std::fprintf(stderr, "%s\n", lock.busy_text().c_str());
        return 1;
    }
    if (lock.state() == InstanceLock::State::Unavailable) std::fprintf(stderr, "%s\n", lock.unavailable_text().c_str());
    std::unique_ptr<AppState> state;
    try {
        state = app::open_state(db_path, app::DailyBackup::Later);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
        return 1;
    }
    LoopbackServer server(*state, *cfg.assets);
    if (server.bind(port) < 0) {
        std::fprintf(stderr,
                     "cannot listen on %s:%d: the port is in use (is gym already running?) or not allowed\n",
                     LOOPBACK, port);
        return 1;
    }
    // SIGINT/SIGTERM end the server cleanly (the database is closed normally). Any
    // thread may take the signal; the handler only wakes the watcher below.
    if (pipe(g_stop_pipe) == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        std::thread([&server] {
            char c;
            while (read(g_stop_pipe[0], &c, 1) < 0 && errno == EINTR) {
            }
            server.stop();
        }).detach();
    }
    std::printf("listening on %s\n", server.address().c_str());
    std::fflush(stdout);
    app::start_daily_backup(*state);  // beside the requests, once the port is open
    return server.listen() ? 0 : 1;
}

}  // namespace shell
