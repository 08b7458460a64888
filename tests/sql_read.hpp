#pragma once
// One-value reads the command tests use to look at what a command wrote.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"

namespace fx {

// The first column of the first row as text: "<null>" for NULL, "<no row>" for none.
inline std::string str(TestApp& app, const std::string& sql, const db::Params& ps = {}) {
    auto v = db::query_opt<std::string>(app.conn(), sql, ps, [](const db::Stmt& s) {
        return s.is_null(0) ? std::string("<null>") : s.text(0);
    });
    return v ? *v : "<no row>";
}

inline int64_t num(TestApp& app, const std::string& sql, const db::Params& ps = {}) {
    return db::q_i64(app.conn(), sql, ps);
}

}  // namespace fx
