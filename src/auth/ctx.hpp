#pragma once
// The access context of one command: who calls, what they may do, and the connection it
// works on: the writer under its mutex until the Ctx is dropped, or, for a command whose
// row marks it as a read, a reader snapshot.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/shared.hpp"

struct AppState;

namespace auth {

struct Ctx {
    // A write command's writer, locked from the session's resolution on; a read command's
    // reader, lent for the session's resolution and kept for the command's own reads.
    mutable std::optional<db::Lent> lent;
    db::Shared* shared = nullptr;
    std::string user_id;
    std::string full_name;
    std::optional<std::string> gender_scope;   // "male" / "female", absent otherwise
    std::set<std::string> perms;               // empty for a super administrator
    bool is_super = false;

    db::Conn* conn() const {
        if (!lent) lent.emplace(shared->lend());
        return lent->conn();
    }

    bool can(std::string_view resource, std::string_view action) const;
    // Throws "PERMISSION_DENIED:<resource>:<action>" unless can().
    void require(std::string_view resource, std::string_view action) const;
    // Accepts any of the pairs; refuses with the code of the first.
    void require_any(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) const;

    // Gender scope (a no-op without a scope).
    void guard_member(const std::string& member_id) const;
    // The same for a record reached by its own id: `member_of` is a fixed query giving
    // the record's member id (no row or a null member: nothing to guard).
    void guard_member_of(std::string_view member_of, const db::Params& id) const;
    std::string gsql(std::string_view column) const;
    std::string scoped(std::string_view query) const;
};

// Resolves a session token: checks the session and the user, renews the session when due
// and loads the grants. A write command does it on the writer, under its mutex, and keeps
// the writer in its Ctx. A read command does it on its reader, inside the snapshot it then
// reads from, and takes the writer only to delete an expired session or a disabled
// account's sessions, or to renew a session that is due, and for the renewal only when the
// writer is free at once (a later command renews otherwise); it then reads in a new
// snapshot.
Ctx ctx(AppState& state, const std::string& token);

std::set<std::string> user_permissions(db::Conn* c, const std::string& user_id);
std::vector<std::pair<std::string, std::string>> role_names(db::Conn* c, const std::string& user_id);
std::string clean_scope(const std::optional<std::string>& requested);
std::string scope_members_sql(std::string_view query, std::string_view scope);

// Test seams: bcrypt cost (12 in the product); a function run where the password
// commands hold no lock, between their reads and their writes (nullptr: none).
void set_bcrypt_cost_for_tests(int cost);
void set_unlocked_hook_for_tests(std::function<void()> hook);

}  // namespace auth
