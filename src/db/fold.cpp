#include "db/fold.hpp"

#include <sqlite3.h>

namespace db {

namespace {

// The lower case of a Latin capital in U+0000..U+017F; any other code point unchanged.
char32_t latin_lower(char32_t cp) {
    if (cp >= 0x41 && cp <= 0x5a) return cp + 32;
    if (cp < 0xc0) return cp;
    if (cp <= 0xde) return cp == 0xd7 ? cp : cp + 32;
    if (cp < 0x100 || cp > 0x17f) return cp;
    if (cp == 0x130) return 0x69;  // İ -> i
    if (cp == 0x178) return 0xff;  // Ÿ -> ÿ
    if (cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17f) return cp;  // ı ĸ ŉ ſ
    // Ĺ..ň and Ź..ž put the capital on the odd code point, the rest of the block on the even.
    bool odd_capital = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17e);
    if (odd_capital) return cp % 2 ? cp + 1 : cp;
    return cp % 2 ? cp : cp + 1;
}

// What a code point becomes; 0 when it is removed.
char32_t fold_cp(char32_t cp) {
    switch (cp) {
        case 0x622: case 0x623: case 0x625: case 0x671: return 0x627;  // آ أ إ ٱ -> ا
        case 0x629: return 0x647;                                      // ة -> ه
        case 0x649: case 0x626: return 0x64a;                          // ى ئ -> ي
        case 0x624: return 0x648;                                      // ؤ -> و
        case 0x640: case 0x670: return 0;                              // tatweel, superscript alef
        default: break;
    }
    if (cp >= 0x64b && cp <= 0x655) return 0;
    if (cp >= 0x660 && cp <= 0x669) return U'0' + (cp - 0x660);
    if (cp >= 0x6f0 && cp <= 0x6f9) return U'0' + (cp - 0x6f0);
    return latin_lower(cp);
}

// The fold maps a two-byte code point to ASCII or to another two-byte one.
void put(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
        return;
    }
    out += char(0xc0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3f));
}

}  // namespace

std::string fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        // Only two-byte sequences (U+0080..U+07FF) hold letters the fold changes; anything
        // else, valid or not, is copied byte for byte.
        if (b >= 0xc2 && b <= 0xdf && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xc0) == 0x80) {
            char32_t cp = (char32_t(b & 0x1f) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3f);
            if (char32_t f = fold_cp(cp)) put(out, f);
            i += 2;
            continue;
        }
        out += char(b);
        ++i;
    }
    return out;
}

namespace {

void gym_fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // No exception may cross the engine's C frames.
    try {
        std::string folded = fold(std::string_view(text, size_t(sqlite3_value_bytes(argv[0]))));
        sqlite3_result_text(ctx, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

}  // namespace

int register_fold(sqlite3* c) {
    return sqlite3_create_function(c, "gym_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   gym_fold, nullptr, nullptr);
}

}  // namespace db
