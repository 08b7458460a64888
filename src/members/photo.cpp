// Photo addresses: HMAC-SHA-256 over "id:v" with a key drawn once per run.
#include "members/photo.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "db/db.hpp"

namespace members {
namespace {

struct PhotoKeys {
    std::mutex mu;
    unsigned char key[32];
    std::unordered_map<std::string, uint64_t> versions;
    PhotoKeys() { db::random_bytes(key, sizeof key); }
};

PhotoKeys& keys() {
    static PhotoKeys k;
    return k;
}

uint64_t version_of(PhotoKeys& k, const std::string& id) {
    auto it = k.versions.find(id);
    return it == k.versions.end() ? 0 : it->second;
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

}  // namespace

std::string photo_address(const std::string& member_id) {
    auto& k = keys();
    uint64_t v;
    {
        std::lock_guard<std::mutex> g(k.mu);
        v = version_of(k, member_id);
    }
    return "/member-photo/" + member_id + "?v=" + std::to_string(v) + "&k=" + mac_hex(k.key, member_id, v);
}

std::optional<std::string> photo_address(const std::string& member_id, bool has_photo) {
    if (!has_photo) return std::nullopt;
    return photo_address(member_id);
}

void photo_changed(const std::string& member_id) {
    auto& k = keys();
    std::lock_guard<std::mutex> g(k.mu);
    ++k.versions[member_id];
}

bool photo_address_valid(const std::string& member_id, const std::string& v, const std::string& k_hex) {
    auto& k = keys();
    uint64_t cur;
    {
        std::lock_guard<std::mutex> g(k.mu);
        cur = version_of(k, member_id);
    }
    if (v != std::to_string(cur)) return false;
    std::string want = mac_hex(k.key, member_id, cur);
    return k_hex.size() == want.size() && CRYPTO_memcmp(k_hex.data(), want.data(), want.size()) == 0;
}

}  // namespace members
