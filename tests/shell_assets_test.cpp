// Asset lookup on a small fixture table: the lookup order, path normalisation, media
// types and what a corrupt or missing entry does.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/assets.hpp"

namespace {

// Runs lookup() and normalize_request_path() on small inputs whose right answers are written out
// beside them. Raw text passes through br() into a Fixture, which owns the paths and compressed
// bytes and hands out a table over them; add_stored() skips the compression, so damaged entries
// can be planted. The fixture has to outlive the table made from it, since the entries refer to
// its strings. The tests then compare the chosen path, media type, fallback flag and bytes with
// what each case expects.
std::string br(const std::string& raw) {
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
    // Goes in as the room available and comes back as the compressed length, which the resize
    // below cuts the buffer to.
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

const std::string INDEX = "<!doctype html><html lang=\"en\"><div id=\"root\"></div></html>";
const std::string PNG = [] {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    s.resize(32, '\0');
    return s;
}();

// Owns the bytes the entries point at.
struct Fixture {
    // Deques, because push_back leaves earlier elements where they are. In a growing vector the
    // strings would move, and entries already made would point at freed memory. Copying a Fixture
    // would leave the copy's entries pointing at the first one's strings.
    std::deque<std::string> paths, stored;
    std::vector<shell::AssetEntry> entries;

    void add(const std::string& path, const std::string& raw) { add_stored(path, br(raw), raw.size()); }
    void add_stored(const std::string& path, const std::string& bytes, size_t raw_size) {
        paths.push_back(path);
        stored.push_back(bytes);
        entries.push_back({paths.back(), stored.back(), raw_size});
        // Sorted after each add, in the path order the built table also keeps; only the entries
        // move, not the strings they point at.
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path < b.path; });
    }
    shell::AssetTable table() const { return {entries}; }
};

Fixture full() {
    Fixture f;
    f.add("/index.html", INDEX);
    f.add("/logo.png", PNG);
    f.add("/assets/index-abc.js", "import './x.js';\nexport const a = 1;\n");
    f.add("/assets/index-abc.css", ":root{--bg:#000}body{margin:0}");
    f.add("/fonts/plex-arabic-500.woff2", std::string("wOF2\0\1\0\0", 8) + "data");
    f.add("/models/m-weights_manifest.json", "[{\"weights\":[],\"paths\":[\"m.bin\"]}]");
    f.add("/models/m.bin", std::string("\x3f\x80\x12\x00\x01\x02", 6));
    f.add("/favicon.ico", std::string("\0\0\1\0\1\0", 6) + PNG);
    f.add("/placeholder.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    f.add("/robots.txt", "User-agent: *\nDisallow:\n");
    f.add("/docs/index.html", "<html><body>docs</body></html>");
    f.add("/caf\xC3\xA9.txt", "accented");
    // The key holds the bytes of U+FFFD itself, so a request whose bad byte is replaced by that
    // character can match it.
    f.add("/bad\xEF\xBF\xBD.txt", "replaced");
    f.add("/page.txt", "  <!DOCTYPE html><p>text file holding html</p>");
    f.add("/notes.xyz", "plain words");
    f.add("/blob.xyz", std::string("\x01\x02\0\x03", 4));
    f.add_stored("/corrupt.js", "this is not brotli", 20);
    // Decodes well, but to 14 bytes instead of 99, so only a check of the size can turn it down.
    f.add_stored("/short.js", br("console.log(1)"), 99);  // recorded size disagrees
    return f;
}

TEST(ShellAssets, LookupOrderAndMediaTypes) {
    Fixture f = full();
    auto table = f.table();
    struct Case {
        std::string target, path, mime;
        bool fallback;
    };
    // The flag tells a real hit from the entry document standing in. "/docs/" loses its slash and
    // ends at "/docs/index.html", so it is false; "/members" has no entry of its own and gets
    // "/index.html" with true.
    const std::vector<Case> cases{
        {"/", "/index.html", "text/html", false},
        {"", "/index.html", "text/html", false},
        {"/index", "/index.html", "text/html", false},        // the ".html" rule
        {"/index.html", "/index.html", "text/html", false},
        {"/logo.png", "/logo.png", "image/png", false},
        {"/logo.png/", "/logo.png", "image/png", false},      // one trailing slash dropped
        {"/Logo.png", "/index.html", "text/html", true},      // keys are case-sensitive
        {"/logo.png//", "/index.html", "text/html", true},    // only one slash is dropped
        {"/%6Cogo%2Epng", "/logo.png", "image/png", false},   // escapes decoded first
        {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain", false},
        {"/bad%FF.txt", "/bad\xEF\xBF\xBD.txt", "text/plain", false},  // invalid UTF-8 -> U+FFFD
        {"/docs", "/docs/index.html", "text/html", false},    // the "/index.html" rule
        {"/docs/", "/docs/index.html", "text/html", false},
        {"/members?new=1", "/index.html", "text/html", true}, // router addresses
        {"/kiosk#top", "/index.html", "text/html", true},
        {"/assets/index-abc.js?v=2", "/assets/index-abc.js", "text/javascript", false},
        {"/assets/index-abc.css", "/assets/index-abc.css", "text/css", false},
        {"/fonts/plex-arabic-500.woff2", "/fonts/plex-arabic-500.woff2", "font/woff2", false},
        {"/models/m-weights_manifest.json", "/models/m-weights_manifest.json", "application/json", false},
        {"/models/m.bin", "/models/m.bin", "application/octet-stream", false},
        {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon", false},
        {"/placeholder.svg", "/placeholder.svg", "image/svg+xml", false},  // svg whatever it looks like
        {"/robots.txt", "/robots.txt", "text/plain", false},
        {"/page.txt", "/page.txt", "text/html", false},       // the content shows HTML
        {"/notes.xyz", "/notes.xyz", "text/plain", false},
        {"/blob.xyz", "/blob.xyz", "application/octet-stream", false},
        {"/corrupt.js", "/index.html", "text/html", true},    // undecodable counts as absent
        {"/short.js", "/index.html", "text/html", true},
        {"/../index.html", "/index.html", "text/html", true}, // no file system: just a key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("target '" + c.target + "'");
        auto a = shell::lookup(table, c.target);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->entry->path, c.path);
        EXPECT_EQ(a->mime, c.mime);
        EXPECT_EQ(a->fallback, c.fallback);
        // Measured against the entry that answered: for "/short.js" that is the index page, not
        // the entry recorded as 99 bytes.
        EXPECT_EQ(a->bytes.size(), a->entry->raw_size);
    }
    EXPECT_EQ(shell::lookup(table, "/")->bytes, INDEX);
    EXPECT_EQ(shell::lookup(table, "/logo.png/")->bytes, PNG);
}

TEST(ShellAssets, MissingOrCorruptEntryDocument) {
    Fixture missing;
    missing.add("/logo.png", PNG);
    EXPECT_FALSE(shell::lookup(missing.table(), "/").has_value());
    EXPECT_FALSE(shell::lookup(missing.table(), "/members").has_value());
    EXPECT_TRUE(shell::lookup(missing.table(), "/logo.png").has_value());

    Fixture corrupt;
    // Present but undecodable: the fallback itself fails, and the result is empty just as when the
    // page is missing.
    corrupt.add_stored("/index.html", "garbage", 100);
    EXPECT_FALSE(shell::lookup(corrupt.table(), "/").has_value());

    Fixture empty;
    EXPECT_FALSE(shell::lookup(empty.table(), "/").has_value());
}

TEST(ShellAssets, PathNormalisation) {
    struct Case {
        std::string in, out;
    };
    // Outputs carry no leading slash, and slashes are dropped before escapes are decoded: "/%2F"
    // becomes "%2F" and then "/", where decoding first would give "//" and so "index.html". A
    // malformed escape stays as typed. "%E2%82" is one cut-off sequence and gives one U+FFFD,
    // while neither byte of "%C0%AF" can start a character, so it gives two.
    const std::vector<Case> cases{
        {"/", "index.html"},          {"", "index.html"},        {"/a/b/", "a/b"},
        {"a", "a"},                   {"//", "index.html"},               {"/%2F", "/"},
        {"/50%", "50%"},              {"/%zz", "%zz"},           {"/%4", "%4"},
        {"/%41%42", "AB"},            {"/x?y=%FF#z", "x"},       {"/%E2%82", "\xEF\xBF\xBD"},
        {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three bad bytes
        {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
    };
    for (const auto& c : cases) EXPECT_EQ(shell::normalize_request_path(c.in), c.out) << "input '" << c.in << "'";
}

}  // namespace
