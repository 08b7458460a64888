// The loopback host over real sockets: who may talk to it, how commands answer, and how
// assets go out (stored Brotli bytes or inflated).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <brotli/encode.h>
#include <httplib.h>

#include "fixture.hpp"
#include "readers_util.hpp"
#include "shell/loopback.hpp"

namespace {

std::string br(const std::string& raw) {
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

const std::string INDEX = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
const std::string SCRIPT = "export const answer = 42; // " + std::string(500, 'x');
const std::string INDEX_BR = br(INDEX), SCRIPT_BR = br(SCRIPT);
const shell::AssetEntry ENTRIES[] = {
    {"/assets/app.js", SCRIPT_BR, SCRIPT.size()},
    {"/index.html", INDEX_BR, INDEX.size()},
};

struct Served {
    shell::LoopbackLimits limits;
    fx::TestApp app;
    shell::LoopbackServer server{*app.state, shell::AssetTable{ENTRIES}, limits};
    int port = server.bind(0);
    std::thread thread{[this] { server.listen(); }};
    httplib::Client client{"127.0.0.1", port};

    explicit Served(shell::LoopbackLimits l = {}) : limits(l) {
        client.set_decompress(false);  // see the bytes as they travel
        for (int i = 0; i < 200 && !client.Get("/robots.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Served() {
        server.stop();
        thread.join();
    }
    httplib::Result invoke(const std::string& name, const std::string& body, bool with_header = true) {
        httplib::Headers h;
        if (with_header) h.emplace(shell::INVOKE_HEADER, "1");
        return client.Post(("/invoke/" + name).c_str(), h, body, "application/json");
    }
};

TEST(ShellLoopback, RefusesForeignHostAndCommandsWithoutHeader) {
    Served s;
    ASSERT_GT(s.port, 0);
    std::string own = "127.0.0.1:" + std::to_string(s.port);
    for (std::string host : {std::string("evil.example"), "evil.example:" + std::to_string(s.port),
                             "localhost:" + std::to_string(s.port), std::string("127.0.0.1"), std::string("")}) {
        SCOPED_TRACE("Host " + host);
        auto get = s.client.Get("/", {{"Host", host}});
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 403);
        EXPECT_EQ(get->body.find("root"), std::string::npos);
        auto post = s.client.Post("/invoke/language_chosen", {{"Host", host}, {shell::INVOKE_HEADER, "1"}}, "{}",
                                  "application/json");
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, 403);
    }
    auto ok = s.client.Get("/", {{"Host", own}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);

    // A plain cross-site form post carries no custom header: refused before dispatch.
    auto bare = s.invoke("set_language", "{\"lang\":\"ar\"}", false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 403);
    EXPECT_FALSE(db::get_setting(s.app.conn(), "language").has_value());
}

TEST(ShellLoopback, CommandReplies) {
    Served s;
    auto nf = s.invoke("no_such_command", "{}");
    ASSERT_TRUE(nf);
    EXPECT_EQ(nf->status, 400);
    EXPECT_EQ(Json::parse(nf->body), "Command no_such_command not found");

    auto ok = s.invoke("language_chosen", "{}");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Json::parse(ok->body), false);

    auto bad = s.invoke("set_language", "{\"lang\":\"fr\"}");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(Json::parse(bad->body), "INVALID_LANGUAGE");

    // A body that is not JSON reaches the dispatcher as raw bytes: same answer as a
    // direct call with that body.
    for (std::string body : {std::string("not json"), std::string("")}) {
        auto direct = dispatch::dispatch_command(*s.app.state, "get_language", body);
        auto raw = s.invoke("get_language", body);
        ASSERT_TRUE(raw && direct);
        EXPECT_EQ(raw->status, direct->ok ? 200 : 400);
        EXPECT_EQ(raw->body, direct->ok ? direct->text : Json(direct->text).dump());
    }
}

TEST(ShellLoopback, AssetsStoredOrInflated) {
    Served s;
    auto compressed = s.client.Get("/assets/app.js", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->status, 200);
    EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(compressed->get_header_value_count("Content-Encoding"), 1u);
    EXPECT_EQ(compressed->get_header_value("Content-Type"), "text/javascript");
    EXPECT_EQ(compressed->body, SCRIPT_BR);

    for (std::string accept : {std::string("gzip"), std::string("br;q=0"), std::string("")}) {
        SCOPED_TRACE("Accept-Encoding " + accept);
        auto plain = s.client.Get("/assets/app.js", {{"Accept-Encoding", accept}});
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->has_header("Content-Encoding"));
        EXPECT_EQ(plain->body, SCRIPT);
    }
    auto deep = s.client.Get("/members?new=1", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->status, 200);
    EXPECT_EQ(deep->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(deep->body, INDEX);
}

// Only the assets travel compressed (their own stored Brotli): the library would squeeze
// every other answer at Brotli's slowest setting, a minute and more for a large reply.
TEST(ShellLoopback, OnlyAssetsAreCompressed) {
    Served s;
    for (std::string accept : {std::string("br"), std::string("gzip, deflate, br"), std::string("identity")}) {
        SCOPED_TRACE("Accept-Encoding " + accept);
        httplib::Headers h{{"Accept-Encoding", accept}};
        httplib::Headers cmd{{"Accept-Encoding", accept}, {shell::INVOKE_HEADER, "1"}};
        struct Answer {
            std::string label;
            httplib::Result r;
            int status;
            std::string body;
        } answers[] = {
            {"command", s.client.Post("/invoke/language_chosen", cmd, "{}", "application/json"), 200, "false"},
            {"command error", s.client.Post("/invoke/set_language", cmd, R"({"lang":"fr"})", "application/json"),
             400, R"("INVALID_LANGUAGE")"},
            {"refused", s.client.Post("/invoke/language_chosen", h, "{}", "application/json"), 403,
             "Missing command header"},
            {"no such photo", s.client.Get("/member-photo/nobody", h), 404, "Not found"},
            {"foreign host", s.client.Get("/", {{"Host", "evil.example"}, {"Accept-Encoding", accept}}), 403,
             "Forbidden host"},
        };
        for (auto& a : answers) {
            SCOPED_TRACE(a.label);
            ASSERT_TRUE(a.r);
            EXPECT_EQ(a.r->status, a.status);
            EXPECT_FALSE(a.r->has_header("Content-Encoding"));
            EXPECT_EQ(a.r->body, a.body);
        }
        auto entry = s.client.Get("/", h);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, 200);
        const bool br = accept != "identity";
        EXPECT_EQ(entry->get_header_value("Content-Encoding"), br ? "br" : "");
        EXPECT_EQ(entry->body, br ? INDEX_BR : INDEX);
    }
}

TEST(ShellLoopback, ListensOnLoopbackOnly) {
    Served s;
    // Any other address of this machine must not reach it.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    int tried = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in a = *reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if (ntohl(a.sin_addr.s_addr) >> 24 == 127) continue;
        a.sin_port = htons(static_cast<uint16_t>(s.port));
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << i->ifa_name;
        close(fd);
        ++tried;
    }
    freeifaddrs(list);
    if (!tried) GTEST_SKIP() << "no address besides loopback";
}

// ---- requests refused before their body, the pool and the frame headers ----

int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends what it can (a refused body may be cut off: that is the point).
size_t send_some(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    return sent;
}

// Everything the server sends until it closes, or until the wait runs out.
std::string read_to_end(int fd, int wait_ms = 3000) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

std::string request_head(int port, const std::string& target, const std::vector<std::string>& headers) {
    std::string r = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& h : headers) r += h + "\r\n";
    return r + "\r\n";
}

TEST(ShellLoopback, RefusedFromTheHeadersAloneAndTheConnectionEnds) {
    Served s;
    const std::string cmd = "/invoke/set_language", hdr = std::string(shell::INVOKE_HEADER) + ": 1";
    struct Case {
        std::string label, target;
        std::vector<std::string> headers;
        std::string status;
    } cases[] = {
        {"no command header", cmd, {"Content-Length: 104857600"}, "403"},
        {"chunked", cmd, {hdr, "Transfer-Encoding: chunked"}, "411"},
        {"one byte over 32 MB", cmd, {hdr, "Content-Length: 33554433"}, "413"},
        {"length beyond 64 bits", cmd, {hdr, "Content-Length: 99999999999999999999999"}, "413"},
        {"not a length", cmd, {hdr, "Content-Length: 12x"}, "413"},
        {"asked to continue", cmd, {hdr, "Content-Length: 40000000", "Expect: 100-continue"}, "413"},
        {"a body for an asset", "/index.html", {"Content-Length: 10"}, "413"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        // The head only: the answer must come without a single body byte.
        send_some(fd, request_head(s.port, c.target, c.headers));
        std::string reply = read_to_end(fd, 2000);
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + c.status) << reply;
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos);
        close(fd);
    }
    // A body sent anyway is thrown away, never taken as the next request.
    int fd = connect_to(s.port);
    send_some(fd, request_head(s.port, cmd, {"Content-Length: 60"}) +
                      request_head(s.port, cmd, {hdr, "Content-Length: 14"}) + R"({"lang":"ar"})");
    std::string reply = read_to_end(fd);
    close(fd);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 403");
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
    EXPECT_FALSE(db::get_setting(s.app.conn(), "language").has_value());

    // Within the cap a command still answers, and the connection stays open.
    auto ok = s.invoke("language_chosen", "{}");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

TEST(ShellLoopback, FrameHeadersOnEveryAnswer) {
    Served s;
    std::vector<std::pair<std::string, httplib::Result>> answers;
    answers.emplace_back("asset", s.client.Get("/index.html"));
    answers.emplace_back("missing", s.client.Get("/robots.txt"));
    answers.emplace_back("command", s.invoke("language_chosen", "{}"));
    answers.emplace_back("command error", s.invoke("set_language", R"({"lang":"fr"})"));
    answers.emplace_back("refused", s.invoke("language_chosen", "{}", false));
    answers.emplace_back("foreign host", s.client.Get("/", {{"Host", "evil.example"}}));
    for (auto& [label, r] : answers) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    }
}

TEST(ShellLoopback, SlowClientsDoNotHoldUpCommandsOrAssets) {
    Served s;
    // As many clients as the pool starts with, each trickling a header byte every 2 s:
    // no read ever times out, so each holds its connection thread.
    const size_t n = shell::loopback_base_threads();
    std::vector<int> slow;
    for (size_t i = 0; i < n; ++i) {
        int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        send_some(fd, "GET /index.html HTTP/1.1\r\nX-Slow: ");
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (int fd : slow) send_some(fd, "a");
            for (int i = 0; i < 40 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every slow connection taken up

    httplib::Client fresh{"127.0.0.1", s.port};
    fresh.set_connection_timeout(1, 0);
    fresh.set_read_timeout(1, 0);
    auto cmd = fresh.Post("/invoke/language_chosen", {{shell::INVOKE_HEADER, "1"}}, "{}", "application/json");
    auto asset = fresh.Get("/index.html");
    done = true;
    trickle.join();
    for (int fd : slow) close(fd);
    ASSERT_TRUE(cmd) << "no answer within 1 s";
    EXPECT_EQ(cmd->status, 200);
    ASSERT_TRUE(asset) << "no answer within 1 s";
    EXPECT_EQ(asset->status, 200);
}

// The library's read timeout restarts with every byte: a client that trickles its request
// never lets it run out. The whole request (header and body) must still arrive within
// the deadline, or the connection ends without an answer.
TEST(ShellLoopback, TricklingRequestIsClosedAtTheDeadline) {
    Served s({.connections = 128, .request_deadline = std::chrono::milliseconds(1000)});
    const std::string hdr = std::string(shell::INVOKE_HEADER) + ": 1";
    struct Case {
        std::string label, head;
    } cases[] = {
        {"header", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\nX-Slow: "},
        {"body", request_head(s.port, "/invoke/set_language", {hdr, "Content-Length: 1000"}) + R"({"lang":"ar")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        send_some(fd, c.head);
        // A byte every 0.1 s, far inside the 5 s read timeout, until the host lets go.
        std::string reply;
        bool closed = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!closed && std::chrono::steady_clock::now() < until) {
            if (send(fd, " ", 1, MSG_NOSIGNAL) < 0) closed = true;
            pollfd p{fd, POLLIN, 0};
            if (!closed && poll(&p, 1, 100) > 0) {
                char buf[512];
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) closed = true;
                else reply.append(buf, size_t(n));
            }
        }
        close(fd);
        EXPECT_TRUE(closed) << "still open 4 s into a 1 s deadline";
        EXPECT_EQ(reply, "");
    }
    EXPECT_FALSE(db::get_setting(s.app.conn(), "language").has_value());
    auto ok = s.invoke("language_chosen", "{}");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
}

// One thread serves one connection. With every thread held (one kept-alive client, the
// rest trickling), a further connection is refused at once with a short 503 instead of
// waiting in a queue, while the kept-alive client is still answered; once the slow
// clients leave, new connections are served again.
TEST(ShellLoopback, ConnectionsBeyondTheLimitAreRefusedAtOnce) {
    Served s({.connections = 4, .request_deadline = std::chrono::seconds(60)});
    httplib::Client door{"127.0.0.1", s.port};
    door.set_keep_alive(true);
    auto cmd = [&](httplib::Client& c) {
        return c.Post("/invoke/language_chosen", {{shell::INVOKE_HEADER, "1"}}, "{}", "application/json");
    };
    auto first = cmd(door);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    std::vector<int> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(connect_to(s.port));
        ASSERT_GE(slow.back(), 0);
        send_some(slow.back(), "GET /index.html HTTP/1.1\r\nX-Slow: a");
    }
    const std::string get = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i + 5));
        int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        send_some(fd, get);
        const auto t0 = std::chrono::steady_clock::now();
        std::string reply = read_to_end(fd, 5000);  // ends when the host closes
        close(fd);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "the refusal waited";
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << reply;
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("X-Frame-Options: DENY\r\n"), std::string::npos) << reply;
    }
    auto again = cmd(door);
    ASSERT_TRUE(again) << "the kept-alive client was not answered";
    EXPECT_EQ(again->status, 200);

    for (int fd : slow) close(fd);
    httplib::Client fresh{"127.0.0.1", s.port};
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto r = cmd(fresh);
        status = r ? r->status : 0;
    }
    EXPECT_EQ(status, 200) << "no thread came free";
}

// No lock of the host's own: while a read waits midway (holding its reader), a write and
// other reads answer, and the first read then answers too.
TEST(ShellLoopback, CommandsRunSideBySide) {
    Served s;
    std::string admin = s.app.admin_token();
    const std::string args = Json{{"token", admin}}.dump();
    {
        rt::ReaderGate gate;
        auto held = std::async(std::launch::async, [&] {
            httplib::Client own{"127.0.0.1", s.port};
            return own.Post("/invoke/get_members", {{shell::INVOKE_HEADER, "1"}}, args, "application/json");
        });
        ASSERT_TRUE(gate.waiting(1));
        httplib::Client other{"127.0.0.1", s.port};
        other.set_read_timeout(5, 0);
        auto write = other.Post("/invoke/set_language", {{shell::INVOKE_HEADER, "1"}}, R"({"lang":"en"})",
                                "application/json");
        ASSERT_TRUE(write) << "the write waited for the read";
        EXPECT_EQ(write->status, 200) << write->body;
        EXPECT_FALSE(rt::ready_within(held, 0));
        gate.open();
        auto r = held.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->body, "[]");
    }
}

// Stopping the host during a read, as gym --serve stops on SIGTERM: the read in flight
// still gets its answer, and then the state closes, leaving gym.db alone with every commit.
TEST(ShellLoopback, StopsAfterTheReadInFlight) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const auto db = app.dir.path / "gym.db";
    app.call("add_member", {{"token", admin},
                            {"member", {{"id", "M1"}, {"fullName", "Member"}, {"gender", "male"}, {"phoneNumber", "0100"},
                                        {"subscriptionPrice", 300}, {"subscriptionStartDate", "2025-03-10"},
                                        {"subscriptionEndDate", "2025-04-09"}}}});
    auto server = std::make_unique<shell::LoopbackServer>(*app.state, shell::AssetTable{ENTRIES});
    const int port = server->bind(0);
    std::thread listening([&] { server->listen(); });
    httplib::Client probe{"127.0.0.1", port};
    for (int i = 0; i < 200 && !probe.Get("/robots.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::future<httplib::Result> read;
    {
        rt::ReaderGate gate;
        read = std::async(std::launch::async, [&] {
            httplib::Client c{"127.0.0.1", port};
            return c.Post("/invoke/get_members", {{shell::INVOKE_HEADER, "1"}}, Json{{"token", admin}}.dump(),
                          "application/json");
        });
        ASSERT_TRUE(gate.waiting(1));
        server->stop();
        gate.open();
        listening.join();  // returns once the connection threads have finished
    }
    auto r = read.get();
    ASSERT_TRUE(r) << "the read in flight was cut off";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body).size(), 1u);
    server.reset();
    app.state.reset();
    EXPECT_FALSE(std::filesystem::exists(db.string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(db.string() + "-shm"));
    fx::TempDir alone;
    std::filesystem::copy_file(db, alone.path / "gym.db");
    fx::TestApp reopened(alone.path / "gym.db");
    EXPECT_EQ(reopened.count("SELECT COUNT(*) FROM members"), 1);
}

// ---- the program itself: gym --serve on a fresh data directory ----

struct Program {
    fx::TempDir home;
    pid_t pid = -1;
    int port = -1;
    std::string err_file = (home.path / "stderr.txt").string();

    // Starts gym --serve PORT and waits for its address line (or its exit).
    explicit Program(int want_port, const std::filesystem::path* shared_home = nullptr) {
        std::string base = shared_home ? shared_home->string() : home.path.string();
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(e, 2);
            if (chdir(home.path.c_str()) != 0) _exit(127);
            setenv("HOME", base.c_str(), 1);
            setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
            std::string p = std::to_string(want_port);
            execl(GYM_BIN_PATH, GYM_BIN_PATH, "--serve", p.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line = read_to_end_line(out[0]);
        close(out[0]);
        auto colon = line.rfind(':');
        if (line.rfind("listening on http://127.0.0.1:", 0) == 0 && colon != std::string::npos)
            port = std::stoi(line.substr(colon + 1));
    }
    ~Program() {
        if (pid > 0 && exit_status() < 0) {
            kill(pid, SIGTERM);
            int st;
            waitpid(pid, &st, 0);
        }
    }
    static std::string read_to_end_line(int fd) {
        std::string line;
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    // The exit status once the program has ended (waits up to 5 s), else -1.
    int exit_status() {
        if (exited_) return status_;
        for (int i = 0; i < 500; ++i) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                exited_ = true;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            if (port > 0) return -1;  // a serving program is not waited for
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Peak resident memory in kB.
    long peak_kb() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long kb = -1;
        while (f >> key)
            if (key == "VmHWM:") f >> kb;
        return kb;
    }
    std::string stderr_text() const {
        std::ifstream f(err_file);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    bool exited_ = false;
    int status_ = -1;
};

TEST(ShellLoopbackProgram, HugeBodiesAreRefusedWithMemoryBounded) {
    Program gym(0);
    ASSERT_GT(gym.port, 0) << gym.stderr_text();
    const std::string chunk(1 << 20, 'x');
    auto send_body = [&](const std::vector<std::string>& headers, size_t mb) {
        int fd = connect_to(gym.port);
        send_some(fd, request_head(gym.port, "/invoke/set_language", headers));
        for (size_t i = 0; i < mb; ++i)
            if (send_some(fd, chunk) < chunk.size()) break;
        std::string reply = read_to_end(fd);
        close(fd);
        return reply.substr(0, 12);
    };
    long before = gym.peak_kb();
    ASSERT_GT(before, 0);
    // What a page of any site can send: a 100 MB body without the command header.
    EXPECT_EQ(send_body({"Content-Length: 104857600"}, 100), "HTTP/1.1 403");
    EXPECT_EQ(send_body({std::string(shell::INVOKE_HEADER) + ": 1", "Content-Length: 41943040"}, 40), "HTTP/1.1 413");
    long peak = gym.peak_kb();
    EXPECT_LT(peak - before, 16 * 1024) << "peak resident memory grew from " << before << " to " << peak << " kB";
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own shadow memory alone is above 100 MB
    EXPECT_LT(peak, 100 * 1024) << "peak resident memory " << peak << " kB";
#endif
}

TEST(ShellLoopbackProgram, SecondProgramOnTheSamePortFails) {
    Program first(0);
    ASSERT_GT(first.port, 0) << first.stderr_text();
    Program second(first.port);
    EXPECT_EQ(second.port, -1);
    EXPECT_NE(second.exit_status(), 0);
    EXPECT_NE(second.exit_status(), -1);
    EXPECT_NE(second.stderr_text().find("in use"), std::string::npos) << second.stderr_text();
    // The first one still answers.
    httplib::Client c{"127.0.0.1", first.port};
    auto r = c.Post("/invoke/language_chosen", {{shell::INVOKE_HEADER, "1"}}, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// One program per gym: a second gym --serve on the same database is refused at once,
// naming the file and the holder, and leaves the first alone; a gym on another database
// runs beside it; a holder that was killed leaves nothing in the way.
TEST(ShellLoopbackProgram, OneProgramPerGym) {
    fx::TempDir shared;  // one data folder: one gym.db
    const std::filesystem::path db = shared.path / "data" / "com.stelvarhub.app" / "gym.db";
    auto first = std::make_unique<Program>(0, &shared.path);
    ASSERT_GT(first->port, 0) << first->stderr_text();
    {
        auto t0 = std::chrono::steady_clock::now();
        Program second(0, &shared.path);
        EXPECT_EQ(second.port, -1);
        EXPECT_EQ(second.exit_status(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "refused at once";
        EXPECT_EQ(second.stderr_text(), db.string() + " is already open in gym --serve (process " +
                                            std::to_string(first->pid) + "), which holds " + db.string() +
                                            ".lock: close that one first\n");
    }
    {
        Program elsewhere(0);
        EXPECT_GT(elsewhere.port, 0) << elsewhere.stderr_text();
    }
    httplib::Client c{"127.0.0.1", first->port};
    auto r = c.Post("/invoke/language_chosen", {{shell::INVOKE_HEADER, "1"}}, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // Killed outright: the system drops the lock with the process.
    kill(first->pid, SIGKILL);
    for (int i = 0; i < 500 && first->exit_status() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(first->exit_status(), 128 + SIGKILL);
    Program next(0, &shared.path);
    EXPECT_GT(next.port, 0) << next.stderr_text();
}

}  // namespace
