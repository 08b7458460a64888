/*
 * Finds a command by name, runs its handler on the connection lane its row asks for, and turns
 * every outcome, exceptions included, into a Reply. The entry points look the name up first and
 * give nothing when it is unknown; run then takes a long read's place if needed, and run_once
 * opens the database scope and calls the handler. The table and its index are built once, on first
 * use, and shared by later calls.
 */
#include "dispatch/dispatch.hpp"

#include <cstdio>
#include <exception>
#include <unordered_map>

#include "db/i18n.hpp"
#include "db/shared.hpp"
#include "dispatch/modules.hpp"
#include "dispatch/parse.hpp"
#include "state/app_state.hpp"

namespace dispatch {

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The reason's Arabic form decides: when it is empty the English text is used whatever the message
// language, otherwise i18n::tr picks between the two.
ArgError arg_error(std::string_view key, std::string_view name, const jrec::DecodeError& e) {
    std::string k(key), n(name);
    std::string en = "invalid args `" + k + "` for command `" + n + "`: " + e.reason;
    if (e.reason_ar.empty()) return ArgError{en};
    return ArgError{i18n::tr("بيانات غير صحيحة في `" + k + "` للأمر `" + n + "`: " + e.reason_ar, en)};
}

// The order of these calls is the order of the rows, and the first row wins if a name occurs
// twice.
const std::vector<Command>& table() {
    static const std::vector<Command> t = [] {
        std::vector<Command> v;
        auth::add_commands(v);
        sys::add_commands(v);
        members::add_commands(v);
        members::add_frontdesk_commands(v);
        finance::add_commands(v);
        store::add_commands(v);
        daypass::add_commands(v);
        features::add_commands(v);
        training::add_commands(v);
        growth::add_commands(v);
        messaging::add_commands(v);
        return v;
    }();
    return t;
}

namespace {

using Index = std::unordered_map<std::string_view, const Command*>;

// Keys and pointers refer into t, so t must outlive the index and must not grow or move. emplace
// keeps the first row of a repeated name, as the scan in dispatch_in does.
Index build_index(const std::vector<Command>& t) {
    Index idx;
    idx.reserve(t.size() * 2);
    for (const auto& c : t) idx.emplace(c.name, &c);
    return idx;
}

Reply run_once(const Command& c, AppState& st, const Json* body, db::Lane lane, bool& wrote_on_reader) {
    db::CommandScope scope(st.db, lane);
    Reply r = [&] {
        try {
            std::string out;
            c.call(st, body, c, out);
            st.db.ended_ordinarily();
            return Reply{true, std::move(out)};
        } catch (const ArgError& e) {
            return Reply{false, e.text};
        } catch (const CommandError& e) {
            // A CommandError is a handler's normal way to fail, so the database is told the same
            // as after a success.
            st.db.ended_ordinarily();
            return Reply{false, e.what()};
        } catch (const std::exception& e) {
            // Abnormal end: if it unwound through the writer's lock, the lock stays broken;
            // a reader it held is closed, never lent again.
            st.db.ended_abnormally();
            scope.ended_abnormally();
            return Reply{false, e.what()};
        } catch (...) {
            st.db.ended_abnormally();
            scope.ended_abnormally();
            return Reply{false, "unknown failure"};
        }
    }();
    // Read while the scope is still open; run uses it to decide on a second attempt.
    wrote_on_reader = scope.wrote_on_reader();
    return r;
}

Reply run(const Command& c, AppState& st, const Json* body) {
    // A long read waits for its place first; the place goes with the reply.
    std::shared_ptr<void> place;
    if (c.lane == db::Lane::Long) {
        try {
            place = st.db.enter_long_read();
        } catch (const CommandError& e) {
            return Reply{false, e.what()};
        }
    }
    bool wrote = false;
    Reply r = run_once(c, st, body, c.lane, wrote);
    if (wrote) {
        // A row marked as a read whose handler wrote after all (the test builds stop at
        // the statement itself): the reader refused the write, so the command runs once
        // more, on the writer.
        std::fprintf(stderr, "gym: %.*s tried to write on a read-only connection; it ran again on the writer\n",
                     int(c.name.size()), c.name.data());
        // The first reply is dropped and the arguments are decoded again from the untouched body.
        // A long read's place stays held meanwhile.
        r = run_once(c, st, body, db::Lane::Write, wrote);
    }
    if (place) r.hold = std::move(place);
    return r;
}

}  // namespace

std::optional<Reply> dispatch_in(const std::vector<Command>& t, AppState& st, std::string_view name,
                                 const Json* body) {
    for (const auto& c : t)
        if (c.name == name) return run(c, st, body);
    return std::nullopt;
}

static const Command* find(std::string_view name) {
    static const Index idx = build_index(table());
    // A name outside 5 to 29 bytes counts as unknown without a lookup, so a new row's name must
    // fit these bounds to be reachable here.
    if (name.size() < 5 || name.size() > 29) return nullptr;
    auto it = idx.find(name);
    return it == idx.end() ? nullptr : it->second;
}

std::optional<Reply> dispatch_value(AppState& st, std::string_view name, const Json* body) {
    const Command* c = find(name);
    if (!c) return std::nullopt;
    return run(*c, st, body);
}

std::optional<Reply> dispatch_command(AppState& st, std::string_view name, std::string_view body) {
    const Command* c = find(name);
    if (!c) return std::nullopt;
    auto parsed = jrec::parse_body(body);
    // An unparsable body becomes nullptr: a command with arguments then fails on its first one,
    // while one without arguments still runs.
    return run(*c, st, parsed ? &*parsed : nullptr);
}

}  // namespace dispatch
