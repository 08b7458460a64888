#pragma once
#include <optional>
#include <string_view>

#include "dispatch/json.hpp"

namespace jrec {

// Strict RFC 8259 parser for command bodies: a few times faster than the general one,
// since a command's whole budget is a few microseconds. Numbers follow the same
// rules (no fraction or exponent → integer, unsigned when it only fits as such).
// Gives nothing for invalid JSON or invalid UTF-8.
std::optional<Json> parse_body(std::string_view text);

}  // namespace jrec
