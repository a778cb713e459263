/*
 * Keeps the fixed table of supported games and the setting that says which of them is active. Ids
 * are checked against the table both when the setting is stored and when it is read, so the active
 * id handed to queries is one the table knows.
 */
#include "core/games.hpp"

#include <optional>

#include "core/settings.hpp"

namespace tcg {

namespace {
// Built on the first call and unchanged afterwards, so the span from game_table and the pointers
// from find_game stay valid while the program runs.
const std::vector<GameInfo>& games() {
  static const std::vector<GameInfo> table = {
      {"mtg",
       "Magic: The Gathering",
       "Magic",
       "Mana value",
       "Colors",
       {"commander", "standard", "pioneer", "modern", "legacy", "vintage", "pauper", "brawl", "casual"},
       true,
       true,
       true},
      {"lorcana", "Disney Lorcana", "Lorcana", "Ink cost", "Ink", {"core", "infinity", "casual"}, true, true, true},
      {"pokemon",
       "Pokémon TCG",
       "Pokémon",
       "HP",
       "Type",
       {"standard", "expanded", "unlimited", "casual"},
       true,
       false,
       false},
      {"yugioh",
       "Yu-Gi-Oh!",
       "Yu-Gi-Oh!",
       "Level",
       "Attribute",
       {"advanced", "traditional", "casual"},
       true,
       true,
       true},
  };
  return table;
}

constexpr std::string_view kActiveGameSetting = "active_game";

Result<int64_t> count_cards_of(db::Connection& conn, std::string_view game) {
  TCG_ASSIGN(auto st, conn.cached("SELECT COUNT(*) FROM cards WHERE game = ?1"));
  st->bind(1, game);
  auto row = st->step();
  // The count is read before the reset, which discards the row. The reset comes before the error
  // check so that the cached statement is ready for reuse after a failure too.
  const int64_t n = row.ok() && *row ? st->get_int(0) : 0;
  st->reset();
  if (!row.ok()) return std::move(row).error();
  return n;
}
}  // namespace

std::span<const GameInfo> game_table() { return games(); }

// Matches the exact id, so "MTG" is not found; an unknown id gives nullptr.
const GameInfo* find_game(std::string_view id) {
  for (const auto& g : games())
    if (id == g.id) return &g;
  return nullptr;
}

void write_game_info(Json& obj, const GameInfo& g) {
  Json formats = Json::array();
  for (const char* f : g.formats) formats.push_back(f);
  write_members(obj, "id", g.id, "label", g.label, "short", g.short_name, "cost_label", g.cost_label, "color_label",
                g.color_label, "formats", formats, "syncable", g.syncable, "has_curve", g.has_curve, "has_power",
                g.has_power);
}

std::string active_game_id(db::Connection& conn) {
  std::optional<std::string> stored = read_setting(conn, kActiveGameSetting);
  // A missing or unknown stored id reads as "mtg"; the setting itself is not rewritten.
  return stored && find_game(*stored) ? *stored : "mtg";
}

Status store_active_game(db::Connection& conn, std::string_view id) {
  // Checked before the write, so a refused id leaves the previous choice in place.
  if (!find_game(id)) return AppError::invalid_input("unknown game '" + std::string(id) + "'");
  return upsert_setting(conn, kActiveGameSetting, id);
}

int64_t count_game_cards(db::Connection& conn, std::string_view game) {
  return value_or_default(count_cards_of(conn, game), 0, "a catalogue that cannot be counted counts as empty");
}

}  // namespace tcg
