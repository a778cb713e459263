#include "netplay/commands/netplay.hpp"

#include "core/config.hpp"

namespace tcg {

Result<std::string> netplay_default_relay() { return std::string(config::kDefaultRelay); }

void register_netplay_commands(CommandTable& t) { t.sync("netplay_default_relay", &netplay_default_relay); }

}  // namespace tcg
