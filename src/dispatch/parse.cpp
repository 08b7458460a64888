/*
 * Turns a command body into a Json value by recursive descent over one shared cursor. value()
 * picks a reader from the first character and calls itself for members and elements, while the
 * readers move the cursor past what they accept. Malformed input makes a step return false, which
 * travels up until parse_body gives nothing. After a failure the cursor, depth and output stay
 * half-way, so a failed Parser must not be resumed.
 */
#include "dispatch/parse.hpp"

#include <charconv>
#include <cstdlib>

namespace jrec {

namespace {

// The pointers borrow the caller's text, which need not end in a zero byte, so a read has to be
// covered by a check against `end`.
struct Parser {
    const char* p;
    const char* end;
    // Objects and arrays open at the moment, counted together; it bounds the recursion of value()
    // and so the stack a nested body can use.
    int depth = 0;

    void ws() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }

    // Expects a code point already checked, since a surrogate would be encoded as it stands;
    // string() refuses those first. Example: 0xE9 becomes the bytes C3 A9.
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    bool hex4(uint32_t& v) {
        // Comparing the distance left avoids forming a pointer beyond the end of the text.
        if (end - p < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // One UTF-8 sequence starting at p (first byte >= 0x80), validated and copied.
    bool utf8(std::string& out) {
        unsigned char c = static_cast<unsigned char>(*p);
        int len;
        uint32_t cp;
        // The mask keeps the payload bits of the first byte. A stray continuation byte (0x80 to
        // 0xBF) or one from 0xF8 up matches no length and fails.
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (end - p < len) return false;
        for (int i = 1; i < len; ++i) {
            unsigned char cc = static_cast<unsigned char>(p[i]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. Example: C0 AF
        // carries 0x2F, which fits in one byte, so the two-byte form fails.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.append(p, size_t(len));
        p += len;
        return true;
    }

    // Call with p on the opening quote; success leaves p just after the closing one. Text is
    // appended to `out`, so the caller passes an empty string.
    bool string(std::string& out) {
        ++p;  // opening quote
        for (;;) {
            // Plain ASCII is copied a run at a time; the loop stops at whatever needs a decision:
            // a quote, a backslash, a control character or a multi-byte sequence.
            const char* run = p;
            while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20 &&
                   static_cast<unsigned char>(*p) < 0x80)
                ++p;
            out.append(run, size_t(p - run));
            if (p >= end) return false;
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8(out)) return false;
                continue;
            }
            ++p;  // backslash
            if (p >= end) return false;
            char e = *p++;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo;
                        if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
                        p += 2;
                        if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    // Also the fallback of value() for a character that starts nothing else, which fails here at
    // the first digit. The caller guarantees p < end.
    bool number(Json& out) {
        const char* start = p;
        bool neg = false, is_float = false;
        if (*p == '-') { neg = true; ++p; }
        if (p >= end) return false;
        // A leading zero ends the integer part: in `01` the 1 is left unread, and the caller fails
        // on it.
        if (*p == '0') ++p;
        else if (*p >= '1' && *p <= '9') while (p < end && *p >= '0' && *p <= '9') ++p;
        else return false;
        if (p < end && *p == '.') {
            is_float = true;
            ++p;
            if (p >= end || *p < '0' || *p > '9') return false;
            while (p < end && *p >= '0' && *p <= '9') ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            is_float = true;
            ++p;
            if (p < end && (*p == '+' || *p == '-')) ++p;
            if (p >= end || *p < '0' || *p > '9') return false;
            while (p < end && *p >= '0' && *p <= '9') ++p;
        }
        if (!is_float) {
            if (neg) {
                int64_t v;
                auto r = std::from_chars(start, p, v);
                // Fails only when the digits overflow, as the scan above has already settled the
                // syntax.
                if (r.ec == std::errc() && r.ptr == p) { out = v; return true; }
            } else {
                uint64_t u;
                auto r = std::from_chars(start, p, u);
                if (r.ec == std::errc() && r.ptr == p) {
                    out = u;  // non-negative integers are unsigned, as in the general parser
                    return true;
                }
            }
            // Out of range integers become floating point, as the general parser does.
        }
        // strtod needs a terminated string, hence the copy. A value too large, such as 1e999,
        // becomes infinity and still succeeds here; decode<double> refuses it later.
        std::string tmp(start, p);
        out = std::strtod(tmp.c_str(), nullptr);
        return true;
    }

    // Skips whitespace before the value but not after it, so callers run ws() before looking at
    // the next character. `depth` is back to its entry value only on success.
    bool value(Json& out) {
        ws();
        if (p >= end) return false;
        switch (*p) {
            case '{': {
                // 512 nested containers are accepted, the 513th fails.
                if (++depth > 512) return false;
                ++p;
                out = Json::object();
                ws();
                // The empty object is settled before the loop, which insists on a key each time
                // round; a trailing comma as in `{"a":1,}` therefore fails.
                if (p < end && *p == '}') { ++p; --depth; return true; }
                for (;;) {
                    ws();
                    if (p >= end || *p != '"') return false;
                    std::string key;
                    if (!string(key)) return false;
                    ws();
                    if (p >= end || *p != ':') return false;
                    ++p;
                    Json v;
                    if (!value(v)) return false;
                    // Duplicate keys keep the last value.
                    out[std::move(key)] = std::move(v);
                    ws();
                    if (p < end && *p == ',') { ++p; continue; }
                    if (p < end && *p == '}') { ++p; --depth; return true; }
                    return false;
                }
            }
            case '[': {
                if (++depth > 512) return false;
                ++p;
                out = Json::array();
                ws();
                // Must come before the loop, since value() would reject the `]`. For the same
                // reason `[1,]` fails.
                if (p < end && *p == ']') { ++p; --depth; return true; }
                for (;;) {
                    Json v;
                    if (!value(v)) return false;
                    out.push_back(std::move(v));
                    ws();
                    if (p < end && *p == ',') { ++p; continue; }
                    if (p < end && *p == ']') { ++p; --depth; return true; }
                    return false;
                }
            }
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                // The length is tested first so that the view stays inside the text. Letters
                // following the word, as in `truex`, are left for the caller to reject.
                if (end - p >= 4 && std::string_view(p, 4) == "true") { p += 4; out = true; return true; }
                return false;
            case 'f':
                if (end - p >= 5 && std::string_view(p, 5) == "false") { p += 5; out = false; return true; }
                return false;
            case 'n':
                if (end - p >= 4 && std::string_view(p, 4) == "null") { p += 4; out = nullptr; return true; }
                return false;
            default:
                return number(out);
        }
    }
};

}  // namespace

// The result holds its own copies of the strings, so `text` need only live through the call. Empty
// or blank text gives nothing.
std::optional<Json> parse_body(std::string_view text) {
    Parser ps{text.data(), text.data() + text.size()};
    Json out;
    if (!ps.value(out)) return std::nullopt;
    ps.ws();
    // One value must fill the whole body: trailing whitespace is fine, but `{} {}` is refused.
    if (ps.p != ps.end) return std::nullopt;
    return out;
}

}  // namespace jrec
