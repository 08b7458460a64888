#pragma once
// One row of the command table: a name, the handler and its argument keys in
// parameter order. Arguments are decoded from the handler's own parameter types:
//
//   t.push_back(dispatch::cmd<&members::add_member>("add_member",
//       "token", "member", "paymentMethod", "referredBy", "leadId", "giftCode"));
//
// A command that only reads says so on its row, and then runs on a read-only connection
// beside the writer, in one snapshot. A read of lists or reports is a long read; one that
// reads a bounded handful of rows (a lookup by code, phone or id, a setting) says so, and
// never queues behind the long ones:
//
//   t.push_back(dispatch::cmd<&members::get_members>("get_members", "token").reads());
//   t.push_back(dispatch::cmd<&members::get_member_by_qr>("get_member_by_qr", "token", "code").short_read());
//
// Handlers are free functions (AppState&, args...) -> value; they fail by throwing
// CommandError.
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/lane.hpp"
#include "dispatch/describe.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace dispatch {

struct Command;
// Decodes the arguments, calls the handler and writes its reply as JSON text to out.
using Invoker = void (*)(AppState&, const Json* body, const Command& self, std::string& out);
// Writes the row's argument and reply types, and the records they reach, for the contract.
using Describer = void (*)(const Command& self, CommandDesc& out, RecordSet& records);

struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;
    Invoker call;
    Describer describe = nullptr;
    db::Lane lane = db::Lane::Write;

    // Marks the row: the handler writes nothing on any path (its statements are checked
    // to be reads in the test builds).
    Command reads() && {
        lane = db::Lane::Long;
        return std::move(*this);
    }
    // The same, and what it reads is a handful of rows whatever the size of the gym.
    Command short_read() && {
        lane = db::Lane::Short;
        return std::move(*this);
    }
    bool only_reads() const { return lane != db::Lane::Write; }
};

// The whole "invalid args ..." text; thrown before the handler runs.
struct ArgError {
    std::string text;
};
// The text for a decoding fault of one argument: in the message language when the
// reason has an Arabic form (a value of the wrong type or out of range, which a typed
// value can cause), else in English.
ArgError arg_error(std::string_view key, std::string_view name, const jrec::DecodeError& e);

template <class F> struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(AppState&, A...)> {
    using ret = R;
    using args = std::tuple<std::decay_t<A>...>;
    static constexpr size_t arity = sizeof...(A);
};

template <class T>
T decode_arg(const Json* body, std::string_view key, std::string_view name) {
    auto fail = [&](const std::string& reason) -> ArgError {
        return ArgError{"invalid args `" + std::string(key) + "` for command `" + std::string(name) +
                        "`: " + reason};
    };
    if (!body)
        throw fail("command " + std::string(name) + " expected a value for key " + std::string(key) +
                   " but the IPC call used a bytes payload");
    const Json* v = nullptr;
    if (body->is_object()) {
        auto it = body->find(key);
        if (it != body->end()) v = &*it;
    }
    if (!v) {
        if constexpr (jrec::is_optional<T>::value) return std::nullopt;
        else throw fail("command " + std::string(name) + " missing required key " + std::string(key));
    }
    try {
        return jrec::decode<T>(*v);
    } catch (jrec::DecodeError& e) {
        throw arg_error(key, name, e);
    }
}

template <auto F, size_t... I>
void invoke_impl(AppState& st, const Json* body, const Command& self, std::string& out,
                 std::index_sequence<I...>) {
    using Tr = fn_traits<decltype(F)>;
    using Args = typename Tr::args;
    (void)body;  // unused by commands without arguments
    // Braced initialisation decodes strictly left to right, so the first bad argument wins.
    Args args{decode_arg<std::tuple_element_t<I, Args>>(body, self.keys[I], self.name)...};
    if constexpr (std::is_void_v<typename Tr::ret>) {
        F(st, std::move(std::get<I>(args))...);
        out = "null";
    } else {
        auto value = F(st, std::move(std::get<I>(args))...);
        if constexpr (jrec::is_written<typename Tr::ret>::value) out = std::move(value.text);
        else jrec::write_releasing(out, value);
    }
}

template <auto F>
void invoke(AppState& st, const Json* body, const Command& self, std::string& out) {
    invoke_impl<F>(st, body, self, out, std::make_index_sequence<fn_traits<decltype(F)>::arity>{});
}

template <auto F, size_t... I>
void describe_impl(const Command& self, CommandDesc& out, RecordSet& rs, std::index_sequence<I...>) {
    using Tr = fn_traits<decltype(F)>;
    using Args = typename Tr::args;
    out.name = std::string(self.name);
    out.args.clear();
    (out.args.push_back(ArgDesc{std::string(self.keys[I]), describe_type<std::tuple_element_t<I, Args>>(rs)}), ...);
    out.reply = describe_type<std::decay_t<typename Tr::ret>>(rs);
}

template <auto F>
void describe(const Command& self, CommandDesc& out, RecordSet& rs) {
    describe_impl<F>(self, out, rs, std::make_index_sequence<fn_traits<decltype(F)>::arity>{});
}

template <auto F, class... K>
Command cmd(std::string_view name, K... keys) {
    static_assert(sizeof...(K) == fn_traits<decltype(F)>::arity,
                  "one key per handler argument after the state");
    return Command{name, {std::string_view(keys)...}, &invoke<F>, &describe<F>};
}

}  // namespace dispatch
