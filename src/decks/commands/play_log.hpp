#pragma once
// Commands of the play log: log_game, delete_game, list_games, play_stats.
#include "dispatch/command_table.hpp"

namespace tcg {

void register_play_log_commands(CommandTable& table);

}  // namespace tcg
