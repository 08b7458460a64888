#pragma once
// The table describes itself: for each command its argument keys and types and its
// reply type, for each record its fields in order. Everything here is derived from the
// same templates that decode and encode (cmd<&handler>, GYM_RECORD, GYM_RECORD_REQUIRED),
// so the interface's types cannot drift from what the core accepts and sends.
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "dispatch/json.hpp"

namespace dispatch {

struct TypeDesc {
    enum class Kind { Void, String, Integer, Boolean, Number, Json, Optional, List, Pair, Map, Record };
    Kind kind = Kind::Void;
    std::vector<TypeDesc> items;  // Optional, List, Map: the element; Pair: both halves
    std::string record;           // Record: its name
};

struct FieldDesc {
    std::string key;
    TypeDesc type;
    // The decoder's rule: a field that is not optional and not left to its default
    // (GYM_RECORD_REQUIRED) must be present in an argument.
    bool required;
    // Optional, but the record's decoder refuses null for it (it may only be left out).
    bool nullRefused = false;
};

struct RecordDesc {
    std::string name;
    const void* id;  // one per C++ type, so two types under one name are told apart
    std::vector<FieldDesc> fields;
    bool withDefaults = false;              // has GYM_RECORD_REQUIRED
    std::vector<std::string> requiredKeys;  // as written there
    // The decoder itself, for records it can read (tests hold the description to it).
    bool (*accepts)(const Json&) = nullptr;
};

struct ArgDesc {
    std::string key;
    TypeDesc type;  // an Optional argument may be left out
};

struct CommandDesc {
    std::string name;
    std::vector<ArgDesc> args;
    TypeDesc reply;
};

// Every record met while describing, each C++ type once, in the order first met.
struct RecordSet {
    std::vector<RecordDesc> list;
};

template <class T>
inline constexpr char record_tag = 0;

template <class T, class M>
M field_member_type(const jrec::Field<T, M>&);

template <class T>
TypeDesc describe_type(RecordSet& rs);

// True for the types jrec::decode reads (replies may hold more: int, pairs).
// The depth bound ends a record that holds itself (through a list).
template <class T, int D = 0>
constexpr bool decodable();
template <int D, class... F>
constexpr bool fields_decodable(const std::tuple<F...>*) {
    return (decodable<decltype(field_member_type(std::declval<const F&>())), D + 1>() && ...);
}
template <class T, int D>
constexpr bool decodable() {
    if constexpr (D > 8) return true;
    else if constexpr (jrec::is_optional<T>::value) return decodable<typename T::value_type, D>();
    else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                       std::is_same_v<T, int64_t> || std::is_same_v<T, double>)
        return true;
    else if constexpr (jrec::is_vector<T>::value) return decodable<typename T::value_type, D>();
    else if constexpr (jrec::is_map<T>::value) return decodable<typename T::mapped_type, D>();
    else if constexpr (jrec::Record<T>)
        return fields_decodable<D>(static_cast<decltype(gym_record_fields((const T*)nullptr))*>(nullptr));
    else return false;
}

template <class T>
bool decoder_accepts(const Json& v) {
    try {
        (void)jrec::decode<T>(v);
        return true;
    } catch (const jrec::DecodeError&) {
        return false;
    }
}

template <class T>
void describe_record(RecordSet& rs) {
    const void* id = &record_tag<T>;
    for (const auto& r : rs.list)
        if (r.id == id) return;
    size_t at = rs.list.size();
    // Listed before its fields are walked: a record reachable from itself ends here.
    rs.list.push_back(RecordDesc{gym_record_name((const T*)nullptr), id, {}, jrec::RecordWithDefaults<T>, {}});
    std::vector<FieldDesc> fields;
    std::apply([&](const auto&... f) {
        ([&] {
            using M = decltype(field_member_type(f));
            bool required = !jrec::is_optional<M>::value && jrec::field_required<T>(f.key);
            fields.push_back(FieldDesc{f.key, describe_type<M>(rs), required, jrec::field_null_refused<T>(f.key)});
        }(), ...);
    }, gym_record_fields((const T*)nullptr));
    rs.list[at].fields = std::move(fields);
    if constexpr (decodable<T>()) rs.list[at].accepts = &decoder_accepts<T>;
    if constexpr (jrec::RecordWithDefaults<T>)
        for (std::string_view k : gym_record_required((const T*)nullptr)) rs.list[at].requiredKeys.emplace_back(k);
}

template <class>
inline constexpr bool no_description = false;

// Covers what the decoder reads and the encoder writes; anything else stops the build.
template <class T>
TypeDesc describe_type(RecordSet& rs) {
    using K = TypeDesc::Kind;
    if constexpr (std::is_void_v<T>) return {K::Void, {}, {}};
    else if constexpr (jrec::is_written<T>::value) return describe_type<typename T::type>(rs);
    else if constexpr (jrec::is_optional<T>::value) return {K::Optional, {describe_type<typename T::value_type>(rs)}, {}};
    else if constexpr (std::is_same_v<T, Json>) return {K::Json, {}, {}};
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, const char*>) return {K::String, {}, {}};
    else if constexpr (std::is_same_v<T, bool>) return {K::Boolean, {}, {}};
    else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, int>) return {K::Integer, {}, {}};
    else if constexpr (std::is_same_v<T, double>) return {K::Number, {}, {}};
    else if constexpr (jrec::is_vector<T>::value) return {K::List, {describe_type<typename T::value_type>(rs)}, {}};
    else if constexpr (jrec::is_map<T>::value) return {K::Map, {describe_type<typename T::mapped_type>(rs)}, {}};
    else if constexpr (jrec::is_pair<T>::value)
        return {K::Pair, {describe_type<typename T::first_type>(rs), describe_type<typename T::second_type>(rs)}, {}};
    else if constexpr (jrec::Record<T>) {
        describe_record<T>(rs);
        return {K::Record, {}, gym_record_name((const T*)nullptr)};
    } else {
        static_assert(no_description<T>, "no contract description for this argument or reply type");
    }
}

}  // namespace dispatch
