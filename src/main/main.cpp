// Program entry: start-up, then the hosts (added with the interface).
#include <cstdio>
#include <exception>

#include "main/app_state.hpp"

int main() {
    try {
        auto state = app::setup_app();
        (void)state;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
        return 1;
    }
    return 0;
}
