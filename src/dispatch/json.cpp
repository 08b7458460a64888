/*
 * Words decoding errors in English and Arabic, and writes JSON text by appending to a caller's
 * string. For errors, type_error and value_error describe the value found and the type expected in
 * both languages and throw the pair as one DecodeError. For output, write_json walks a value
 * recursively and sends strings and object keys through write_string, which copies plain runs
 * whole and escapes or checks the rest.
 */
#include "dispatch/json.hpp"

#include <cstdio>
#include <cstring>

namespace jrec {

std::string float_text(double d) {
    // NaN never equals itself, so the read-back test below could not match it.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Shortest text that reads back as the same value, with a decimal point kept.
    char buf[64];
    // 17 significant digits are enough for any double to read back exactly, so the loop ends with
    // a faithful text. 0.1 stops at one digit.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string s(buf);
    if (s.find_first_of("eE") != std::string::npos) {
        // Write large or tiny values out in full, as plain decimals.
        std::snprintf(buf, sizeof buf, "%.1f", d);
        // Kept only if it reads back the same. 100 first comes out as 1e+02 and becomes 100.0;
        // 1e-7 would become 0.0, so it stays 1e-07. 1e300 is cut off by the buffer, fails the test
        // and keeps its exponent too.
        if (std::strtod(buf, nullptr) == d) s = buf;
    }
    // A whole number such as 3 gets its point here and becomes 3.0, so it can't be mistaken for an
    // integer in a message.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string debug_string(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Other bytes pass unchanged, so Arabic text stays readable; the result is for
            // messages and is not always valid JSON.
            default: out.push_back(ch);
        }
    }
    return out + "\"";
}

std::string unexpected(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        // Kept apart from the signed case so that values above the int64_t maximum print
        // correctly.
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
        case Json::value_t::string: return "string " + debug_string(v.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// expected_ar recognises a record by this same prefix, so the two must change together.
std::string record_kind(const char* name) { return std::string("struct ") + name; }

std::string unexpected_ar(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "قيمة فارغة (null)";
        case Json::value_t::boolean: return std::string("قيمة منطقية `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "عدد صحيح `" + std::to_string(v.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "عدد صحيح `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_float: return "عدد عشري `" + float_text(v.get<double>()) + "`";
        case Json::value_t::string: return "نص " + debug_string(v.get_ref<const std::string&>());
        case Json::value_t::array: return "قائمة";
        case Json::value_t::object: return "كائن";
        default: return "قيمة";
    }
}

std::string expected_ar(const std::string& expected) {
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"a string", "نص"},
        {"a boolean", "قيمة منطقية"},
        {"i64", "عدد صحيح (i64)"},
        {"i32", "عدد صحيح (i32)"},
        {"f64", "رقم (f64)"},
        {"a sequence", "قائمة"},
        {"a map", "كائن"},
        {"a value", "قيمة"},
    };
    for (const auto& [en, ar] : names)
        if (expected == en) return std::string(ar);
    constexpr std::string_view record = "struct ";
    if (expected.starts_with(record)) return "سجل " + expected.substr(record.size());
    // A phrase not in the list stays in English inside the Arabic sentence.
    return expected;
}

void type_error(const Json& v, const std::string& expected) {
    throw DecodeError{"invalid type: " + unexpected(v) + ", expected " + expected,
                      "نوع غير صحيح: " + unexpected_ar(v) + "، المتوقع " + expected_ar(expected)};
}

// For a value of an acceptable type that is out of range; type_error is for the wrong type. Both
// always throw.
void value_error(const Json& v, const std::string& expected) {
    throw DecodeError{"invalid value: " + unexpected(v) + ", expected " + expected,
                      "قيمة خارج المدى: " + unexpected_ar(v) + "، المتوقع " + expected_ar(expected)};
}

// True when none of the 8 bytes needs attention: no control character, quote,
// backslash or non-ASCII byte (photos and most texts are long runs of these).
static inline bool plain8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr uint64_t lo = 0x0101010101010101ULL, hi = 0x8080808080808080ULL;
    // Sets the top bit of each byte below 0x20: 0x0A - 0x20 wraps to 0xEA, while 0x41 gives 0x21.
    // A borrow can mark a wrong byte only above one already marked, so the test against zero stays
    // exact.
    uint64_t ctl = (w - lo * 0x20) & ~w & hi;
    // XOR turns a matching byte into zero, which the next line detects as it wraps to 0xFF when 1
    // is subtracted.
    uint64_t q = w ^ (lo * 0x22), bs = w ^ (lo * 0x5C);
    uint64_t quote = (q - lo) & ~q & hi, slash = (bs - lo) & ~bs & hi;
    return ((w & hi) | ctl | quote | slash) == 0;
}

void write_string(std::string& out, std::string_view s) {
    static const char HEXD[] = "0123456789abcdef";
    out.reserve(out.size() + s.size() + 2);
    // Marks the place before the opening quote, so the fallback can drop all of this string and
    // nothing before it.
    size_t start = out.size();
    out.push_back('"');
    size_t i = 0, n = s.size();
    while (i < n) {
        // Copy the longest run that needs no escaping in one go.
        size_t run = i;
        while (run + 8 <= n && plain8(s.data() + run)) run += 8;
        // Finishes the last few bytes, or finds the exact byte that stopped the 8-byte steps.
        while (run < n) {
            unsigned char c = static_cast<unsigned char>(s[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(s.data() + i, run - i);
        i = run;
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // The lead byte gives the length of the UTF-8 sequence; 0 means it can't start one,
            // such as a stray continuation byte.
            size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            bool ok = len && i + len <= n;
            // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
            // D9 85 gives 0x19, then 0x19 << 6 | 0x05 = 0x645.
            uint32_t cp = ok ? (c & (0x7F >> len)) : 0;
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (cc & 0x3F);
            }
            // Refuses overlong forms (C0 80 decodes to 0), values above 0x10FFFF and surrogates
            // (ED A0 80 decodes to 0xD800).
            if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                       cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                ok = false;
            if (!ok) {
                // Rare: let the general serialiser apply its replacement rules to the whole text.
                out.resize(start);
                out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            out.append(s.data() + i, len);
            i += len;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Only control characters without a short escape get here, so two hex digits after
                // the zeros suffice: 0x1F ends in 1f.
                out += "\\u00";
                out.push_back(HEXD[c >> 4]);
                out.push_back(HEXD[c & 15]);
        }
        ++i;
    }
    out.push_back('"');
}

// The JSON library writes NaN and infinity as null, since JSON has no form for them.
void write_double(std::string& out, double d) { out += Json(d).dump(); }

void write_json(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                write_json(out, e);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                write_string(out, it.key());
                out.push_back(':');
                write_json(out, it.value());
            }
            out.push_back('}');
            return;
        }
        // Numbers, booleans and null take the library's compact form.
        default: out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace jrec
