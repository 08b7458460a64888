#pragma once
// The command table written as TypeScript for the interface (tools/contract_gen).
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.hpp"

namespace dispatch {

struct Contract {
    std::vector<CommandDesc> commands;  // in table order
    std::vector<RecordDesc> records;    // each C++ record type once
};

// A table the interface cannot be typed from: two records under one name, a required
// key that names no field, a row without a description, a name used twice.
struct ContractError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Contract describe_table(const std::vector<Command>& table);
// The generated module: a header comment naming `generator`, the record interfaces
// (`X` as replied, `XInput` as accepted), the `Commands` map and the list of names.
std::string typescript(const Contract& c, std::string_view generator);

}  // namespace dispatch
