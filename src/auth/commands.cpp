// Command rows of the auth module.
#include "dispatch/modules.hpp"

void auth::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
