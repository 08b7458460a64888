// Command rows of the growth module.
#include "dispatch/modules.hpp"

void growth::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
