// Photo addresses: HMAC-SHA-256 over "id:v" with a key drawn once per run.
#include "members/photo.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "db/db.hpp"
#include "db/i18n.hpp"

namespace members {
namespace {

// Per member: the counter and the key of its current address. The key is kept once made:
// a list of thousands of photos would otherwise spend most of its time in the MAC.
struct Current {
    uint64_t v = 0;
    std::string k;  // empty until first asked for
};

struct PhotoKeys {
    std::mutex mu;
    unsigned char key[32];
    std::unordered_map<std::string, Current> members;
    PhotoKeys() { db::random_bytes(key, sizeof key); }
};

PhotoKeys& keys() {
    static PhotoKeys k;
    return k;
}

std::string mac_hex(const unsigned char* key, const std::string& id, uint64_t v);

// The member's counter and the key of its address. Only addresses handed out are
// remembered: a request naming any id must not grow the table.
std::pair<uint64_t, std::string> current(PhotoKeys& k, const std::string& id, bool remember) {
    uint64_t v = 0;
    {
        std::lock_guard<std::mutex> g(k.mu);
        auto it = k.members.find(id);
        if (it != k.members.end()) {
            if (!it->second.k.empty()) return {it->second.v, it->second.k};
            v = it->second.v;
        }
    }
    std::string mac = mac_hex(k.key, id, v);
    if (!remember) return {v, mac};
    std::lock_guard<std::mutex> g(k.mu);
    Current& c = k.members[id];
    if (c.v == v) c.k = mac;  // unless the photo changed meanwhile
    return {v, mac};
}

// First 128 bits of the MAC, in lower-case hex.
std::string mac_hex(const unsigned char* key, const std::string& id, uint64_t v) {
    std::string msg = id + ":" + std::to_string(v);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out, &len);
    static const char HEX[] = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (int i = 0; i < 16; ++i) {
        s.push_back(HEX[out[i] >> 4]);
        s.push_back(HEX[out[i] & 15]);
    }
    return s;
}

// Ids are whatever the interface registered: anything outside the unreserved set is
// percent-encoded so that the id always reads back as one path segment.
std::string encode_segment(const std::string& id) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(id.size());
    for (unsigned char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode_segment(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '/') return std::nullopt;
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::function<void()>& photo_read_hook() {
    static std::function<void()> hook;
    return hook;
}

std::string msg_not_an_image() { return i18n::tr("الصورة دي مش مدعومة", "This image isn't supported"); }

}  // namespace

std::string photo_address(const std::string& member_id) {
    auto [v, mac] = current(keys(), member_id, true);
    return std::string(PHOTO_PATH_PREFIX) + encode_segment(member_id) + "?v=" + std::to_string(v) + "&k=" + mac;
}

std::optional<std::string> photo_address(const std::string& member_id, bool has_photo) {
    if (!has_photo) return std::nullopt;
    return photo_address(member_id);
}

void photo_changed(const std::string& member_id) {
    auto& k = keys();
    std::lock_guard<std::mutex> g(k.mu);
    Current& c = k.members[member_id];
    ++c.v;
    c.k.clear();
}

bool photo_address_valid(const std::string& member_id, const std::string& v, const std::string& k_hex) {
    auto [cur, want] = current(keys(), member_id, false);
    if (v != std::to_string(cur)) return false;
    return k_hex.size() == want.size() && CRYPTO_memcmp(k_hex.data(), want.data(), want.size()) == 0;
}

std::optional<std::string> photo_address_member(std::string_view text) {
    // An origin in front ("http://127.0.0.1:PORT", "app://ui") is allowed: a form may hold
    // the address as the browser resolved it.
    auto scheme = text.find("://");
    if (scheme != std::string_view::npos && scheme < text.find('/')) {
        auto path = text.find('/', scheme + 3);
        if (path == std::string_view::npos) return std::nullopt;
        text.remove_prefix(path);
    }
    if (text.substr(0, PHOTO_PATH_PREFIX.size()) != PHOTO_PATH_PREFIX) return std::nullopt;
    text.remove_prefix(PHOTO_PATH_PREFIX.size());
    text = text.substr(0, text.find_first_of("?#"));
    if (text.empty()) return std::nullopt;
    return decode_segment(text);
}

std::optional<PhotoImage> decode_photo(std::string_view url) {
    static constexpr std::string_view TYPES[] = {"image/jpeg", "image/png", "image/webp"};
    if (url.substr(0, 5) != "data:") return std::nullopt;
    url.remove_prefix(5);
    for (std::string_view type : TYPES) {
        if (url.substr(0, type.size()) != type) continue;
        std::string_view rest = url.substr(type.size());
        if (rest.substr(0, 8) != ";base64,") return std::nullopt;
        auto bytes = db::decode_base64(rest.substr(8));
        if (!bytes) return std::nullopt;
        return PhotoImage{std::string(type), std::move(*bytes)};
    }
    return std::nullopt;
}

PhotoWrite photo_write(const std::string& member_id, const std::optional<std::string>& received,
                       bool allow_own_address) {
    if (!received) return PhotoWrite{false, std::nullopt};
    if (decode_photo(*received)) return PhotoWrite{false, received};
    if (auto owner = photo_address_member(*received)) {
        if (*owner == member_id) {
            // A new member has no stored photo to keep.
            if (!allow_own_address) throw CommandError(msg_not_an_image());
            return PhotoWrite{true, std::nullopt};
        }
        throw CommandError(i18n::tr("الصورة دي بتاعة عضو تاني", "This photo belongs to another member"));
    }
    throw CommandError(msg_not_an_image());
}

void set_photo_read_hook_for_tests(std::function<void()> hook) { photo_read_hook() = std::move(hook); }

// ---- serving ----------------------------------------------------------------------

std::optional<PhotoImage> PhotoServer::serve(std::string_view path, const std::string& v, const std::string& k) {
    if (path.substr(0, PHOTO_PATH_PREFIX.size()) != PHOTO_PATH_PREFIX) return std::nullopt;
    if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto id = photo_address_member(path);
    if (!id || !photo_address_valid(*id, v, k)) return std::nullopt;
    std::optional<std::string> stored;
    try {
        // Given back on every path, whatever is thrown.
        db::LentReader reader(readers_, db::reader_wait());
        if (!reader) return std::nullopt;
        auto row = db::query_opt<std::optional<std::string>>(reader.conn(), "SELECT photo FROM members WHERE id = ?1",
                                                             {*id}, [](const db::Stmt& s) { return s.opt_text(0); });
        if (row) stored = std::move(*row);
        if (auto& hook = photo_read_hook()) hook();
    } catch (const CommandError&) {
        // A busy or damaged file, or no reader within the limit: the avatar shows
        // initials, the next request tries again.
        return std::nullopt;
    }
    if (!stored) return std::nullopt;
    return decode_photo(*stored);
}

}  // namespace members
