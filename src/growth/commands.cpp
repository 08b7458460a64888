// Command rows of the growth module.
#include "dispatch/modules.hpp"
#include "growth/achievements.hpp"
#include "growth/churn.hpp"
#include "growth/leads.hpp"
#include "growth/referrals.hpp"

// Builds the rows that tie each command name to its handler through cmd, with the argument names
// in the order of the handler's parameters after the state. Rows are appended, so the table may
// already hold others.
void growth::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    t.push_back(cmd<&get_leads>("get_leads", "token").reads());
    t.push_back(cmd<&save_lead>("save_lead", "token", "lead"));
    t.push_back(cmd<&touch_lead>("touch_lead", "token", "id", "nextFollowUp"));
    t.push_back(cmd<&delete_lead>("delete_lead", "token", "id"));
    t.push_back(cmd<&get_referrals>("get_referrals", "token", "memberId").reads());
    t.push_back(cmd<&get_churn_radar>("get_churn_radar", "token", "tzOffset", "limit").reads());
    t.push_back(cmd<&get_member_achievements>("get_member_achievements", "token", "memberId", "tzOffset").short_read());
}
