#pragma once
#include "db/db.hpp"

namespace messaging {

// Built-in message templates, inserted once per marker batch.
void seed_templates(db::Conn* c);
// Rewrites untouched system templates into the target language (true = English).
int switch_template_language(db::Conn* c, bool english);

}  // namespace messaging
