/*
 * Reads and switches the active game and lists the known games, each command working under the
 * shared database lock. The listing joins the static game table with a card count per game.
 */
#include "app/commands/games.hpp"

namespace tcg {

void to_json(Json& j, const SupportedGame& g) {
  j = Json::object();
  write_game_info(j, *g.info);
  write_members(j, "card_count", g.card_count, "active", g.active);
}

Result<std::string> get_active_game(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return active_game_id(*db);
}

Status set_active_game(AppState& state, std::string game) {
  TCG_ASSIGN(auto db, state.db.lock());
  return store_active_game(*db, game);
}

Result<std::vector<SupportedGame>> list_supported_games(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  const std::string active = active_game_id(*db);
  std::vector<SupportedGame> out;
  // Stores the address of the table's own entry, not a copy; to_json dereferences it later, so the
  // table must outlive the list.
  for (const GameInfo& g : game_table()) out.push_back({&g, count_game_cards(*db, g.id), active == g.id});
  return out;
}

void register_games_commands(CommandTable& t) {
  t.sync("get_active_game", &get_active_game).stores_nothing();
  t.sync("set_active_game", &set_active_game, arg<std::string>("game"));
  t.sync("list_supported_games", &list_supported_games).stores_nothing();
}

}  // namespace tcg
