// Command rows of the system module.
#include "dispatch/modules.hpp"

void sys::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
