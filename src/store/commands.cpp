// Command rows of the store module.
#include "dispatch/modules.hpp"

void store::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
