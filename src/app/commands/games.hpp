#pragma once
// The active game: read it, switch it, and list the four games with their catalogue sizes.
#include <string>
#include <vector>

#include "dispatch/command_table.hpp"
#include "core/games.hpp"

namespace tcg {

struct SupportedGame {
  const GameInfo* info;
  int64_t card_count;
  bool active;
};
void to_json(Json& j, const SupportedGame& g);

Result<std::string> get_active_game(AppState& state);
Status set_active_game(AppState& state, std::string game);
Result<std::vector<SupportedGame>> list_supported_games(AppState& state);

void register_games_commands(CommandTable& table);

}  // namespace tcg
