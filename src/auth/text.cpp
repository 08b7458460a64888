// Small text rules shared by sign-in, users and roles.
#include <locale.h>
#include <wctype.h>

#include "auth/auth.hpp"
#include "auth/unicode.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"

namespace auth {

namespace uni {

static locale_t utf8_locale() {
    // Created once; the C library's C.UTF-8 tables cover all of Unicode.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Null if the locale could not be created; callers test for that and fall back to ASCII rules.
    // The process-wide locale is left as it was.
    return loc;
}

// Reads one code point at `i`, which must be below s.size(), and moves `i` past it. It advances by
// at least one byte, so loops over it end. Bytes D8 B9 give (0x18 << 6) | 0x39 = U+0639.
char32_t decode(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) -> unsigned {
        return i + k < s.size() ? (static_cast<unsigned char>(s[i + k]) & 0x3F) : 0;
    };
    if (b < 0x80) { i += 1; return b; }
    if ((b >> 5) == 0x6 && i + 1 < s.size()) {
        char32_t c = ((b & 0x1F) << 6) | cont(1);
        i += 2;
        return c;
    }
    if ((b >> 4) == 0xE && i + 2 < s.size()) {
        char32_t c = ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
        return c;
    }
    if ((b >> 3) == 0x1E && i + 3 < s.size()) {
        char32_t c = ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
        return c;
    }
    // A stray continuation byte, an invalid lead byte or a sequence cut off by the end uses up one
    // byte and reads as U+FFFD; decoding resumes at the next byte.
    i += 1;
    return 0xFFFD;
}

// The reverse of decode(): U+0639 becomes 0xC0 | 0x18 = D8, then 0x80 | 0x39 = B9.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_alnum(char32_t c) {
    // Setting bit 0x20 folds ASCII capitals onto small letters ('A' 0x41 becomes 0x61), so one
    // range covers both.
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    locale_t loc = utf8_locale();
    return loc && iswalnum_l(static_cast<wint_t>(c), loc);
}

bool is_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    locale_t loc = utf8_locale();
    // The no-break spaces are listed by hand because the C library's space class leaves them out.
    return (loc && iswspace_l(static_cast<wint_t>(c), loc)) || c == 0x85 || c == 0xA0 || c == 0x2007 ||
           c == 0x202F;
}

// Serves the sigma rule in to_lower(). Letters of scripts without case, such as Arabic, don't
// count.
static bool is_cased_letter(char32_t c) {
    locale_t loc = utf8_locale();
    if (!loc) return c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return iswupper_l(static_cast<wint_t>(c), loc) || iswlower_l(static_cast<wint_t>(c), loc);
}

std::string to_lower(std::string_view s) {
    std::vector<char32_t> cps;
    // Everything is decoded first because the sigma rule looks at the neighbours on both sides.
    for (size_t i = 0; i < s.size();) cps.push_back(decode(s, i));
    std::string out;
    // Only a starting size: U+0130 takes two bytes and its lower-case form three.
    out.reserve(s.size());
    locale_t loc = utf8_locale();
    for (size_t k = 0; k < cps.size(); ++k) {
        char32_t c = cps[k];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (c == 0x130) {
            // Capital I with dot: full lower-casing keeps the dot as a combining mark.
            out.push_back('i');
            append(out, 0x307);
        } else if (c == 0x3A3) {
            // Capital sigma ends a word as the final form.
            bool before = k > 0 && is_cased_letter(cps[k - 1]);
            // After a letter and before a space or the end, sigma becomes U+03C2; standing alone
            // or before a letter, U+03C3.
            bool after = k + 1 < cps.size() && is_cased_letter(cps[k + 1]);
            append(out, before && !after ? 0x3C2 : 0x3C3);
        } else {
            append(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c);
        }
    }
    return out;
}

}  // namespace uni

// Sign-in and first-run setup compare the result with lower(email) in SQL, so the address must be
// in lower case before it is bound.
std::string normalize_email(std::string_view email) { return uni::to_lower(db::trim(email)); }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): D8 B9 61 is three bytes but
// two characters.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char b : s)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}

// A missing setting reads as empty, which callers must treat as "no default password" before
// comparing.
std::string default_password(db::Conn* c) { return db::get_setting(c, "default_password").value_or(""); }

bool is_builtin_role(std::string_view name) {
    return name == "Super Admin" || name == "Admin" || name == "Reception" || name == "Trainer";
}

// Always throws; the loops that call it rely on this to stop at the first missing key.
void refuse_grant(const std::string& key) {
    throw CommandError(i18n::tr("لا يمكنك منح صلاحية لا تملكها (", "You can't grant a permission you don't have (") +
                       key + ")");
}

// The check for handing out whole roles: each key of each role must be among the caller's own. A
// role without grants passes.
void require_grantable(const Ctx& c, const std::vector<std::string>& role_ids) {
    if (c.is_super) return;
    for (const auto& rid : role_ids) {
        db::Stmt st(c.conn(),
                    "SELECT p.resource || ':' || p.action FROM role_permissions rp "
                    "JOIN permissions p ON p.id = rp.permission_id WHERE rp.role_id = ?1 "
                    "ORDER BY p.resource, p.action");
        st.bind(1, rid);
        while (st.step()) {
            std::string key = st.text(0);
            if (!c.perms.count(key)) refuse_grant(key);
        }
    }
}

}  // namespace auth
