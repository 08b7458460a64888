// The loopback host over real sockets: who may talk to it, how commands answer, and how
// assets go out (stored Brotli bytes or inflated).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <brotli/encode.h>
#include <httplib.h>

#include "fixture.hpp"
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
    fx::TestApp app;
    shell::LoopbackServer server{*app.state, shell::AssetTable{ENTRIES}};
    int port = server.bind(0);
    std::thread thread{[this] { server.listen(); }};
    httplib::Client client{"127.0.0.1", port};

    Served() {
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

}  // namespace
