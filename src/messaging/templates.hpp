#pragma once
// Message templates: the built-in ones seeded per marker batch, and the commands that
// list, save and delete them.
#include <cstdint>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace messaging {

struct Template {
    std::string id;
    std::string category;
    std::string title;
    std::string body;
    bool isSystem = false;
    int64_t createdAt = 0;
};
GYM_RECORD(Template, id, category, title, body, isSystem, createdAt)
GYM_RECORD_REQUIRED(Template, "id", "category", "title", "body")

// Built-in message templates, inserted once per marker batch.
void seed_templates(db::Conn* c);
// Rewrites untouched system templates into the target language (true = English).
int switch_template_language(db::Conn* c, bool english);

std::vector<Template> get_templates(AppState& st, const std::string& token);
std::string save_template(AppState& st, const std::string& token, const Template& tmpl);
void delete_template(AppState& st, const std::string& token, const std::string& id);

}  // namespace messaging
