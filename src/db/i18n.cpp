/*
 * Chooses message texts by one flag that load sets.
 */
#include "db/i18n.hpp"

namespace i18n {

std::atomic<bool> ENGLISH{false};

std::string tr(std::string_view ar, std::string_view en) { return std::string(ENGLISH ? en : ar); }

void load(db::Conn* c) {
    auto v = db::get_setting(c, "language");
    // A missing setting also means English.
    ENGLISH = !(v && *v == "ar");
}

}  // namespace i18n
