// Command rows of the daypass module.
#include "dispatch/modules.hpp"

void daypass::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
