#pragma once
// The remote-play commands.
#include <string>

#include "dispatch/command_table.hpp"

namespace tcg {

// The built-in relay address, a build setting. Reads no setting (not even `relay_url`) and cannot fail.
Result<std::string> netplay_default_relay();

void register_netplay_commands(CommandTable& table);

}  // namespace tcg
