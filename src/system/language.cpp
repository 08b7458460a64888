// The installation's one language choice: core messages, templates and defaults.
#include "auth/catalogue.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "db/schema.hpp"
#include "messaging/templates.hpp"
#include "state/app_state.hpp"
#include "system/system.hpp"

namespace sys {

namespace {

// These commands run before sign-in and take their connection themselves (the writer,
// or a reader for the two that only read); a broken lock answers the code the language
// picker knows.
db::Lent lend_or_code(AppState& st) {
    try {
        return st.db.lend();
    } catch (const CommandError&) {
        throw CommandError("DB_LOCK");
    }
}

}  // namespace

std::string get_language(AppState& st) {
    auto lock = lend_or_code(st);
    auto v = db::get_setting(lock.conn(), "language");
    // The answer of this read's snapshot, which may predate a switch committed meanwhile:
    // the process-wide flag follows only what the writer commits (start-up, set_language).
    return v && *v == "ar" ? "ar" : "en";
}

void set_language(AppState& st, const std::string& lang) {
    std::string value(db::trim(lang));
    if (value != "ar" && value != "en") throw CommandError("INVALID_LANGUAGE");
    auto lock = lend_or_code(st);
    const bool english = value == "en";
    // One transaction: a read beside it sees every text in the old language or every
    // text in the new one, never a mix; a failure changes nothing.
    db::Tx tx(lock.conn());
    db::set_setting(lock.conn(), "language", value);
    messaging::switch_template_language(lock.conn(), english);
    db::switch_default_language(lock.conn(), english);
    auth::switch_builtin_role_language(lock.conn(), english);
    tx.commit();
    // Set from the committed value while the writer is still held, so that switches
    // leave the flag in the order they committed.
    i18n::ENGLISH = english;
}

bool language_chosen(AppState& st) {
    auto lock = lend_or_code(st);
    return db::get_setting(lock.conn(), "language").has_value();
}

}  // namespace sys
