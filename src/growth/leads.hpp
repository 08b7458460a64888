#pragma once
// Leads: the closing that registration calls when an enquiry becomes a member.
#include <string>

#include "db/db.hpp"

namespace growth {

// Status "won", the member stored on the lead, updated now, no next follow-up.
// An unknown lead changes nothing and is no error.
void mark_lead_won(db::Conn* c, const std::string& lead_id, const std::string& member_id);

}  // namespace growth
