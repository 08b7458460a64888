#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.hpp"

namespace dispatch {

// One reply: on success the JSON text of the value, on failure the error text itself.
// `hold` is a long read's place: a host keeps it until the reply has been sent (dropping
// the text with it), so that no more than a few large replies are in memory at a time.
struct Reply {
    bool ok;
    std::string text;
    std::shared_ptr<void> hold = nullptr;
};

// The command handler the hosts call. Gives nothing for a name outside the table
// (the host then answers not_found_text(name)). A body that is not valid JSON is the
// raw-bytes case.
std::optional<Reply> dispatch_command(AppState& st, std::string_view name, std::string_view body);
// Same with an already parsed body; nullptr means raw bytes.
std::optional<Reply> dispatch_value(AppState& st, std::string_view name, const Json* body);
// Against a given table (tests).
std::optional<Reply> dispatch_in(const std::vector<Command>& table, AppState& st,
                                 std::string_view name, const Json* body);

std::string not_found_text(std::string_view name);

// The product's table, built once from every module's rows.
const std::vector<Command>& table();

}  // namespace dispatch
