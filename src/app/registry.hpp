#pragma once
// The program's command table, with every room's commands registered once.
#include "dispatch/command_table.hpp"

namespace tcg {

const CommandTable& command_table();

}  // namespace tcg
