// Command rows of the front desk: freezes, check-in, attendance, import, progress.
#include "dispatch/modules.hpp"

void members::add_frontdesk_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
