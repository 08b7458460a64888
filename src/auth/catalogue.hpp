#pragma once
// The permission catalogue and the built-in roles, and their seeding at start-up.
#include <string>
#include <vector>

#include "db/db.hpp"

namespace auth {

struct PermissionDef {
    const char* resource;
    const char* action;
};
// Every key of the catalogue (resources with their actions, then the dashboard widgets).
const std::vector<PermissionDef>& catalogue();

struct BuiltinRole {
    const char* name;
    const char* desc_ar;
    const char* desc_en;
};
// "Super Admin", "Admin", "Reception", "Trainer", in that order.
const std::vector<BuiltinRole>& builtin_roles();

// Every start: permission catalogue rows, built-in roles and the one-time grant batches.
void seed_rbac(db::Conn* c);
// Rewrites the untouched built-in role descriptions into the target language (true =
// English). Returns the rows changed.
int switch_builtin_role_language(db::Conn* c, bool english);

}  // namespace auth
