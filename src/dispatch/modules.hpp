/*
 * Declares one entry point per module namespace, all taking the same command vector by reference,
 * so that a single table can be handed through them in turn. The members namespace splits its rows
 * over two such functions, so its full set needs a call to both.
 */
#pragma once
// Each module appends its rows to the command table in its own commands.cpp.
#include <vector>

#include "dispatch/command.hpp"

namespace auth { void add_commands(std::vector<dispatch::Command>& t); }
namespace sys { void add_commands(std::vector<dispatch::Command>& t); }
namespace members {
void add_commands(std::vector<dispatch::Command>& t);
void add_frontdesk_commands(std::vector<dispatch::Command>& t);
}
namespace finance { void add_commands(std::vector<dispatch::Command>& t); }
namespace store { void add_commands(std::vector<dispatch::Command>& t); }
namespace daypass { void add_commands(std::vector<dispatch::Command>& t); }
namespace features { void add_commands(std::vector<dispatch::Command>& t); }
namespace training { void add_commands(std::vector<dispatch::Command>& t); }
namespace growth { void add_commands(std::vector<dispatch::Command>& t); }
namespace messaging { void add_commands(std::vector<dispatch::Command>& t); }
