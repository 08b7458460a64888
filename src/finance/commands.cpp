// Command rows of the finance module: the cash ledger, shifts and expenses, the
// dashboard and the reports.
#include "dispatch/modules.hpp"
#include "finance/finance.hpp"

// Appends one row per finance command to the caller's table, tying a command name to its handler
// and to the names of the handler's arguments. Rows for queries carry a reads() or short_read()
// mark; those that add, delete or close something carry none.
void finance::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Cash ledger, shifts and expenses.
    t.push_back(cmd<&add_income>("add_income", "token", "kind", "amount", "method", "note", "customerName"));
    t.push_back(cmd<&add_expense>("add_expense", "token", "category", "amount", "method", "note"));
    t.push_back(cmd<&get_expenses>("get_expenses", "token", "from", "to").reads());
    t.push_back(cmd<&delete_expense>("delete_expense", "token", "id"));
    t.push_back(cmd<&delete_payment>("delete_payment", "token", "id"));
    // Argument names follow the handler's parameters after AppState, in order. C++ can't check
    // them against the declaration: from, to and tzOffset are all int64_t, so swapped names would
    // still compile.
    t.push_back(cmd<&get_cash_report>("get_cash_report", "token", "from", "to", "tzOffset", "userId").reads());
    t.push_back(cmd<&get_open_shift_start>("get_open_shift_start", "token", "tzOffset").short_read());
    t.push_back(cmd<&close_shift>("close_shift", "token", "from", "to", "tzOffset", "countedCash", "note"));
    t.push_back(cmd<&get_shift_closings>("get_shift_closings", "token", "limit").reads());
    // Dashboard and reports.
    t.push_back(cmd<&get_dashboard>("get_dashboard", "token", "tzOffset").reads());
    t.push_back(cmd<&get_attendance_analytics>("get_attendance_analytics", "token", "from", "to", "tzOffset").reads());
    t.push_back(cmd<&get_subscriptions_report>("get_subscriptions_report", "token", "from", "to", "tzOffset").reads());
}
