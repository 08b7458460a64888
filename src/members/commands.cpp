// Command rows of the members module: registry, subscriptions and balances, codes,
// packages and offers.
#include "dispatch/modules.hpp"
#include "members/members.hpp"

// Appends one row per handler to the end of t and leaves rows already in it alone, so several
// modules can fill the same table in turn. The handler is a template argument, so a handler that
// is renamed or removed stops the build here. The strings have no such tie: C++ does not compare
// them with parameter names, so a change to a handler's arguments must be carried into its row by
// hand.
void members::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Member registry.
    t.push_back(cmd<&add_member>("add_member", "token", "member", "paymentMethod", "referredBy", "leadId", "giftCode"));
    t.push_back(cmd<&update_member>("update_member", "token", "member", "paymentMethod"));
    t.push_back(cmd<&delete_member>("delete_member", "token", "id"));
    t.push_back(cmd<&get_members>("get_members", "token").reads());
    t.push_back(cmd<&get_member_by_qr>("get_member_by_qr", "token", "code").short_read());
    t.push_back(cmd<&set_member_block>("set_member_block", "token", "memberId", "blocked", "reason"));
    t.push_back(cmd<&adjust_sessions>("adjust_sessions", "token", "memberId", "delta"));
    // Subscriptions and balances.
    t.push_back(cmd<&renew_member>("renew_member", "token", "req"));
    t.push_back(cmd<&collect_member_payment>("collect_member_payment", "token", "memberId", "amount", "method", "note"));
    // Keyed by one member and marked short_read, like get_member_by_qr; the rows marked reads are
    // the lists and the stock check.
    t.push_back(cmd<&get_member_timeline>("get_member_timeline", "token", "memberId").short_read());
    // Member codes.
    t.push_back(cmd<&generate_qr_codes>("generate_qr_codes", "token", "count", "batchId", "format"));
    t.push_back(cmd<&get_qr_batches>("get_qr_batches", "token").reads());
    t.push_back(cmd<&get_qr_codes_by_batch>("get_qr_codes_by_batch", "token", "batchId").reads());
    t.push_back(cmd<&delete_qr_batch>("delete_qr_batch", "token", "batchId"));
    t.push_back(cmd<&check_qr_stock>("check_qr_stock", "token").reads());
    // Carries no read mark, unlike the member-keyed timeline row.
    t.push_back(cmd<&generate_unique_qr_for_member>("generate_unique_qr_for_member", "token", "memberId"));
    // Packages and offers.
    t.push_back(cmd<&get_packages>("get_packages", "token").reads());
    t.push_back(cmd<&add_package>("add_package", "token", "package"));
    t.push_back(cmd<&update_package>("update_package", "token", "package"));
    t.push_back(cmd<&delete_package>("delete_package", "token", "id"));
    t.push_back(cmd<&get_offers>("get_offers", "token").reads());
    t.push_back(cmd<&add_offer>("add_offer", "token", "offer"));
    t.push_back(cmd<&update_offer>("update_offer", "token", "offer"));
    t.push_back(cmd<&delete_offer>("delete_offer", "token", "id"));
}
