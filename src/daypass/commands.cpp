// Command rows of the daypass module.
#include "daypass/daypass.hpp"
#include "dispatch/modules.hpp"

void daypass::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // The strings after the command name follow the function's parameters after AppState, in the
    // same order; change both sides together.
    t.push_back(cmd<&add_day_pass>("add_day_pass", "token", "pass"));
    t.push_back(cmd<&repeat_day_pass>("repeat_day_pass", "token", "id", "visitDate", "price", "method"));
    t.push_back(cmd<&delete_day_pass>("delete_day_pass", "token", "id"));
    t.push_back(cmd<&mark_day_pass_converted>("mark_day_pass_converted", "token", "id", "memberId"));
    // Only the two commands that just select carry reads(); one that writes must not.
    t.push_back(cmd<&get_day_passes>("get_day_passes", "token", "from", "to", "q").reads());
    t.push_back(cmd<&get_day_pass_report>("get_day_pass_report", "token", "from", "to").reads());
}
