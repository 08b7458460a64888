// bcrypt through libxcrypt.
#include <crypt.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "auth/auth.hpp"
#include "db/db.hpp"

namespace auth {

namespace {

std::atomic<int> g_cost{12};

constexpr size_t BCRYPT_LEN = 60;

bool looks_like_bcrypt(const std::string& s) {
    // Anything else would make crypt_r silently fall back to another scheme (DES).
    if (s.size() != BCRYPT_LEN) return false;
    return s.compare(0, 4, "$2a$") == 0 || s.compare(0, 4, "$2b$") == 0 || s.compare(0, 4, "$2y$") == 0;
}

bool equal_constant_time(const char* a, const char* b, size_t n) {
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string crypt_failure(int err) {
    return err ? db::os_error(err) : std::string("bcrypt hashing failed");
}

}  // namespace

void set_bcrypt_cost_for_tests(int cost) { g_cost = cost; }

std::string hash_password(const std::string& password) {
    unsigned char salt[16];
    db::random_bytes(salt, sizeof salt);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    errno = 0;
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(g_cost.load()), reinterpret_cast<const char*>(salt),
                          sizeof salt, setting, sizeof setting))
        throw CommandError(crypt_failure(errno));
    // crypt_data is about 32 KiB: keep it off the stack.
    auto data = std::make_unique<crypt_data>();
    errno = 0;
    const char* out = crypt_r(password.c_str(), setting, data.get());
    if (!out || out[0] == '*' || std::strlen(out) != BCRYPT_LEN) throw CommandError(crypt_failure(errno));
    return std::string(out);
}

bool verify_hash(const std::string& password, const std::string& stored) {
    if (!looks_like_bcrypt(stored)) return false;
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_r(password.c_str(), stored.c_str(), data.get());
    if (!out || out[0] == '*' || std::strlen(out) != BCRYPT_LEN) return false;
    return equal_constant_time(out, stored.data(), BCRYPT_LEN);
}

}  // namespace auth
