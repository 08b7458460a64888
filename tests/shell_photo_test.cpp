// Member photos served by the loopback host over real sockets: the decoded stored bytes
// with their media type and fixed headers for the current address only, 404 for
// everything else, and no waiting behind a running command.
#include <openssl/evp.h>

#include <future>
#include <thread>

#include <httplib.h>

#include "fixture.hpp"
#include "members/photo.hpp"
#include "members_util.hpp"
#include "shell/loopback.hpp"

namespace {

// EVP_EncodeBlock writes four characters per started group of three bytes and then a terminating
// NUL, so the buffer has one extra byte that the resize drops. For the 6 bytes of "odd id" that is
// 4 * 2 + 1 = 9 bytes, trimmed to the returned length of 8.
std::string b64(const std::string& raw) {
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
    out.resize(size_t(n));
    return out;
}

// A repeatable pattern: with seed 5 it starts 5, 136, 11. As 131 is odd, 256 consecutive bytes
// take every value once, NUL and the high bytes included, so a body cut at a NUL or treated as
// text would not compare equal.
std::string bytes(size_t n, unsigned seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = char((i * 131 + seed) & 0xFF);
    return b;
}

// Members initialise in declaration order, and this order matters: the port must be bound before
// the thread listens and before the client is built with it.
struct PhotoHost : ::testing::Test {
    fx::TestApp app;
    std::string adm = app.admin_token();
    shell::LoopbackServer server{*app.state, shell::AssetTable{}};
    int port = server.bind(0);
    std::thread thread{[this] { server.listen(); }};
    httplib::Client client{"127.0.0.1", port};
    std::string p_bytes = bytes(30'000, 5), q_bytes = bytes(2'000, 9);

    PhotoHost() {
        client.set_read_timeout(5, 0);  // a photo that waited for the command would fail, not hang
        // Any HTTP answer, even an error status, ends the wait; only a failed connection is
        // retried, up to 200 times with 5 ms pauses.
        for (int i = 0; i < 200 && !client.Get("/robots.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        add("P", "data:image/webp;base64," + b64(p_bytes));
        add("Q", "data:image/jpeg;base64," + b64(q_bytes));
        add("N", nullptr);
    }
    ~PhotoHost() override {
        // stop() must come before join(), since the thread is inside listen(). Joining here,
        // before the members are destroyed, keeps the server alive for as long as the thread uses
        // it.
        server.stop();
        thread.join();
    }
    void add(const std::string& id, const Json& photo) {
        app.call("add_member", {{"token", adm}, {"member", mt::member(id, "Name " + id, "male", {{"photo", photo}})}});
    }
    // Gives the address as get_members reports it now, or an empty string for a null photo or an
    // unknown id.
    std::string address(const std::string& id) {
        for (auto& m : app.call("get_members", {{"token", adm}}))
            if (m["id"] == id) return m["photo"].is_null() ? "" : m["photo"].get<std::string>();
        return "";
    }
    // The key must be present and one character long, because at + 2 skips it and the "=". From
    // "/member-photo/P?v=12&k=ab", "v" gives "12" and "k", with no "&" after it, gives "ab".
    static std::string part(const std::string& a, const char* key) {
        auto at = a.find(std::string(key) + "=");
        auto end = a.find('&', at);
        return a.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    }
};

TEST_F(PhotoHost, ServesTheDecodedBytesWithFixedHeaders) {
    std::string a = address("P");
    ASSERT_FALSE(a.empty());
    auto r = client.Get(a);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, p_bytes);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/webp");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "private, max-age=31536000, immutable");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "default-src 'none'");
    // Nothing else of the member travels with it.
    for (auto& [name, value] : r->headers) {
        SCOPED_TRACE(name + ": " + value);
        EXPECT_EQ(value.find("Name P"), std::string::npos);
    }
    auto q = client.Get(address("Q"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->body, q_bytes);
    EXPECT_EQ(q->get_header_value("Content-Type"), "image/jpeg");

    // An id that is not a plain path segment travels encoded and still names its member.
    add("x/y ?z", "data:image/png;base64," + b64("odd id"));
    std::string odd = address("x/y ?z");
    // rfind with position 0 is a prefix test. A raw "/" would split the id into two segments and a
    // raw "?" would start the query, hence %2F and %3F.
    ASSERT_EQ(odd.rfind("/member-photo/x%2Fy%20%3Fz?v=", 0), 0u) << odd;
    auto o = client.Get(odd);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->status, 200);
    EXPECT_EQ(o->body, "odd id");
}

TEST_F(PhotoHost, EverythingButTheCurrentAddressIsNotFound) {
    // Both addresses are taken before the stored photos change below, so q belongs to the JPEG
    // that the UPDATE replaces.
    std::string p = address("P"), q = address("Q");
    std::string v = part(p, "v"), k = part(p, "k");
    std::string wrong_k = k;
    // Swapping the first character for a different one keeps the length, so only the value is
    // wrong.
    wrong_k[0] = wrong_k[0] == '0' ? '1' : '0';

    // A stored value that is not an image (an older file) is not served either.
    db::exec(app.conn(), "UPDATE members SET photo = 'data:text/html;base64,PGI+aGk8L2I+' WHERE id = 'Q'");

    std::string stale = p;
    app.call("update_member", {{"token", adm},
                               {"member", mt::member("P", "Name P", "male", {{"photo", "data:image/png;base64," + b64("new")}})}});
    std::string fresh = address("P");
    ASSERT_NE(fresh, stale);
    std::string fv = part(fresh, "v"), fk = part(fresh, "k");

    // The targets build on the fresh v and k, so that a case such as "wrong k" differs from the
    // working address in one respect only.
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"wrong k", "/member-photo/P?v=" + fv + "&k=" + wrong_k},
        {"another member with this v and k", "/member-photo/Q?v=" + fv + "&k=" + fk},
        {"stale v after a photo change", stale},
        {"unknown member", "/member-photo/ZZZ?v=0&k=" + fk},
        {"no key", "/member-photo/P?v=" + fv},
        {"no query", "/member-photo/P"},
        {"member without a photo", members::photo_address("N")},
        {"stored value that is not an image", q},
        {"stored value that is not an image, current address", members::photo_address("Q")},
        {"a deeper path", "/member-photo/P/x?v=" + fv + "&k=" + fk},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = client.Get(c.target);
        // Separates a failed connection from a 404, as r holds no response then.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        EXPECT_TRUE(r->get_header_value("Content-Type").rfind("image/", 0) != 0);
    }
    // The same fresh address still works, so the 404s above come from their targets and not from a
    // host that refuses every photo.
    auto ok = client.Get(fresh);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "new");
}

// The writer's mutex held by a long command (here: held by the test, inside an open
// write transaction) does not hold up a photo.
TEST_F(PhotoHost, DoesNotWaitForARunningCommand) {
    // Fetched before the other thread takes the lock, leaving the photo as the only request made
    // while it is held.
    std::string a = address("P");
    std::promise<void> held, release;
    std::thread command([&] {
        auto guard = app.state->db.lock();
        db::exec(guard.conn(), "BEGIN IMMEDIATE");
        db::exec(guard.conn(), "UPDATE members SET notes = 'busy' WHERE id = 'N'");
        // Signalled only after the UPDATE, so the request below starts with the mutex held and the
        // write transaction open.
        held.set_value();
        release.get_future().wait();
        db::exec(guard.conn(), "ROLLBACK");
    });
    held.get_future().wait();
    auto r = client.Get(a);
    // Release and join come before the assertions: a failing ASSERT_TRUE returns at once, and
    // destroying a thread that is still joinable would terminate the whole test program.
    release.set_value();
    command.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, p_bytes);
}

}  // namespace
