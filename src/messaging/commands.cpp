// Command rows of the messaging module.
#include "dispatch/modules.hpp"

void messaging::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
