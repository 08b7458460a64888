#include "dispatch/json.hpp"

#include <cstdio>

namespace jrec {

std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Shortest text that reads back as the same value, with a decimal point kept.
    char buf[64];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    std::string s(buf);
    if (s.find_first_of("eE") != std::string::npos) {
        // Write large or tiny values out in full, as plain decimals.
        std::snprintf(buf, sizeof buf, "%.1f", d);
        if (std::strtod(buf, nullptr) == d) s = buf;
    }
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
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
        case Json::value_t::string: return "string " + debug_string(v.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace jrec
