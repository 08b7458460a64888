#pragma once
#include <stdexcept>
#include <string>

// An ordinary command failure: its text goes back to the interface unchanged.
// Anything else that escapes a handler is an abnormal end (see db::Shared).
struct CommandError : std::runtime_error {
    explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};
