#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "db/db.hpp"

namespace i18n {

// Process-wide message language: true = English. Commands on several threads read it
// while a language command may set it.
extern std::atomic<bool> ENGLISH;

// Arabic first, English second.
std::string tr(std::string_view ar, std::string_view en);
// English unless the "language" setting is exactly "ar".
void load(db::Conn* c);

}  // namespace i18n
