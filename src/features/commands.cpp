// Command rows of the features module.
#include "dispatch/modules.hpp"

void features::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
