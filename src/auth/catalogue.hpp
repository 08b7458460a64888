#pragma once
// The permission catalogue and the built-in roles.
#include <string>
#include <vector>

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

}  // namespace auth
