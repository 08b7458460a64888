// Command rows of the messaging module.
#include "dispatch/modules.hpp"
#include "messaging/log.hpp"
#include "messaging/templates.hpp"

// Adds the messaging handlers to the caller's table, binding each to its command name and argument
// names in the order of the handler's parameters after the state; the three listing commands are
// also marked reads().
void messaging::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    t.push_back(cmd<&get_templates>("get_templates", "token").reads());
    t.push_back(cmd<&save_template>("save_template", "token", "template"));
    t.push_back(cmd<&delete_template>("delete_template", "token", "id"));
    t.push_back(cmd<&log_messages>("log_messages", "token", "entries"));
    t.push_back(cmd<&get_message_logs>("get_message_logs", "token", "limit").reads());
    t.push_back(cmd<&get_messaged_today>("get_messaged_today", "token", "tzOffset").reads());
}
