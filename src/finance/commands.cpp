// Command rows of the finance module.
#include "dispatch/modules.hpp"

void finance::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
