#pragma once
// Unicode helpers the auth module needs (no ICU: the C library's C.UTF-8 tables).
#include <string>
#include <string_view>

namespace auth::uni {

// Decodes one scalar value at i and advances i (U+FFFD for a broken sequence).
char32_t decode(std::string_view s, size_t& i);
void append(std::string& out, char32_t c);
bool is_alnum(char32_t c);   // letter or digit of any script
bool is_space(char32_t c);
// Full lower-casing (with the dotted capital I and the final sigma).
std::string to_lower(std::string_view s);

}  // namespace auth::uni
