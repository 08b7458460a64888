#pragma once
// What every module's permission matrix shares: a token no session has, how a refused
// call looks, and a case's arguments with a token added.
#include <map>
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
