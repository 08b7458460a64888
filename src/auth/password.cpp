// bcrypt through libxcrypt.
#include <crypt.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "auth/auth.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"

namespace auth {

namespace {

std::atomic<int> g_cost{12};
std::atomic<int64_t> g_verifications{0};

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

std::function<void()>& unlocked_hook() {
    static std::function<void()> hook;
    return hook;
}

void set_bcrypt_cost_for_tests(int cost) { g_cost = cost; }
void set_unlocked_hook_for_tests(std::function<void()> hook) { unlocked_hook() = std::move(hook); }
void run_unlocked_hook_for_tests() {
    if (auto& h = unlocked_hook()) h();
}
int64_t bcrypt_verifications_for_tests() { return g_verifications.load(); }

void check_new_password(const std::string& password) {
    if (char_count(password) < 6)
        throw CommandError(i18n::tr("كلمة المرور يجب ألا تقل عن 6 أحرف", "The password must be at least 6 characters"));
    // bcrypt would stop at a NUL and ignore every byte after the 72nd: such a password
    // would not be checked as typed, so it is refused rather than changed.
    if (password.find('\0') != std::string::npos)
        throw CommandError(i18n::tr("كلمة المرور فيها حرف غير مسموح (NUL)",
                                    "The password contains a character that is not allowed (NUL)"));
    if (password.size() > 72)
        throw CommandError(i18n::tr("كلمة المرور يجب ألا تزيد عن 72 بايت (حوالي 36 حرف عربي أو 72 حرف إنجليزي)",
                                    "The password must be at most 72 bytes (about 72 English or 36 Arabic letters)"));
}

const std::string& dummy_hash() {
    // A hash of a random text nobody knows, at the current cost, made on first use.
    static std::mutex mu;
    static int cost = -1;
    static std::string hash;
    std::lock_guard lock(mu);
    if (cost != g_cost.load()) {
        cost = g_cost.load();
        hash = hash_password(db::random_hex(16));
    }
    return hash;
}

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
    // crypt_r would read only up to the NUL: "abc\0\0\0" must not pass as "abc".
    if (password.find('\0') != std::string::npos) return false;
    ++g_verifications;
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_r(password.c_str(), stored.c_str(), data.get());
    if (!out || out[0] == '*' || std::strlen(out) != BCRYPT_LEN) return false;
    return equal_constant_time(out, stored.data(), BCRYPT_LEN);
}

}  // namespace auth
