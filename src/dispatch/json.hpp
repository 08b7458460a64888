#pragma once
// JSON values of command arguments and replies, and the one mapping per record.
//
//   struct Package { std::string id; std::string name; std::optional<int64_t> days; };
//   GYM_RECORD(Package, id, name, days)      // JSON keys are the member names
//
// A record encodes as an object in field order; it decodes from that object (other keys
// ignored, optional fields absent or null give none) or from an array of its fields.
// Decoding failures throw DecodeError with the reason text the dispatcher reports.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/pp.hpp"

using Json = nlohmann::ordered_json;

namespace jrec {

struct DecodeError {
    std::string reason;
    // The same reason in Arabic, for the faults a typed value can cause (a wrong type, a
    // number out of range); empty for the ones only a faulty caller makes (a missing key,
    // a wrong array length), which stay in English.
    std::string reason_ar = {};
};

template <class T, class M>
struct Field {
    const char* key;
    M T::*ptr;
};
template <class T, class M>
constexpr Field<T, M> field(const char* key, M T::*ptr) { return {key, ptr}; }

template <class T>
concept Record = requires(const T* p) { gym_record_fields(p); gym_record_name(p); };
// A record that names its required keys (GYM_RECORD_REQUIRED): every other field may be
// left out on input and keeps the value the struct gives it.
template <class T>
concept RecordWithDefaults = Record<T> && requires(const T* p) { gym_record_required(p); };

template <class T>
bool field_required(const char* key) {
    if constexpr (RecordWithDefaults<T>) {
        for (std::string_view r : gym_record_required((const T*)nullptr))
            if (r == key) return true;
        return false;
    } else {
        return true;
    }
}

// A record whose own decoder refuses null for some optional fields (left out they take
// their default) names them by specialising this; the contract then types them `k?: T`.
template <class T>
bool field_null_refused(const char*) { return false; }

// A reply its handler has already written as JSON text (a long list, row by row straight
// from its statement, never held as records); described to the interface as a T.
template <class T>
struct Written {
    using type = T;
    std::string text;
};

template <class T> struct is_written : std::false_type {};
template <class T> struct is_written<Written<T>> : std::true_type {};
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_map : std::false_type {};
template <class V> struct is_map<std::map<std::string, V>> : std::true_type {};
template <class T> struct is_pair : std::false_type {};
template <class A, class B> struct is_pair<std::pair<A, B>> : std::true_type {};

// Describes a JSON value the way the reasons name it ("string \"12\"", "floating point `2.0`"),
// and in Arabic.
std::string unexpected(const Json& v);
std::string unexpected_ar(const Json& v);
// An expected kind as expected_name() gives it ("i64", "struct Pkg"), in Arabic.
std::string expected_ar(const std::string& expected);
std::string float_text(double d);
std::string debug_string(const std::string& s);

// "struct Name", the kind a record argument is named by.
std::string record_kind(const char* name);

template <class T>
std::string expected_name() {
    if constexpr (std::is_same_v<T, std::string>) return "a string";
    else if constexpr (std::is_same_v<T, bool>) return "a boolean";
    else if constexpr (std::is_same_v<T, int64_t>) return "i64";
    else if constexpr (std::is_same_v<T, int>) return "i32";
    else if constexpr (std::is_same_v<T, double>) return "f64";
    else if constexpr (is_optional<T>::value) return expected_name<typename T::value_type>();
    else if constexpr (is_vector<T>::value) return "a sequence";
    else if constexpr (is_map<T>::value) return "a map";
    else if constexpr (Record<T>) return record_kind(gym_record_name((const T*)nullptr));
    else return "a value";
}

[[noreturn]] void type_error(const Json& v, const std::string& expected);
// An integer beyond the range of the kind expected.
[[noreturn]] void value_error(const Json& v, const std::string& expected);

template <class T> T decode(const Json& v);

template <class T>
T decode_record(const Json& v) {
    T out{};
    auto fields = gym_record_fields((const T*)nullptr);
    constexpr size_t n = std::tuple_size_v<decltype(fields)>;
    if (v.is_object()) {
        std::apply([&](auto&... f) {
            ([&] {
                using M = std::remove_cvref_t<decltype(out.*(f.ptr))>;
                auto it = v.find(f.key);
                if (it == v.end()) {
                    if constexpr (is_optional<M>::value) return;
                    else if (!field_required<T>(f.key)) return;
                    else throw DecodeError{std::string("missing field `") + f.key + "`"};
                }
                out.*(f.ptr) = decode<M>(*it);
            }(), ...);
        }, fields);
        return out;
    }
    if (v.is_array()) {
        auto too_short = [&] {
            return DecodeError{"invalid length " + std::to_string(v.size()) + ", expected struct " +
                               gym_record_name((const T*)nullptr) + " with " + std::to_string(n) + " elements"};
        };
        if (v.size() < n && !RecordWithDefaults<T>) throw too_short();
        if (v.size() > n)
            throw DecodeError{"invalid length " + std::to_string(v.size()) +
                              ", expected fewer elements in array"};
        size_t i = 0;
        std::apply([&](auto&... f) {
            ([&] {
                using M = std::remove_cvref_t<decltype(out.*(f.ptr))>;
                size_t at = i++;
                if (at >= v.size()) {
                    if (field_required<T>(f.key)) throw too_short();
                    return;
                }
                out.*(f.ptr) = decode<M>(v[at]);
            }(), ...);
        }, fields);
        return out;
    }
    type_error(v, expected_name<T>());
}

template <class T>
T decode(const Json& v) {
    if constexpr (is_optional<T>::value) {
        if (v.is_null()) return std::nullopt;
        return decode<typename T::value_type>(v);
    } else if constexpr (std::is_same_v<T, Json>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) type_error(v, expected_name<T>());
        return v.template get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) type_error(v, expected_name<T>());
        return v.template get<bool>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        if (v.is_number_unsigned()) {  // checked first: is_number_integer() covers both
            auto u = v.template get<uint64_t>();
            if (u > uint64_t(INT64_MAX)) value_error(v, expected_name<T>());
            return int64_t(u);
        }
        if (v.is_number_integer()) return v.template get<int64_t>();
        type_error(v, expected_name<T>());
    } else if constexpr (std::is_same_v<T, double>) {
        // 1e999 parses as infinity, which the database cannot keep: refused, not stored.
        if (!v.is_number() || !std::isfinite(v.template get<double>())) type_error(v, expected_name<T>());
        return v.template get<double>();
    } else if constexpr (is_vector<T>::value) {
        if (!v.is_array()) type_error(v, expected_name<T>());
        T out;
        out.reserve(v.size());
        for (const auto& e : v) out.push_back(decode<typename T::value_type>(e));
        return out;
    } else if constexpr (is_map<T>::value) {
        if (!v.is_object()) type_error(v, expected_name<T>());
        T out;
        for (auto it = v.begin(); it != v.end(); ++it)
            out.emplace(it.key(), decode<typename T::mapped_type>(it.value()));
        return out;
    } else if constexpr (Record<T>) {
        return decode_record<T>(v);
    } else {
        static_assert(sizeof(T) == 0, "no JSON decoding for this argument type");
    }
}

template <class T>
Json encode(const T& v) {
    if constexpr (is_optional<T>::value) {
        if (!v) return Json(nullptr);
        return encode(*v);
    } else if constexpr (std::is_same_v<T, Json>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, int64_t> || std::is_same_v<T, int> ||
                         std::is_same_v<T, double>) {
        return Json(v);
    } else if constexpr (std::is_same_v<T, const char*>) {
        return Json(std::string(v));
    } else if constexpr (is_vector<T>::value) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(encode(e));
        return a;
    } else if constexpr (is_map<T>::value) {
        Json o = Json::object();
        for (const auto& [k, e] : v) o[k] = encode(e);
        return o;
    } else if constexpr (is_pair<T>::value) {
        Json a = Json::array();
        a.push_back(encode(v.first));
        a.push_back(encode(v.second));
        return a;
    } else if constexpr (Record<T>) {
        Json o = Json::object();
        auto fields = gym_record_fields((const T*)nullptr);
        std::apply([&](auto&... f) { ((o[f.key] = encode(v.*(f.ptr))), ...); }, fields);
        return o;
    } else {
        static_assert(sizeof(T) == 0, "no JSON encoding for this reply type");
    }
}

// Writes a reply straight to JSON text, without building a JSON value first: long
// lists of records (members, visits, audit rows) spend most of their time there.
// Produces exactly what encode(v).dump() gives (invalid UTF-8 replaced).
void write_string(std::string& out, std::string_view s);
void write_json(std::string& out, const Json& v);
void write_double(std::string& out, double d);

// Each field's key as the record writes it, `,"key":` (the first without the comma),
// escaped once per record type.
template <class T>
const std::vector<std::string>& record_heads() {
    static const std::vector<std::string> heads = [] {
        std::vector<std::string> h;
        std::apply([&](const auto&... f) {
            ([&] {
                std::string head = h.empty() ? "" : ",";
                write_string(head, f.key);
                head.push_back(':');
                h.push_back(std::move(head));
            }(), ...);
        }, gym_record_fields((const T*)nullptr));
        return h;
    }();
    return heads;
}

// A record as {"key":value,...}: its keys as made once per type, each value written by
// `each` (one field at a time, in the record's order).
template <class T, class Each>
void write_record(std::string& out, T& v, Each&& each) {
    using R = std::remove_const_t<T>;
    const auto& heads = record_heads<R>();
    out.push_back('{');
    size_t i = 0;
    auto fields = gym_record_fields((const R*)nullptr);
    std::apply([&](auto&... f) {
        ([&] {
            out += heads[i++];
            each(v.*(f.ptr));
        }(), ...);
    }, fields);
    out.push_back('}');
}

inline void write_int(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

template <class T>
void write(std::string& out, const T& v) {
    if constexpr (is_optional<T>::value) {
        if (!v) out += "null";
        else write(out, *v);
    } else if constexpr (is_written<T>::value) {
        out += v.text;
    } else if constexpr (std::is_same_v<T, Json>) {
        write_json(out, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        write_string(out, v);
    } else if constexpr (std::is_same_v<T, const char*>) {
        write_string(out, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, int>) {
        write_int(out, v);
    } else if constexpr (std::is_same_v<T, double>) {
        write_double(out, v);
    } else if constexpr (is_vector<T>::value) {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(',');
            first = false;
            write(out, e);
        }
        out.push_back(']');
    } else if constexpr (is_map<T>::value) {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, e] : v) {
            if (!first) out.push_back(',');
            first = false;
            write_string(out, k);
            out.push_back(':');
            write(out, e);
        }
        out.push_back('}');
    } else if constexpr (is_pair<T>::value) {
        out.push_back('[');
        write(out, v.first);
        out.push_back(',');
        write(out, v.second);
        out.push_back(']');
    } else if constexpr (Record<T>) {
        write_record(out, v, [&](const auto& field) { write(out, field); });
    } else {
        static_assert(sizeof(T) == 0, "no JSON encoding for this reply type");
    }
}

// As write(), for a reply its writer owns and drops afterwards: each element of a list is
// let go as soon as it is written, so that a long reply is not held twice, once as records
// and once as text.
template <class T>
void write_releasing(std::string& out, T& v) {
    if constexpr (is_vector<T>::value) {
        using E = typename T::value_type;
        if constexpr (std::is_same_v<T, std::vector<bool>> || !std::is_default_constructible_v<E> ||
                      !std::is_move_assignable_v<E>) {
            write(out, v);
        } else {
            out.push_back('[');
            bool first = true;
            for (auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                write_releasing(out, e);
                e = E{};
            }
            out.push_back(']');
            T().swap(v);
        }
    } else if constexpr (is_optional<T>::value) {
        if (!v) out += "null";
        else write_releasing(out, *v);
    } else if constexpr (Record<T>) {
        write_record(out, v, [&](auto& field) { write_releasing(out, field); });
    } else {
        write(out, v);
    }
}

// Reads a record from JSON text or value outside the dispatcher (imports, stored JSON).
template <class T>
T from_json(const Json& v) { return decode<T>(v); }

}  // namespace jrec

#define GYM_RECORD_FIELD_(x) ::jrec::field(#x, &Self::x)
// Declares the JSON mapping of a record; must follow the struct in its namespace.
#define GYM_RECORD(T, ...)                                                             \
    [[maybe_unused]] inline auto gym_record_fields(const T*) {                          \
        using Self = T;                                                                 \
        return std::make_tuple(GYM_PP_FOR_EACH(GYM_RECORD_FIELD_, __VA_ARGS__));        \
    }                                                                                   \
    [[maybe_unused]] inline constexpr const char* gym_record_name(const T*) { return #T; }
// Names the keys a caller must send; the record's other fields keep their defaults when
// left out:  GYM_RECORD_REQUIRED(Package, "id", "name")
#define GYM_RECORD_REQUIRED(T, ...)                                                    \
    [[maybe_unused]] inline std::span<const std::string_view> gym_record_required(const T*) { \
        static constexpr std::string_view keys[] = {__VA_ARGS__};                       \
        return keys;                                                                    \
    }
// Same, for records whose JSON keys are not the member names:
//   GYM_RECORD_KEYS(Klass, (id, "id"), (klass, "class"))
#define GYM_RECORD_KEYED_(p) GYM_RECORD_KEYED2_ p
#define GYM_RECORD_KEYED2_(x, key) ::jrec::field(key, &Self::x)
#define GYM_RECORD_KEYS(T, ...)                                                        \
    [[maybe_unused]] inline auto gym_record_fields(const T*) {                          \
        using Self = T;                                                                 \
        return std::make_tuple(GYM_PP_FOR_EACH(GYM_RECORD_KEYED_, __VA_ARGS__));        \
    }                                                                                   \
    [[maybe_unused]] inline constexpr const char* gym_record_name(const T*) { return #T; }
