#pragma once
// The message-log select and its reader, shared by the log list and the member timeline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace messaging {

// One sent message to log; a missing optional key stores NULL.
struct LogEntry {
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> phone;
    std::optional<std::string> templateTitle;
    std::string body;
};
GYM_RECORD(LogEntry, memberId, memberName, phone, templateTitle, body)

struct MessageLog {
    int64_t id = 0;
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> phone;
    std::optional<std::string> templateTitle;
    std::string body;
    std::optional<std::string> userName;   // the sender; null when the user is gone
    int64_t createdAt = 0;
};
GYM_RECORD(MessageLog, id, memberId, memberName, phone, templateTitle, body, userName, createdAt)

// Callers append their own condition, order and limit.
inline constexpr std::string_view LOG_SELECT =
    "SELECT l.id, l.member_id, l.member_name, l.phone, l.template_title, l.body, u.full_name, l.created_at\n"
    "     FROM message_logs l LEFT JOIN users u ON u.id = l.user_id";

MessageLog map_log(const db::Stmt& st);

// One insert per entry and no transaction: entries are independent, and undoing the
// earlier ones would unlog messages that were already sent.
void log_messages(AppState& st, const std::string& token, const std::vector<LogEntry>& entries);
// Newest first; 300 rows unless asked otherwise (the value goes to LIMIT unchanged).
std::vector<MessageLog> get_message_logs(AppState& st, const std::string& token, const std::optional<int64_t>& limit);
// Members messaged since local midnight at tzOffset minutes east of UTC.
std::vector<std::string> get_messaged_today(AppState& st, const std::string& token, int64_t tzOffset);

}  // namespace messaging
