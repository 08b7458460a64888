#pragma once
// What every module's permission matrix shares: a token no session has, how a refused
// call looks, and a case's arguments with a token added.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace matrix {

inline const std::string UNKNOWN_TOKEN(64, 'a');

inline bool is_denial(const dispatch::Reply& r) { return !r.ok && r.text.rfind("PERMISSION_DENIED", 0) == 0; }
inline bool is_session_code(const dispatch::Reply& r) {
    return !r.ok && (r.text == "SESSION_INVALID" || r.text == "SESSION_EXPIRED" || r.text == "ACCOUNT_DISABLED");
}

// The handler never did its work for this caller: refused, no session, or arguments
// that did not decode (which would make a pass vacuous).
inline bool blocked(const dispatch::Reply& r) {
    return is_denial(r) || is_session_code(r) || (!r.ok && r.text.rfind("invalid args", 0) == 0);
}

// A case's JSON arguments with the caller's token added (none when `token` is null).
inline Json with_token(const char* args, const std::string* token) {
    Json a = Json::parse(args);
    if (token) a["token"] = *token;
    return a;
}

// Each row names one command of the table, once, taking `token` first; the number of
// distinct rows.
template <class Case>
size_t expect_rows_once_token_first(const std::vector<Case>& cases) {
    std::set<std::string> seen;
    const auto& table = dispatch::table();
    for (const auto& c : cases) {
        EXPECT_TRUE(seen.insert(c.name).second) << "listed twice: " << c.name;
        auto row = std::find_if(table.begin(), table.end(), [&](const dispatch::Command& d) { return d.name == c.name; });
        if (row == table.end()) {
            ADD_FAILURE() << "command missing from the core: " << c.name;
            continue;
        }
        EXPECT_TRUE(!row->keys.empty() && row->keys.front() == "token") << c.name << " should take token first";
    }
    return seen.size();
}

// A caller without the row's key gets exactly `code`; a row with no code lets any
// session past its checks.
inline void expect_refusal(const dispatch::Reply& r, const char* name, const char* code) {
    if (code && *code) {
        EXPECT_FALSE(r.ok) << name << " let a caller without permissions through: " << r.text;
        EXPECT_EQ(r.text, code) << name;
    } else {
        EXPECT_FALSE(blocked(r)) << name << " refused a plain session: " << r.text;
    }
}

// Each key alone, held by a fresh caller on a fresh gym, opens the command.
// `args(token)` gives the row's arguments with that caller's token.
template <class Args>
void expect_each_key_opens(const char* name, const std::vector<std::string>& keys, Args args) {
    for (const auto& key : keys) {
        fx::TestApp app;
        auto r = app.raw(name, args(app.user_token({key})));
        EXPECT_FALSE(blocked(r)) << name << " refused a holder of " << key << ": " << r.text;
    }
}

// A super administrator gets past every check; a token no session has is SESSION_INVALID.
template <class Args>
void expect_super_through_and_dead_token_refused(const char* name, Args args) {
    fx::TestApp app;
    auto r = app.raw(name, args(app.admin_token()));
    EXPECT_FALSE(blocked(r)) << name << " refused a super administrator: " << r.text;
    r = app.raw(name, args(UNKNOWN_TOKEN));
    EXPECT_FALSE(r.ok) << name << " ran without a session: " << r.text;
    EXPECT_EQ(r.text, "SESSION_INVALID") << name;
}

// Which module's matrix lists each command. Every module's matrix file registers its
// rows here, so one test can hold the whole command table against them.
inline std::map<std::string, std::vector<std::string>>& listed() {
    static std::map<std::string, std::vector<std::string>> m;
    return m;
}

struct Listed {
    template <class Case>
    Listed(const char* module, const std::vector<Case>& cases) {
        for (const auto& c : cases) listed()[c.name].push_back(module);
    }
};

}  // namespace matrix
