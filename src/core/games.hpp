#pragma once
// The four games, and the active one (setting `active_game`).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/json.hpp"

namespace tcg {

struct GameInfo {
  const char* id;
  const char* label;
  const char* short_name;
  const char* cost_label;
  const char* color_label;
  std::vector<const char*> formats;
  bool syncable;
  bool has_curve;
  bool has_power;
};

// The fixed game table, in display order: mtg, lorcana, pokemon, yugioh.
std::span<const GameInfo> game_table();
// The game with this exact id, or nullptr.
const GameInfo* find_game(std::string_view id);
// Writes the nine GameInfo members, in table order, into `obj` (an object).
void write_game_info(Json& obj, const GameInfo& game);

// The stored active game when it is exactly one of the four ids; "mtg" in every other case,
// database errors included.
std::string active_game_id(db::Connection& conn);
// Refuses anything but the four ids with InvalidInput "unknown game '{id}'".
Status store_active_game(db::Connection& conn, std::string_view id);
// Card rows of that game; 0 on any error.
int64_t count_game_cards(db::Connection& conn, std::string_view game);

}  // namespace tcg
