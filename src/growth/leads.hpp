#pragma once
// Leads: enquiries followed up until they subscribe or say no, and the closing that
// registration calls when an enquiry becomes a member.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace growth {

struct Lead {
    std::string id;
    std::string name;
    std::string phone;
    std::optional<std::string> source;
    std::optional<std::string> interest;
    std::string status = "new";
    std::optional<std::string> note;
    std::optional<std::string> nextFollowUp;
    std::optional<std::string> lostReason;
    std::optional<std::string> memberId;
    std::optional<int64_t> lastContact;
    int64_t contacts = 0;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    std::optional<std::string> userName;   // the creating user; null once that user is gone
};
GYM_RECORD(Lead, id, name, phone, source, interest, status, note, nextFollowUp, lostReason, memberId, lastContact,
           contacts, createdAt, updatedAt, userName)
GYM_RECORD_REQUIRED(Lead, "name", "phone")

inline constexpr std::string_view LEAD_COLUMNS =
    "l.id, l.name, l.phone, l.source, l.interest, l.status, l.note, l.next_follow_up, l.lost_reason, l.member_id, "
    "l.last_contact, l.contacts, l.created_at, l.updated_at, u.full_name";
Lead map_lead(const db::Stmt& s);

std::vector<Lead> get_leads(AppState& st, const std::string& token);
std::string save_lead(AppState& st, const std::string& token, const Lead& lead);
void touch_lead(AppState& st, const std::string& token, const std::string& id,
                const std::optional<std::string>& nextFollowUp);
void delete_lead(AppState& st, const std::string& token, const std::string& id);

// Status "won", the member stored on the lead, updated now, no next follow-up.
// An unknown lead changes nothing and is no error.
void mark_lead_won(db::Conn* c, const std::string& lead_id, const std::string& member_id);

}  // namespace growth
