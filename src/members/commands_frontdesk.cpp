// Command rows of the front desk: freezes, check-in, attendance, import, progress.
#include "dispatch/modules.hpp"
#include "members/frontdesk.hpp"

// Adds the front desk's rows to the shared table. In each row the first string is the command
// name, and the rest name the handler's parameters in their declared order, leaving out the
// leading AppState; when a signature in frontdesk.hpp changes, its row here has to change with it.
void members::add_frontdesk_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    t.push_back(cmd<&members::freeze_member>("freeze_member", "token", "memberId", "startDate", "days", "reason"));
    t.push_back(cmd<&members::unfreeze_member>("unfreeze_member", "token", "freezeId"));
    t.push_back(cmd<&members::get_active_freezes>("get_active_freezes", "token").reads());
    // One member's quota and history, hence short_read; get_active_freezes spans all members and
    // is marked reads.
    t.push_back(cmd<&members::get_member_freezes>("get_member_freezes", "token", "memberId").short_read());
    t.push_back(cmd<&members::log_checkin>("log_checkin", "token", "memberId", "method"));
    t.push_back(cmd<&members::get_daily_attendance>("get_daily_attendance", "token", "startTimestamp",
                                                    "endTimestamp").reads());
    t.push_back(cmd<&members::get_attendance_logs>("get_attendance_logs", "token", "memberId").reads());
    t.push_back(cmd<&members::delete_attendance>("delete_attendance", "token", "id"));
    t.push_back(cmd<&members::get_leaderboard>("get_leaderboard", "token", "from", "to", "tzOffset", "limit").reads());
    // "rows" carries the whole spreadsheet in one call, which lets the handler import it in one
    // transaction.
    t.push_back(cmd<&members::import_members>("import_members", "token", "rows", "recordPayments"));
    t.push_back(cmd<&members::add_progress>("add_progress", "token", "entry"));
    t.push_back(cmd<&members::get_progress>("get_progress", "token", "memberId").short_read());
    t.push_back(cmd<&members::delete_progress>("delete_progress", "token", "id"));
}
