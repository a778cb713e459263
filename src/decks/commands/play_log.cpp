/*
 * Binds the play log's commands to the functions that store, remove and read games, each run under
 * the lock of the shared connection.
 */
#include "decks/commands/play_log.hpp"

#include "decks/play_log.hpp"

namespace tcg {
namespace {

Result<int64_t> log_game(AppState& state, NewGame game) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The time passed along comes from the application's clock, apart from whatever the game itself
  // carries.
  return insert_game(*db, game, rfc3339_utc(state.clock()));
}

Status delete_game(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_game(*db, id);
}

Result<std::vector<GameRecord>> list_games(AppState& state, std::optional<int64_t> deck_id,
                                           std::optional<int64_t> limit) {
  TCG_ASSIGN(auto db, state.db.lock());
  // Both filters go on as optionals; no default is filled in here, so query_games decides what an
  // absent deck or limit means.
  return query_games(*db, deck_id, limit);
}

Result<PlayStats> play_stats(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_play_stats(*db);
}

}  // namespace

void register_play_log_commands(CommandTable& t) {
  t.sync("log_game", &log_game, arg<NewGame>("game"));
  t.sync("delete_game", &delete_game, arg<int64_t>("id"));
  t.sync("list_games", &list_games, arg<std::optional<int64_t>>("deckId"), arg<std::optional<int64_t>>("limit"));
  t.sync("play_stats", &play_stats).stores_nothing();
}

}  // namespace tcg
