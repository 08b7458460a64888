// Command rows of the members module.
#include "dispatch/modules.hpp"

void members::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
