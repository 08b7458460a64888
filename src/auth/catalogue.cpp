// The permission catalogue, the built-in roles and their start-up seeding.
#include "auth/catalogue.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "db/i18n.hpp"
#include "db/schema.hpp"

namespace auth {

namespace {

// Turns two constant tables, resources with their actions and widget names, into one list of
// permission keys, and brings the database in line with that list. seed_rbac first does the upkeep
// that is repeated on each run, then the grant batches, which a marker row in settings limits to
// one run each. The batches depend on the upkeep: grant looks up roles and permissions by name in
// the database, so those rows must exist first. Keys travel as "resource:action" text, joined by
// key_of and split again by grant.
struct ResourceDef {
    const char* resource;
    std::vector<const char*> actions;
};

// Resources with their own actions, in catalogue order (82 keys).
const std::vector<ResourceDef>& resources() {
    // Built on the first call and shared by reference afterwards. The pointers refer to string
    // literals, so they stay valid for the whole run.
    static const std::vector<ResourceDef> r = {
        {"dashboard", {"view"}},
        {"members", {"view", "create", "edit", "delete"}},
        {"leads", {"view", "create", "edit", "delete"}},
        {"lockers", {"view", "create", "delete"}},
        {"classes", {"view", "create", "edit", "delete"}},
        {"challenges", {"view", "create"}},
        {"progress", {"view", "create", "delete"}},
        {"checkin", {"view", "create"}},
        {"daypass", {"view", "create", "delete"}},
        {"attendance", {"view", "delete"}},
        {"messages", {"view", "create", "edit", "delete"}},
        {"pos", {"view", "create"}},
        {"sales", {"view", "refund"}},
        {"inventory", {"view", "create", "edit", "delete"}},
        {"packages", {"view", "create", "edit", "delete"}},
        {"offers", {"view", "create", "edit", "delete"}},
        {"trainers", {"view", "create", "edit", "delete"}},
        {"workouts", {"view", "create", "edit", "delete"}},
        {"booking", {"view", "create", "edit", "delete"}},
        {"cashbox", {"view", "create", "view_all"}},
        {"expenses", {"view", "create", "delete"}},
        {"reports", {"view", "export"}},
        {"qr", {"view", "create", "delete"}},
        {"settings", {"view", "edit"}},
        {"users", {"view", "create", "edit", "delete"}},
        {"roles", {"view", "create", "edit", "delete"}},
        {"audit", {"view"}},
    };
    return r;
}

// Dashboard widgets, in catalogue order (23 keys of the resource "widget").
constexpr const char* WIDGETS[] = {
    "kpi_members",    "kpi_checkins",   "kpi_new_members",      "kpi_expiring", "kpi_revenue_today",
    "kpi_revenue_month", "kpi_pos_today", "kpi_debts",          "chart_revenue", "chart_checkins",
    "heatmap_peak",   "goal_progress",  "list_expiring",        "list_at_risk", "list_debts",
    "list_low_stock", "list_birthdays", "list_recent_checkins", "top_products", "packages_split",
    "leaderboard",    "churn_radar",    "crowd_meter",
};

}  // namespace

const std::vector<PermissionDef>& catalogue() {
    // Flattens the tables once: "lockers" with view, create and delete becomes three entries, and
    // the widgets follow under the resource "widget". Taking an entry out has consequences beyond
    // this list, because seed_rbac then deletes its permission row and the grants on it.
    static const std::vector<PermissionDef> keys = [] {
        std::vector<PermissionDef> v;
        for (const auto& r : resources())
            for (const char* a : r.actions) v.push_back({r.resource, a});
        for (const char* w : WIDGETS) v.push_back({"widget", w});
        return v;
    }();
    return keys;
}

const std::vector<BuiltinRole>& builtin_roles() {
    // The name is what ties a role to its database row. Changing one here makes seed_rbac insert a
    // second role and leave the old one in place, and the name literals further down would no
    // longer match.
    static const std::vector<BuiltinRole> roles = {
        {"Super Admin", "صلاحيات كاملة على النظام", "Full access to everything"},
        {"Admin", "إدارة الصالة والموظفين", "Runs the gym and the staff"},
        {"Reception", "الاستقبال: الأعضاء والحضور والمبيعات", "Front desk: members, check-in and sales"},
        {"Trainer", "المدرب: التمارين والمواعيد", "Trainer: workouts and appointments"},
    };
    return roles;
}

namespace {

std::string key_of(const PermissionDef& p) { return std::string(p.resource) + ":" + p.action; }

// Default keys of a built-in role, matched by exact name; any other name gets none.
std::vector<std::string> default_role_grants(std::string_view role) {
    std::vector<std::string> out;
    // Admin is derived from the catalogue, so a new key reaches it here without an edit; only the
    // two delete keys are held back.
    if (role == "Admin") {
        for (const auto& p : catalogue()) {
            std::string k = key_of(p);
            if (k != "roles:delete" && k != "users:delete") out.push_back(std::move(k));
        }
    } else if (role == "Reception") {
        // A hand-kept list: a misspelt key raises no error, since grant finds no permission row
        // for it and inserts nothing.
        out = {"dashboard:view",    "members:view",     "members:create",  "members:edit",   "leads:view",
               "leads:create",      "leads:edit",       "lockers:view",    "lockers:create", "classes:view",
               "classes:create",    "classes:edit",     "challenges:view", "progress:view",  "progress:create",
               "checkin:view",      "checkin:create",   "attendance:view", "messages:view",  "messages:create",
               "pos:view",          "pos:create",       "sales:view",      "inventory:view", "packages:view",
               "offers:view",       "trainers:view",    "booking:view",    "booking:create", "booking:edit",
               "cashbox:view",      "cashbox:create",   "expenses:view",   "expenses:create", "qr:view"};
        for (const char* w : {"kpi_members", "kpi_checkins", "kpi_new_members", "kpi_expiring", "kpi_revenue_today",
                              "kpi_pos_today", "chart_checkins", "heatmap_peak", "list_expiring", "list_at_risk",
                              "list_debts", "list_birthdays", "list_recent_checkins", "list_low_stock",
                              "churn_radar", "crowd_meter"})
            out.push_back(std::string("widget:") + w);
    } else if (role == "Trainer") {
        out = {"dashboard:view",  "members:view",    "progress:view",   "progress:create", "progress:delete",
               "checkin:view",    "checkin:create",  "attendance:view", "messages:view",   "messages:create",
               "trainers:view",   "workouts:view",   "workouts:create", "workouts:edit",   "workouts:delete",
               "booking:view",    "booking:create",  "booking:edit"};
        for (const char* w : {"kpi_checkins", "kpi_members", "chart_checkins", "heatmap_peak", "list_at_risk",
                              "list_birthdays", "list_recent_checkins"})
            out.push_back(std::string("widget:") + w);
    }
    return out;
}

struct Batch {
    const char* role;
    std::vector<const char*> keys;
};
// The marker is the settings key that records the batch as done. Adding keys to a batch has no
// effect on a database that already holds its marker; new grants need a batch with a new marker.
struct MarkedBatch {
    const char* marker;
    std::vector<Batch> grants;
};

// One-time grant batches after the first (defaults); each runs once per file.
const std::vector<MarkedBatch>& later_batches() {
    // On a new database these run straight after the defaults, so a role ends up with the sum of
    // both. Trainer, for instance, has no classes key in its defaults and gets classes:view and
    // classes:edit from rbac_defaults_v5.
    static const std::vector<MarkedBatch> b = {
        {"rbac_defaults_v3",
         {{"Admin", {"progress:view", "progress:create", "progress:delete", "widget:leaderboard"}},
          {"Reception", {"progress:view", "progress:create", "widget:leaderboard"}},
          {"Trainer", {"progress:view", "progress:create", "progress:delete", "widget:leaderboard"}}}},
        {"rbac_defaults_v4",
         {{"Admin", {"leads:view", "leads:create", "leads:edit", "leads:delete", "widget:churn_radar"}},
          {"Reception", {"leads:view", "leads:create", "leads:edit", "widget:churn_radar"}}}},
        {"rbac_defaults_v5",
         {{"Admin",
           {"lockers:view", "lockers:create", "lockers:delete", "classes:view", "classes:create", "classes:edit",
            "classes:delete", "challenges:view", "challenges:create", "widget:crowd_meter"}},
          {"Reception",
           {"lockers:view", "lockers:create", "classes:view", "classes:create", "classes:edit", "challenges:view",
            "widget:crowd_meter"}},
          {"Trainer", {"classes:view", "classes:edit", "challenges:view", "widget:crowd_meter"}}}},
        {"rbac_defaults_v6",
         {{"Admin", {"daypass:view", "daypass:create", "daypass:delete"}},
          {"Reception", {"daypass:view", "daypass:create"}}}},
    };
    return b;
}

// Resources of earlier versions and the resource that took their place.
constexpr std::pair<const char*, const char*> SUCCESSORS[] = {
    {"store", "pos"}, {"subscriptions", "packages"}, {"payments", "sales"}, {"permissions", "roles"}};

// Presence alone counts; a read error is an error (re-running is harmless here, but
// the start-up should not carry on over a broken settings table).
bool marker_present(db::Conn* c, const char* key) {
    db::Stmt st(c, "SELECT 1 FROM settings WHERE key = ?1");
    st.bind(1, std::string(key));
    return st.step();
}

// A missing role or a key without a permission row grants nothing.
void grant(db::Conn* c, std::string_view role, std::string_view key) {
    // Splits at the first colon: "members:view" binds "members" as ?2 and "view" as ?3.
    auto colon = key.find(':');
    if (colon == std::string_view::npos) return;
    // Both ids are resolved inside the statement, so an unmatched name simply yields no row to
    // insert. OR IGNORE lets a batch repeat a grant the role already has, provided the table keeps
    // the pair unique.
    db::exec(c,
             "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
             "SELECT r.id, p.id FROM roles r JOIN permissions p ON p.resource = ?2 AND p.action = ?3 "
             "WHERE r.name = ?1",
             {std::string(role), std::string(key.substr(0, colon)), std::string(key.substr(colon + 1))});
}

}  // namespace

void seed_rbac(db::Conn* c) {
    using namespace db;
    // Every-start upkeep: roles, catalogue rows, carried-over grants, clean-up and
    // Super Admin. All of it is repeatable; one transaction keeps it fast and whole.
    {
        // Scoped to this block so that it has ended before the batches below open transactions of
        // their own.
        Tx tx(c);
        const int64_t now = now_ms();
        for (const auto& r : builtin_roles()) {
            // An existing role keeps its id and description, even an edited one. A built-in role
            // that was deleted or renamed is created again here, but without its batch grants once
            // the markers are set.
            exec(c,
                 "INSERT INTO roles (id, name, description, created_at) SELECT ?1, ?2, ?3, ?4 "
                 "WHERE NOT EXISTS (SELECT 1 FROM roles WHERE name = ?2)",
                 {new_id(), std::string(r.name), std::string(i18n::ENGLISH ? r.desc_en : r.desc_ar), now});
        }
        // Existing rows keep their ids, which the rows in role_permissions refer to.
        for (const auto& p : catalogue()) {
            exec(c,
                 "INSERT INTO permissions (id, resource, action) SELECT ?1, ?2, ?3 "
                 "WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE resource = ?2 AND action = ?3)",
                 {new_id(), std::string(p.resource), std::string(p.action)});
        }
        // Has to sit between the catalogue insert, which supplies the new rows, and the clean-up,
        // which deletes the old ones it reads from. Only actions that both resources have are
        // carried over: payments:view becomes sales:view, while payments:create is dropped because
        // sales has no create.
        for (const auto& [old_res, new_res] : SUCCESSORS) {
            exec(c,
                 "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
                 "SELECT rp.role_id, pn.id FROM role_permissions rp "
                 "JOIN permissions po ON po.id = rp.permission_id "
                 "JOIN permissions pn ON pn.resource = ?2 AND pn.action = po.action "
                 "WHERE po.resource = ?1",
                 {std::string(old_res), std::string(new_res)});
        }
        std::set<std::string> known;
        for (const auto& p : catalogue()) known.insert(key_of(p));
        // Ids are collected first and deleted after the statement is closed, so the table is not
        // changed while it is being read.
        std::vector<std::string> stale;
        {
            Stmt st(c, "SELECT id, resource, action FROM permissions");
            while (st.step()) {
                // A row with a NULL in any of these columns cannot be compared with the catalogue
                // and is left in place.
                if (st.is_null(0) || st.is_null(1) || st.is_null(2)) continue;
                try {
                    if (!known.count(st.text(1) + ":" + st.text(2))) stale.push_back(st.text(0));
                } catch (const CommandError&) {
                    // A row of an unexpected type cannot be read: skipped.
                }
            }
        }
        for (const auto& id : stale) {
            // Grants go before their permission, so no grant is left pointing at a deleted row.
            exec(c, "DELETE FROM role_permissions WHERE permission_id = ?1", {id});
            exec(c, "DELETE FROM permissions WHERE id = ?1", {id});
        }
        // Runs after the clean-up and covers the permissions that remain. As it is repeated on
        // each run, a grant taken away from Super Admin comes back.
        exec(c,
             "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
             "SELECT r.id, p.id FROM roles r, permissions p WHERE r.name = 'Super Admin'");
        tx.commit();
    }

    // One-time batches: each commits together with its marker, so an interrupted
    // batch leaves nothing behind and runs again in full.
    if (!marker_present(c, "rbac_defaults_v2")) {
        Tx tx(c);
        // Super Admin is absent because the upkeep above has already given it everything.
        for (const char* role : {"Admin", "Reception", "Trainer"}) {
            int64_t held = q_i64(c,
                                 "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
                                 "WHERE r.name = ?1",
                                 {std::string(role)});
            // Defaults go only to a role with no grants at all. One that already holds some,
            // perhaps carried over from an older resource just above, keeps exactly those.
            if (held > 0) continue;
            for (const auto& key : default_role_grants(role)) grant(c, role, key);
        }
        // Set even when all three roles were skipped, so a role emptied later does not get its
        // defaults back.
        set_setting(c, "rbac_defaults_v2", "1");
        tx.commit();
    }
    // Each batch has its own transaction: if the v5 batch fails, v3 and v4 stay done and the next
    // run resumes at v5.
    for (const auto& batch : later_batches()) {
        if (marker_present(c, batch.marker)) continue;
        Tx tx(c);
        // Unlike the defaults, these are added to roles that already hold grants.
        for (const auto& g : batch.grants)
            for (const char* key : g.keys) grant(c, g.role, key);
        set_setting(c, batch.marker, "1");
        tx.commit();
    }
}

// No transaction: the caller decides; rows changed before a failure stay changed.
int switch_builtin_role_language(db::Conn* c, bool english) {
    int changed = 0;
    for (const auto& r : builtin_roles()) {
        // The old text must equal the built-in one in the other language, so an edited description
        // is left alone. With english true, a row holding desc_ar gets desc_en; a second call
        // matches nothing and returns 0.
        changed += db::exec(c, "UPDATE roles SET description = ?1 WHERE name = ?2 AND description = ?3",
                            {std::string(english ? r.desc_en : r.desc_ar), std::string(r.name),
                             std::string(english ? r.desc_ar : r.desc_en)});
    }
    return changed;
}

}  // namespace auth
