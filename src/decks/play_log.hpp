#pragma once
// The play log: games played with the user's decks, and the statistics derived from them. Games belong
// to decks of any game; nothing here is scoped to the active game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The game to log. Keys are snake_case; unknown keys are ignored.
struct NewGame {
  int64_t deck_id = 0;
  std::string result;
  std::optional<std::string> opponents;
  std::optional<int64_t> pod_size;
  std::optional<std::string> notes;
};
Status read_json(const Json& v, NewGame& out);

struct GameRecord {
  int64_t id = 0;
  int64_t deck_id = 0;
  std::string deck_name;  // "(deleted deck)" when the deck row is gone
  std::string result;
  std::optional<std::string> opponents;
  int64_t pod_size = 0;
  std::optional<std::string> notes;
  std::string played_at;
};
void to_json(Json& j, const GameRecord& g);

struct DeckPlayRecord {
  int64_t deck_id = 0;
  std::string deck_name;
  std::string format;
  int64_t games = 0;
  int64_t wins = 0;
  int64_t losses = 0;
  int64_t draws = 0;
  double win_rate = 0;
};
void to_json(Json& j, const DeckPlayRecord& r);

struct PlayStats {
  int64_t total_games = 0;
  int64_t total_wins = 0;
  int64_t total_losses = 0;
  int64_t total_draws = 0;
  double overall_win_rate = 0;
  std::vector<DeckPlayRecord> records;  // decks with at least one game, most played first
  std::vector<GameRecord> recent;       // the 15 most recent games
};
void to_json(Json& j, const PlayStats& s);

// "w"/"win" -> "win"; "d"/"draw"/"tie" -> "draw"; anything else -> "loss" (after trimming, any case).
std::string normalize_game_result(std::string_view result);
// Win percentage with one decimal, halves away from zero; 0 without games.
double win_percentage(int64_t wins, int64_t games);

// Stores the game stamped with the current time; the new game's id. An unknown deck fails with
// Database through the table's foreign key, storing nothing.
Result<int64_t> insert_game(db::Connection& conn, const NewGame& game, const std::string& now);
// Removes one game; an unknown id changes nothing.
Status remove_game(db::Connection& conn, int64_t id);
// Games newest first, of one deck or all. The limit is raised to 1 and lowered to 2000; 200 without one.
Result<std::vector<GameRecord>> query_games(db::Connection& conn, std::optional<int64_t> deck_id,
                                            std::optional<int64_t> limit);
Result<PlayStats> read_play_stats(db::Connection& conn);

}  // namespace tcg
