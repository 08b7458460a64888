#pragma once
// Shared set-up of the gym-operations tests: a fixed clock, a fresh database, an
// administrator's token, and members, visits and trainers written straight into the tables.
#include <string>

#include "db/i18n.hpp"
#include "members_frontdesk_helpers.hpp"

namespace ft {

using fdt::at_local;

struct Gym {
    fx::FixedClock clock;
    fx::TestApp app;
    std::string admin;

    explicit Gym(const std::string& today = "2025-01-10") : clock(at_local(today)) {
        admin = app.admin_token();
        // The tests move the clock by months: keep the administrator's session alive.
        app.exec("UPDATE sessions SET expires_at = 9000000000000000");
    }

    Json call(const std::string& name, Json args = Json::object()) {
        args["token"] = admin;
        return app.call(name, args);
    }
    std::string err(const std::string& name, Json args = Json::object()) {
        args["token"] = admin;
        return app.err(name, args);
    }
    void member(const std::string& id, const std::string& gender = "male") {
        fdt::MemberSpec m;
        m.id = id;
        m.gender = gender;
        m.phone = "010" + id;
        fdt::add_member(app, m);
    }
    void trainer(const std::string& id, const std::string& name, int64_t active = 1) {
        db::exec(app.conn(), "INSERT INTO trainers (id, full_name, active, created_at) VALUES (?1, ?2, ?3, 0)",
                 {id, name, active});
    }
    int64_t count(const std::string& sql) { return app.count(sql); }
    std::string str(const std::string& sql) { return fdt::str(app, sql); }
};

// Switches the message language for one scope.
struct Language {
    bool was;
    explicit Language(bool english) : was(i18n::ENGLISH) { i18n::ENGLISH = english; }
    ~Language() { i18n::ENGLISH = was; }
};

}  // namespace ft
