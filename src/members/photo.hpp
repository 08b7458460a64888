#pragma once
// Member photos leave the core as short image addresses under the interface's own
// origin, never inside replies: "/member-photo/<id>?v=<v>&k=<k>". The address opens
// only that member's current photo and only in this run (the key is made at start-up
// and the counter lives in memory).
#include <optional>
#include <string>

namespace members {

// The address of this member's current photo.
std::string photo_address(const std::string& member_id);

// For list rows that select only whether a photo exists (`m.photo IS NOT NULL`):
// the address, or nothing when the member has no photo.
std::optional<std::string> photo_address(const std::string& member_id, bool has_photo);

// Every write of a member's photo calls this, so addresses handed out before go stale.
void photo_changed(const std::string& member_id);

// True when `v` and `k` are those of the member's current address.
bool photo_address_valid(const std::string& member_id, const std::string& v, const std::string& k);

}  // namespace members
