// Permission catalogue, built-in roles and the permission seeding at start.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "auth/catalogue.hpp"
#include "db/db.hpp"
#include "fixture.hpp"
#include "startup/startup.hpp"

namespace {

// The old state is released before the same file is opened again, so that two states never hold it
// at once. Opening runs the seeding, which is what the tests below observe.
void restart(fx::TestApp& app) {
    app.state.reset();
    app.state = app::open_state(app.dir.path / "gym.db");
}

// A role that does not exist counts 0, just like a role without grants. A test that must tell them
// apart has to count the roles as well.
int64_t grants_of(const fx::TestApp& app, const std::string& role) {
    return db::q_i64(app.conn(),
                     "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id WHERE r.name = ?1",
                     {role});
}

// The key needs a colon: "members:view" is split into resource "members" and action "view".
// Comparing with 1 also means that a grant found twice would not pass.
bool holds(const fx::TestApp& app, const std::string& role, const std::string& key) {
    auto colon = key.find(':');
    return db::q_i64(app.conn(),
                     "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
                     "JOIN permissions p ON p.id = rp.permission_id "
                     "WHERE r.name = ?1 AND p.resource = ?2 AND p.action = ?3",
                     {role, key.substr(0, colon), key.substr(colon + 1)}) == 1;
}

// Everything seeding writes, as text, to compare two starts.
std::string snapshot(const fx::TestApp& app) {
    std::string out;
    // Each query builds one text column per row and sorts its rows, so equal contents give equal
    // text whatever order they are stored in.
    auto add = [&](const char* sql) {
        for (auto& row : db::collect<std::string>(app.conn(), sql, {}, [](db::Stmt& s) { return s.text(0); }))
            out += row + "\n";
    };
    // In SQL, joining text with NULL gives NULL, so COALESCE keeps a role without a description
    // from losing its whole line. The creation time is included so that a role deleted and made
    // again would show.
    add("SELECT id || '|' || name || '|' || COALESCE(description, '') || '|' || created_at FROM roles ORDER BY id");
    add("SELECT id || '|' || resource || '|' || action FROM permissions ORDER BY id");
    add("SELECT role_id || '|' || permission_id FROM role_permissions ORDER BY role_id, permission_id");
    add("SELECT key || '=' || value FROM settings WHERE key LIKE 'rbac_defaults_%' ORDER BY key");
    return out;
}

TEST(PermissionCatalogue, HoldsTheFixedKeys) {
    const auto& cat = auth::catalogue();
    std::set<std::string> keys;
    int widgets = 0;
    for (const auto& p : cat) {
        // Keys go into a set, so its size falls below that of the catalogue if one key is listed
        // twice.
        keys.insert(std::string(p.resource) + ":" + p.action);
        if (std::string(p.resource) == "widget") ++widgets;
    }
    EXPECT_EQ(cat.size(), 105u);
    EXPECT_EQ(keys.size(), 105u) << "duplicate keys";
    EXPECT_EQ(widgets, 23);
    // The first and last entries pin the ends of the catalogue's order.
    EXPECT_EQ(std::string(cat.front().resource) + ":" + cat.front().action, "dashboard:view");
    EXPECT_EQ(std::string(cat.back().resource) + ":" + cat.back().action, "widget:crowd_meter");

    // The false entries are near misses. For example, crowd_meter exists as an action of widget
    // but not as a resource with a view action.
    const std::map<std::string, bool> cases = {
        {"cashbox:view_all", true},  {"sales:refund", true},   {"reports:export", true},
        {"widget:crowd_meter", true}, {"audit:view", true},    {"daypass:delete", true},
        {"sales:create", false},     {"settings:delete", false}, {"audit:edit", false},
        {"crowd_meter:view", false}, {"store:view", false},    {"subscriptions:view", false},
        {"payments:view", false},    {"permissions:view", false}, {"all:all", false},
    };
    for (const auto& [key, present] : cases) EXPECT_EQ(keys.count(key) == 1, present) << key;

    const auto& roles = auth::builtin_roles();
    // An assertion that stops the test, because the lines below index up to roles[3].
    ASSERT_EQ(roles.size(), 4u);
    EXPECT_STREQ(roles[0].name, "Super Admin");
    EXPECT_STREQ(roles[3].name, "Trainer");
}

// A new file must end up with the whole catalogue, four roles with their grants, and one marker
// for each batch of defaults.
TEST(PermissionSeeding, FreshFileGetsRolesGrantsAndMarkers) {
    fx::TestApp app;
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM permissions"), 105);

    // Admin's 103 is the full 105 less roles:delete and users:delete, the two that the spot checks
    // below expect it to lack.
    const std::map<std::string, std::pair<int64_t, std::string>> roles = {
        {"Super Admin", {105, "Full access to everything"}},
        {"Admin", {103, "Runs the gym and the staff"}},
        {"Reception", {54, "Front desk: members, check-in and sales"}},
        {"Trainer", {30, "Trainer: workouts and appointments"}},
    };
    for (const auto& [name, want] : roles) {
        EXPECT_EQ(grants_of(app, name), want.first) << name;
        auto desc = db::query_row<std::string>(app.conn(), "SELECT description FROM roles WHERE name = ?1", {name},
                                               [](db::Stmt& s) { return s.text(0); });
        EXPECT_EQ(desc, want.second) << name;
    }
    // Spot checks of what each role must and must not hold.
    const std::vector<std::tuple<std::string, std::string, bool>> keys = {
        {"Admin", "roles:delete", false},       {"Admin", "users:delete", false},
        {"Admin", "widget:leaderboard", true},  {"Reception", "daypass:create", true},
        {"Reception", "daypass:delete", false}, {"Reception", "members:delete", false},
        {"Reception", "widget:leaderboard", true}, {"Trainer", "classes:edit", true},
        {"Trainer", "classes:create", false},   {"Trainer", "widget:crowd_meter", true},
        {"Trainer", "leads:view", false},
    };
    for (const auto& [role, key, want] : keys) EXPECT_EQ(holds(app, role, key), want) << role << " " << key;

    // The markers record which batches have run. Without one, the next start applies that batch
    // again, as the tests that delete markers show.
    for (int v = 2; v <= 6; ++v) {
        auto key = "rbac_defaults_v" + std::to_string(v);
        EXPECT_EQ(db::get_setting(app.conn(), key), std::optional<std::string>("1")) << key;
    }
}

// Ids and creation times are part of the comparison, so rows removed and inserted again with new
// values would fail it.
TEST(PermissionSeeding, SecondStartChangesNothing) {
    fx::TestApp app;
    std::string before = snapshot(app);
    restart(app);
    EXPECT_EQ(snapshot(app), before);
}

TEST(PermissionSeeding, EveryStartRepairsAndCleansUp) {
    fx::TestApp app;
    // A Super Admin grant removed by hand, an older file's "store" keys and a key that
    // left the catalogue, each held by a custom role.
    app.exec(R"(
        DELETE FROM role_permissions WHERE role_id = (SELECT id FROM roles WHERE name = 'Super Admin')
          AND permission_id = (SELECT id FROM permissions WHERE resource = 'members' AND action = 'delete');
        INSERT INTO roles (id, name, description, created_at) VALUES ('r-old', 'Old shop', NULL, 0), ('r-gone', 'Gone', NULL, 0);
        INSERT INTO permissions (id, resource, action) VALUES ('p-sv', 'store', 'view'), ('p-se', 'store', 'edit'),
          ('p-fly', 'members', 'fly');
        INSERT INTO role_permissions (role_id, permission_id) VALUES ('r-old', 'p-sv'), ('r-old', 'p-se'), ('r-gone', 'p-fly');
        DELETE FROM roles WHERE name = 'Trainer';
        UPDATE roles SET description = 'my own words' WHERE name = 'Admin';
    )");
    restart(app);

    // The members:delete grant taken away above is back, although no marker was removed: Super
    // Admin is filled up at each start.
    EXPECT_EQ(grants_of(app, "Super Admin"), 105);
    // Two grants become one: store:view turns into pos:view, and store:edit has nothing to turn
    // into.
    EXPECT_EQ(grants_of(app, "Old shop"), 1);
    EXPECT_TRUE(holds(app, "Old shop", "pos:view"));  // "pos" has no edit action
    EXPECT_EQ(grants_of(app, "Gone"), 0);
    // The three permission rows added by hand are gone again, leaving the 105 of the catalogue.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM permissions"), 105);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM permissions WHERE resource = 'store' OR action = 'fly'"), 0);
    // A built-in role removed outside the program comes back, without the one-time grants.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM roles WHERE name = 'Trainer'"), 1);
    // The markers say the batches have already run, so the recreated role stays empty until
    // someone grants it something.
    EXPECT_EQ(grants_of(app, "Trainer"), 0);
    // Seeding does not overwrite the description of a role that already exists.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM roles WHERE name = 'Admin' AND description = 'my own words'"), 1);
}

TEST(PermissionSeeding, DefaultsOnlyForRolesWithoutGrants) {
    fx::TestApp app;
    // Replay the batches on a file where Admin already has a grant of its own and
    // Reception has none; the Arabic language gives a recreated role Arabic text.
    app.exec(R"(
        DELETE FROM settings WHERE key LIKE 'rbac_defaults_%';
        DELETE FROM role_permissions WHERE role_id IN (SELECT id FROM roles WHERE name IN ('Admin', 'Reception'));
        INSERT INTO role_permissions (role_id, permission_id)
          SELECT r.id, p.id FROM roles r, permissions p WHERE r.name = 'Admin' AND p.resource = 'members' AND p.action = 'view';
        DELETE FROM roles WHERE name = 'Trainer';
        INSERT INTO settings (key, value) VALUES ('language', 'ar') ON CONFLICT(key) DO UPDATE SET value = 'ar';
    )");
    restart(app);
    // members:view plus the later batches: 4 (v3) + 5 (v4) + 10 (v5) + 3 (v6).
    EXPECT_EQ(grants_of(app, "Admin"), 23);
    // With no grant of its own, Reception receives the full defaults and the later batches, the
    // same 54 as on a fresh file.
    EXPECT_EQ(grants_of(app, "Reception"), 54);
    // Here the recreated role does get its grants, unlike in the test above, because the markers
    // were removed too.
    EXPECT_EQ(grants_of(app, "Trainer"), 30);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM roles WHERE name = 'Trainer' AND description = 'المدرب: التمارين والمواعيد'"),
              1);
}

TEST(PermissionSeeding, InterruptedBatchLeavesNothingHalfDone) {
    fx::TestApp app;
    // Makes v4 and v5 due again and takes away Admin grants they must restore. The trigger then
    // refuses the v5 marker. ABORT undoes just the failing insert, so grants written earlier in
    // the batch vanish only if they share a transaction with the marker.
    app.exec(R"(
        DELETE FROM settings WHERE key IN ('rbac_defaults_v4', 'rbac_defaults_v5');
        DELETE FROM role_permissions WHERE role_id = (SELECT id FROM roles WHERE name = 'Admin')
          AND permission_id IN (SELECT id FROM permissions WHERE resource IN ('leads', 'lockers'));
        CREATE TRIGGER fail_v5 BEFORE INSERT ON settings WHEN NEW.key = 'rbac_defaults_v5'
          BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;
    )");
    // Closes the file before it is opened again below.
    app.state.reset();
    auto path = app.dir.path / "gym.db";
    try {
        app::open_state(path);
        // Reached only if opening returns normally; the expected path is the exception, which must
        // carry the trigger's own text.
        ADD_FAILURE() << "start-up should fail";
    } catch (const CommandError& e) {
        EXPECT_NE(std::string(e.what()).find("disk trouble"), std::string::npos) << e.what();
    }
    {
        // A plain connection looks at the file as the failure left it. Going through open_state
        // would start the seeding again.
        db::Conn* c = db::open_connection(path);
        // v4 finished with its marker; v5 left neither grants nor marker.
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM settings WHERE key = 'rbac_defaults_v4'"), 1);
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM settings WHERE key = 'rbac_defaults_v5'"), 0);
        EXPECT_EQ(db::q_i64(c,
                            "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
                            "JOIN permissions p ON p.id = rp.permission_id WHERE r.name = 'Admin' AND p.resource = 'lockers'"),
                  0);
        // The trigger is stored in the file, so it would stop the next start as well.
        db::exec_batch(c, "DROP TRIGGER fail_v5");
        db::close_connection(c);
    }
    app.state = app::open_state(path);
    // The next start picks up the batch that failed, and Admin is back at the count of a fresh
    // file.
    EXPECT_EQ(grants_of(app, "Admin"), 103);
}

}  // namespace
