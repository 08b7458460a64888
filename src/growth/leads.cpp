// Closing a lead at registration.
#include "growth/leads.hpp"

namespace growth {

void mark_lead_won(db::Conn* c, const std::string& lead_id, const std::string& member_id) {
    db::exec(c,
             "UPDATE leads SET status = 'won', member_id = ?2, updated_at = ?3, next_follow_up = NULL "
             "WHERE id = ?1",
             {lead_id, member_id, db::now_ms()});
}

}  // namespace growth
