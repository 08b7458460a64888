// The table the build generated from web/dist: complete, decodable, typed, and its
// script hash list in step with the scripts.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "shell/assets.hpp"

namespace {

// Checks the asset table built into the program: the order of its entries, whether their stored
// bytes inflate, the media types lookup gives, and the published script hashes. The tests reach
// the entries through table(), which reports an empty one, and go on through lookup() or
// inflate(). The last test hashes the inflated scripts again with this helper and compares the
// result with script_hashes().
std::string sha256_b64(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    // The 32-byte digest encodes to 44 characters and a closing NUL, so 64 bytes are enough; the
    // returned count leaves the NUL out.
    unsigned char out[64] = {};
    int n = EVP_EncodeBlock(out, d, sizeof d);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const shell::AssetTable& table() {
    const auto& t = shell::embedded_assets();
    // Without this, the first test would loop zero times over an empty table and pass. ADD_FAILURE
    // marks the test failed but lets it go on.
    if (t.entries.empty()) ADD_FAILURE() << "the asset table is empty (built without the interface?)";
    return t;
}

TEST(EmbeddedAssets, EveryEntryDecodesAndIsFoundByItsPath) {
    const auto& t = table();
    EXPECT_TRUE(std::is_sorted(t.entries.begin(), t.entries.end(),
                               [](auto& a, auto& b) { return a.path < b.path; }));
    for (const auto& e : t.entries) {
        SCOPED_TRACE(std::string(e.path));
        auto bytes = shell::inflate(e);
        ASSERT_TRUE(bytes.has_value());
        auto a = shell::lookup(t, e.path);
        ASSERT_TRUE(a.has_value());
        // Compares addresses, not contents, so two entries sharing a path would fail here although
        // the sort check lets equal neighbours through.
        EXPECT_EQ(a->entry, &e);
        EXPECT_FALSE(a->fallback);
        // A path with none of these endings is compared with its own media type, so it passes
        // whatever lookup gave.
        std::string want = ends_with(e.path, ".js")      ? "text/javascript"
                           : ends_with(e.path, ".css")   ? "text/css"
                           : ends_with(e.path, ".woff2") ? "font/woff2"
                           : ends_with(e.path, ".html")  ? "text/html"
                                                         : a->mime;
        EXPECT_EQ(a->mime, want);
    }
}

TEST(EmbeddedAssets, FixedNamesArePresent) {
    const auto& t = table();
    for (const char* p : {"/index.html", "/logo.png", "/favicon.ico", "/placeholder.svg", "/robots.txt",
                          "/fonts/plex-arabic-500.woff2",
                          "/models/tiny_face_detector_model-weights_manifest.json",
                          "/models/tiny_face_detector_model.bin",
                          "/models/face_landmark_68_tiny_model-weights_manifest.json",
                          "/models/face_landmark_68_tiny_model.bin",
                          "/models/face_recognition_model-weights_manifest.json",
                          "/models/face_recognition_model.bin"})
        EXPECT_NE(t.find(p), nullptr) << p;
    auto fonts = std::count_if(t.entries.begin(), t.entries.end(),
                               [](auto& e) { return e.path.starts_with("/fonts/") && ends_with(e.path, ".woff2"); });
    EXPECT_EQ(fonts, 30);
    auto index = shell::lookup(t, "/members?new=1");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->entry->path, "/index.html");
    EXPECT_NE(index->bytes.find("id=\"root\""), std::string::npos);
}

TEST(EmbeddedAssets, ScriptHashListMatchesTheScripts) {
    std::set<std::string> expected;
    for (const auto& e : table().entries)
        if (ends_with(e.path, ".js")) expected.insert("'sha256-" + sha256_b64(*shell::inflate(e)) + "'");
    std::set<std::string> listed(shell::script_hashes().begin(), shell::script_hashes().end());
    EXPECT_EQ(listed, expected);
    // The sets hide repeats; comparing the raw length shows a hash listed twice. Two scripts with
    // the same bytes count once.
    EXPECT_EQ(shell::script_hashes().size(), expected.size());
}

}  // namespace
