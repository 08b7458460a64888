// Command rows of the system module.
#include "dispatch/modules.hpp"
#include "system/system.hpp"

// Appends the system module's rows to the caller's table, each tying a handler fixed at compile
// time to its command name and argument names. The argument names follow the handler's parameters
// after AppState, in the same order, so a changed signature needs its row changed too.
void sys::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    t.push_back(cmd<&sys::get_settings>("get_settings", "token").short_read());
    t.push_back(cmd<&sys::save_settings>("save_settings", "token", "values"));
    t.push_back(cmd<&sys::get_qr_card_fee>("get_qr_card_fee", "token").short_read());
    t.push_back(cmd<&sys::set_qr_card_fee>("set_qr_card_fee", "token", "fee"));
    t.push_back(cmd<&sys::get_branding>("get_branding").short_read());
    t.push_back(cmd<&sys::save_branding>("save_branding", "token", "values"));
    t.push_back(cmd<&sys::get_language>("get_language").short_read());
    t.push_back(cmd<&sys::set_language>("set_language", "lang"));
    t.push_back(cmd<&sys::language_chosen>("language_chosen").short_read());
    // Not a short read: it copies the whole database, then takes the writer for an audit row.
    t.push_back(cmd<&sys::backup_now>("backup_now", "token"));
    t.push_back(cmd<&sys::get_wa_config>("get_wa_config", "token").short_read());
    t.push_back(cmd<&sys::save_wa_config>("save_wa_config", "token", "config"));
    t.push_back(cmd<&sys::open_external>("open_external", "token", "url"));
    t.push_back(cmd<&sys::get_system_info>("get_system_info", "token").short_read());
}
