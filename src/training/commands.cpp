// Command rows of the training module.
#include "dispatch/modules.hpp"

void training::add_commands(std::vector<dispatch::Command>& t) {
    (void)t;
}
