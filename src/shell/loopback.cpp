#include "shell/loopback.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <cerrno>

#include <httplib.h>

#include "dispatch/dispatch.hpp"
#include "main/app_state.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"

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
        auto semi = item.find(';');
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

void refuse(httplib::Response& res, const char* why) {
    res.status = 403;
    res.set_content(why, "text/plain");
}

}  // namespace

struct LoopbackServer::Impl {
    AppState& state;
    AssetTable assets;  // a view of static entries: cheap to copy
    httplib::Server server;
    std::mutex commands;  // one command at a time, as in the window
    members::PhotoServer photos;  // its own read-only connections: never behind `commands`
    int port = -1;

    Impl(AppState& s, const AssetTable& a) : state(s), assets(a), photos(s.db_path) {
        // Headers and body go out as separate writes: without this a photo waits for the
        // peer's delayed acknowledgement (tens of milliseconds) before its body follows.
        server.set_tcp_nodelay(true);
        // Another origin's page must neither read our answers (a rebound DNS name
        // would carry its own Host) nor drive commands.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Host") != std::string(LOOPBACK) + ":" + std::to_string(port)) {
                refuse(res, "Forbidden host");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Post(R"(/invoke/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_header(INVOKE_HEADER)) return refuse(res, "Missing command header");
            invoke(req.matches[1].str(), req.body, res);
        });
        server.Get(R"(/member-photo/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // The raw target's path: the id stays percent-encoded, as in the address.
            const std::string& target = req.target.empty() ? req.path : req.target;
            std::string path = target.substr(0, target.find('?'));
            auto image = photos.serve(path, req.get_param_value("v"), req.get_param_value("k"));
            if (!image) {
                res.status = 404;
                res.set_content("Not found", "text/plain");
                return;
            }
            res.status = 200;
            res.set_header("Cache-Control", members::PHOTO_CACHE_CONTROL);
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Content-Security-Policy", members::PHOTO_CSP);
            res.set_content(std::move(image->bytes), image->mime);
        });
        server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    }

    void invoke(const std::string& name, const std::string& body, httplib::Response& res) {
        std::optional<dispatch::Reply> reply;
        {
            std::lock_guard lock(commands);
            // A body that is not JSON goes on as raw bytes; the dispatcher decides.
            reply = dispatch::dispatch_command(state, name, body);
        }
        if (reply && reply->ok) {
            res.status = 200;
            res.set_content(reply->text, "application/json");
            return;
        }
        std::string text = reply ? reply->text : dispatch::not_found_text(name);
        res.status = 400;
        res.set_content(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // The raw target: the lookup percent-decodes it itself, exactly once.
        auto asset = lookup(assets, req.target.empty() ? req.path : req.target);
        if (!asset) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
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
            auto bytes = std::make_shared<std::string>(std::move(asset->bytes));
            res.set_content_provider(bytes->size(), asset->mime,
                                     [bytes](size_t off, size_t len, httplib::DataSink& sink) {
                                         return sink.write(bytes->data() + off, len);
                                     });
        }
    }
};

LoopbackServer::LoopbackServer(AppState& state, const AssetTable& assets)
    : impl_(std::make_unique<Impl>(state, assets)) {}

LoopbackServer::~LoopbackServer() = default;

int LoopbackServer::bind(int port) {
    if (port == 0) impl_->port = impl_->server.bind_to_any_port(LOOPBACK);
    else impl_->port = impl_->server.bind_to_port(LOOPBACK, port) ? port : -1;
    return impl_->port;
}

bool LoopbackServer::listen() { return impl_->server.listen_after_bind(); }

void LoopbackServer::stop() { impl_->server.stop(); }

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
    std::unique_ptr<AppState> state;
    try {
        state = app::setup_app();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
        return 1;
    }
    LoopbackServer server(*state, *cfg.assets);
    if (server.bind(port) < 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", LOOPBACK, port);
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
    return server.listen() ? 0 : 1;
}

}  // namespace shell
