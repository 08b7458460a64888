// Protection of the WhatsApp access token at rest: AES-256-GCM with a key held
// outside the database, in the desktop keyring when one answers, else in a 0600 key
// file in the per-user data directory. The stored value names the store of its key:
//   enc1:file:<base64 nonce|ciphertext|tag>
//   enc1:keyring:<key id>:<base64 nonce|ciphertext|tag>
// Keyring keys are never replaced: each new one gets its own id, so a keyring that
// is locked (it answers "nothing", without an error) can never cost a token that an
// older key protects, in this database or in a backup of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

namespace sys {

namespace fs = std::filesystem;

namespace {

// Turns a plain token into a text that names its own key store, and back again. Saving looks at
// the prefix of the value already stored to choose keyring or key file, finds or makes a key there
// and seals the token with it; reading follows the prefix to the same store and yields an empty
// string when the key or the data does not fit. The key file needs a folder, so set_data_dir has
// to run before that store is used, unless a test folder is set.
constexpr size_t KEY_LEN = 32;
constexpr size_t NONCE_LEN = 12;
constexpr size_t TAG_LEN = 16;
// Shared start of both store prefixes: it alone separates sealed values from plain ones. A value
// with this start but neither store name is revealed as empty, not handed back as text.
constexpr std::string_view PREFIX = "enc1:";
constexpr std::string_view FILE_PREFIX = "enc1:file:";
constexpr std::string_view KEYRING_PREFIX = "enc1:keyring:";
constexpr const char* KEY_FILE_NAME = "wa_token.key";
// Binds every ciphertext to what it protects.
constexpr std::string_view AAD = "wa_token";

// While set, it replaces the data folder and also switches the keyring off through
// keyring_allowed, so tests stay out of the desktop's own keys.
std::optional<fs::path> g_test_key_dir;
// The per-user data folder, told by start-up (which owns the folder's rule).
std::mutex g_data_dir_mu;
// Empty until set_data_dir runs; key_file refuses an empty folder, which would otherwise put the
// key in the working directory.
fs::path g_data_dir;

// Every copy wipes its own bytes when it dies. OPENSSL_cleanse is used because a plain memset on a
// dying object may be optimised away.
struct Key {
    unsigned char bytes[KEY_LEN];
    Key() { std::memset(bytes, 0, sizeof bytes); }
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
    Key(const Key& o) { std::memcpy(bytes, o.bytes, sizeof bytes); }
    Key& operator=(const Key& o) {
        std::memcpy(bytes, o.bytes, sizeof bytes);
        return *this;
    }
};

// High half first, in lower case: byte 0x3f gives "3f". unhex accepts no capitals, so the two must
// stay in step.
std::string hex(const unsigned char* p, size_t n) {
    static const char H[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(H[p[i] >> 4]);
        out.push_back(H[p[i] & 15]);
    }
    return out;
}

// Needs exactly two digits per byte, 64 for a key. A bad digit can leave `out` partly filled, so
// the result counts only when this returns true.
bool unhex(std::string_view s, unsigned char* out, size_t n) {
    if (s.size() != n * 2) return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < n; ++i) {
        int a = val(s[2 * i]), b = val(s[2 * i + 1]);
        if (a < 0 || b < 0) return false;
        out[i] = (unsigned char)(a * 16 + b);
    }
    return true;
}

std::string b64(const std::string& raw) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock adds: 29 bytes need 40 + 1. The resize below drops the NUL.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
    out.resize(size_t(n));
    return out;
}

// Stored values are our own padded encoding.
std::optional<std::string> unb64(std::string_view s) {
    if (s.empty() || s.size() % 4) return std::nullopt;
    return db::decode_base64(s);
}

[[noreturn]] void fail_crypto() { throw CommandError("encryption failed"); }

// The result is nonce, ciphertext and tag in one base64 text. GCM must not see the same nonce
// twice under one key, so each call draws a new one, and sealing the same token twice gives
// different texts.
std::string seal(const Key& key, const std::string& plain) {
    unsigned char nonce[NONCE_LEN];
    db::random_bytes(nonce, sizeof nonce);
    EVP_CIPHER_CTX* cx = EVP_CIPHER_CTX_new();
    if (!cx) fail_crypto();
    std::string out(NONCE_LEN + plain.size() + TAG_LEN, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, nonce, NONCE_LEN);
    int len = 0, total = 0;
    // GCM fixes this order: key and nonce, then the associated data (a null output marks it), then
    // the plaintext. The chain stops at the first failure, and the context is still freed below.
    bool ok = EVP_EncryptInit_ex(cx, EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
              EVP_EncryptUpdate(cx, nullptr, &len, reinterpret_cast<const unsigned char*>(AAD.data()),
                                int(AAD.size())) == 1 &&
              EVP_EncryptUpdate(cx, o + NONCE_LEN, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                int(plain.size())) == 1;
    // The plaintext call has overwritten the length reported for the associated data, so only
    // ciphertext bytes are counted here.
    total = len;
    ok = ok && EVP_EncryptFinal_ex(cx, o + NONCE_LEN + total, &len) == 1;
    total += len;
    // The tag exists only after the final step. It lands right behind the ciphertext, in the last
    // 16 bytes reserved above.
    ok = ok && EVP_CIPHER_CTX_ctrl(cx, EVP_CTRL_GCM_GET_TAG, TAG_LEN, o + NONCE_LEN + total) == 1;
    EVP_CIPHER_CTX_free(cx);
    if (!ok || size_t(total) != plain.size()) fail_crypto();
    return b64(out);
}

// Bad base64, a short value, a wrong key and altered data all give no value; the caller cannot
// tell them apart.
std::optional<std::string> open_sealed(const Key& key, std::string_view text) {
    auto raw = unb64(text);
    // At least 12 + 16 = 28 bytes, or the subtraction below would wrap round. A raw value of 128
    // bytes leaves 100 of ciphertext.
    if (!raw || raw->size() < NONCE_LEN + TAG_LEN) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(raw->data());
    size_t clen = raw->size() - NONCE_LEN - TAG_LEN;
    std::string plain(clen, '\0');
    auto* o = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* cx = EVP_CIPHER_CTX_new();
    if (!cx) return std::nullopt;
    int len = 0;
    std::string tag(raw->substr(NONCE_LEN + clen));
    bool ok = EVP_DecryptInit_ex(cx, EVP_aes_256_gcm(), nullptr, key.bytes, p) == 1 &&
              EVP_DecryptUpdate(cx, nullptr, &len, reinterpret_cast<const unsigned char*>(AAD.data()),
                                int(AAD.size())) == 1 &&
              EVP_DecryptUpdate(cx, o, &len, p + NONCE_LEN, int(clen)) == 1 &&
              EVP_CIPHER_CTX_ctrl(cx, EVP_CTRL_GCM_SET_TAG, TAG_LEN, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(cx, o + len, &len) == 1;
    EVP_CIPHER_CTX_free(cx);
    // The tag is checked only in the final step, so until then `plain` holds unverified text; on
    // failure it is wiped and not returned.
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// ---- key file ----

std::string damaged_key_file() {
    return i18n::tr("ملف مفتاح التشفير تالف", "The encryption key file is damaged");
}

fs::path data_dir() {
    // Returns a copy made under the lock, so callers hold no reference into a path that
    // set_data_dir may be changing.
    std::lock_guard lock(g_data_dir_mu);
    return g_data_dir;
}

fs::path key_file() {
    fs::path dir = g_test_key_dir ? *g_test_key_dir : data_dir();
    if (dir.empty()) throw CommandError(db::os_error(ENOENT));
    return dir / KEY_FILE_NAME;
}

// Only Missing lets a new key be written. Damaged stands for every other failure, an unreadable
// file included, because a new key there could not open tokens sealed with the old one.
enum class FileKey { Ok, Missing, Damaged };

FileKey read_key_file(const fs::path& path, Key& key) {
    // With O_NOFOLLOW a symbolic link under this name fails to open and counts as Damaged.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? FileKey::Missing : FileKey::Damaged;
    struct stat sb {};
    bool ok = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size == off_t(KEY_LEN);
    size_t got = 0;
    // A read may return fewer bytes than asked, so it goes on until all 32 are in; an early end of
    // file is a failure.
    while (ok && got < KEY_LEN) {
        ssize_t r = ::read(fd, key.bytes + got, KEY_LEN - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) ok = false;
        else got += size_t(r);
    }
    ::close(fd);
    return ok ? FileKey::Ok : FileKey::Damaged;
}

// The key file's key, made on first use. An existing file is never replaced.
Key file_key_for_saving() {
    fs::path path = key_file();
    Key key;
    switch (read_key_file(path, key)) {
    case FileKey::Ok: return key;
    case FileKey::Damaged: throw CommandError(damaged_key_file());
    case FileKey::Missing: break;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw CommandError(db::os_error(ec.value()));
    db::random_bytes(key.bytes, KEY_LEN);
    // O_EXCL: two starts racing never both write a key; the loser reads the winner's.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        int e = errno;
        // Another start made the file after the first read. Its key overwrites the random one in
        // `key`, so both starts seal with the same key.
        if (e == EEXIST && read_key_file(path, key) == FileKey::Ok) return key;
        throw CommandError(e == EEXIST ? damaged_key_file() : db::os_error(e));
    }
    size_t put = 0;
    int err = 0;
    while (put < KEY_LEN) {
        ssize_t w = ::write(fd, key.bytes + put, KEY_LEN - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = w < 0 ? errno : EIO;
            break;
        }
        put += size_t(w);
    }
    // The key's bytes are flushed before any token is sealed with it. The first error is the one
    // kept, and the file is closed in either case.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // A partly written file has to go: the next save would find it Damaged and, since existing
    // files are not replaced, keep refusing.
    if (err) {
        ::unlink(path.c_str());
        throw CommandError(db::os_error(err));
    }
    return key;
}

// ---- desktop keyring ----

const SecretSchema* keyring_schema() {
    // A search may name only some attributes: the purpose alone finds any of these keys, purpose
    // and key_id together find one.
    static const SecretSchema schema = {
        "com.stelvarhub.app.TokenKey",
        SECRET_SCHEMA_NONE,
        {
            {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key_id", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct KeyringKey {
    std::string id;
    Key key;
};

// The secret text is "<key id>:<hex key>", so a search by purpose alone also names
// the key. Nothing (locked, absent, no service) gives no value.
std::optional<KeyringKey> keyring_lookup(const std::optional<std::string>& id) {
    GError* error = nullptr;
    gchar* secret = id ? secret_password_lookup_sync(keyring_schema(), nullptr, &error, "purpose", "wa_token",
                                                     "key_id", id->c_str(), nullptr)
                       : secret_password_lookup_sync(keyring_schema(), nullptr, &error, "purpose", "wa_token",
                                                     nullptr);
    // A keyring error is dropped and treated like a missing item; callers see only that there is
    // no key.
    if (error) g_error_free(error);
    if (!secret) return std::nullopt;
    std::string_view s(secret);
    std::optional<KeyringKey> out;
    auto colon = s.find(':');
    if (colon != std::string_view::npos) {
        KeyringKey k;
        k.id = std::string(s.substr(0, colon));
        // An item counts only if its text holds a whole key and, when an id was asked for, carries
        // that same id.
        if (unhex(s.substr(colon + 1), k.key.bytes, KEY_LEN) && (!id || k.id == *id)) out = k;
    }
    // `s` points into this buffer, so it is freed only after the id and key have been copied out.
    secret_password_free(secret);
    return out;
}

// Adds a new key under a fresh id; never touches an existing item.
std::optional<KeyringKey> keyring_create() {
    KeyringKey k;
    k.id = db::random_hex(8);
    db::random_bytes(k.key.bytes, KEY_LEN);
    std::string secret = k.id + ":" + hex(k.key.bytes, KEY_LEN);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT,
                                             "Gym WhatsApp token key", secret.c_str(), nullptr, &error,
                                             "purpose", "wa_token", "key_id", k.id.c_str(), nullptr);
    // The joined text holds the key in hex, so it is wiped whether or not the store succeeded.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (error) g_error_free(error);
    if (!ok) return std::nullopt;
    return k;
}

std::string keyring_locked() {
    return i18n::tr("خزنة كلمات السر في الجهاز مقفولة؛ افتحها واحفظ تاني",
                    "The system keyring is locked; unlock it and save again");
}

bool keyring_allowed() { return !g_test_key_dir.has_value(); }

}  // namespace

void set_key_dir_for_tests(std::optional<fs::path> dir) { g_test_key_dir = std::move(dir); }

void set_data_dir(const fs::path& dir) {
    std::lock_guard lock(g_data_dir_mu);
    g_data_dir = dir;
}

// `current` is the value stored now and decides the store; its token is not decrypted. An empty
// `plain` returns empty without touching any key.
std::string protect_secret(const std::string& plain, const std::optional<std::string>& current) {
    if (plain.empty()) return std::string();
    const std::string cur = current.value_or("");

    // A key already in use keeps its store.
    if (cur.starts_with(KEYRING_PREFIX) && keyring_allowed()) {
        std::string rest = cur.substr(KEYRING_PREFIX.size());
        // For a rest of "ab12:QUJD" the id is "ab12".
        auto id = rest.substr(0, rest.find(':'));
        // The named key first, then any key of ours, then a new one. Any of them will do, as the
        // token is sealed afresh and the result carries the id of the key used. If all fail the
        // save is refused, with no move to the key file.
        auto k = keyring_lookup(id);
        if (!k) k = keyring_lookup(std::nullopt);
        if (!k) k = keyring_create();
        if (!k) throw CommandError(keyring_locked());
        return std::string(KEYRING_PREFIX) + k->id + ":" + seal(k->key, plain);
    }
    std::error_code ec;
    // An existing key file is preferred even when nothing sealed is stored yet. The test order
    // matters: key_file throws without a folder, and is reached only if the first two tests are
    // false.
    const bool file_in_use = cur.starts_with(FILE_PREFIX) || !keyring_allowed() || fs::exists(key_file(), ec);
    if (!file_in_use) {
        auto k = keyring_lookup(std::nullopt);
        if (!k) k = keyring_create();
        if (k) return std::string(KEYRING_PREFIX) + k->id + ":" + seal(k->key, plain);
        // No keyring answers: the key file serves.
    }
    Key key = file_key_for_saving();
    return std::string(FILE_PREFIX) + seal(key, plain);
}

// Only looks keys up and makes none, so reading leaves both stores as they are.
std::string reveal_secret(const std::string& stored) {
    if (!stored.starts_with(PREFIX)) return stored;   // a plain value from an earlier version
    std::optional<std::string> plain;
    try {
        if (stored.starts_with(FILE_PREFIX)) {
            Key key;
            if (read_key_file(key_file(), key) == FileKey::Ok)
                plain = open_sealed(key, std::string_view(stored).substr(FILE_PREFIX.size()));
        } else if (stored.starts_with(KEYRING_PREFIX) && keyring_allowed()) {
            std::string rest = stored.substr(KEYRING_PREFIX.size());
            auto colon = rest.find(':');
            if (colon != std::string::npos) {
                // Unlike saving, there is no second try with another key: only the key named in
                // the value can open it.
                if (auto k = keyring_lookup(rest.substr(0, colon)))
                    plain = open_sealed(k->key, std::string_view(rest).substr(colon + 1));
            }
        }
    } catch (const CommandError&) {
        // key_file throws when no folder is set; the reader then gets an empty string, as for any
        // other unreadable token.
        plain.reset();
    }
    return plain ? db::sanitize_utf8(*plain) : std::string();
}

}  // namespace sys
