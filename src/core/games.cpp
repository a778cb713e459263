#include "core/games.hpp"

namespace tcg {

namespace {
const std::vector<GameInfo>& games() {
  static const std::vector<GameInfo> table = {
      {"mtg", "Magic: The Gathering", "Magic", "Mana value", "Colors",
       {"commander", "standard", "pioneer", "modern", "legacy", "vintage", "pauper", "brawl", "casual"}, true, true,
       true},
      {"lorcana", "Disney Lorcana", "Lorcana", "Ink cost", "Ink", {"core", "infinity", "casual"}, true, true, true},
      {"pokemon", "Pokémon TCG", "Pokémon", "HP", "Type", {"standard", "expanded", "unlimited", "casual"}, true, false,
       false},
      {"yugioh", "Yu-Gi-Oh!", "Yu-Gi-Oh!", "Level", "Attribute", {"advanced", "traditional", "casual"}, true, true,
       true},
  };
  return table;
}
}  // namespace

std::span<const GameInfo> game_table() { return games(); }

const GameInfo* find_game(std::string_view id) {
  for (const auto& g : games())
    if (id == g.id) return &g;
  return nullptr;
}

void write_game_info(Json& obj, const GameInfo& g) {
  obj["id"] = g.id;
  obj["label"] = g.label;
  obj["short"] = g.short_name;
  obj["cost_label"] = g.cost_label;
  obj["color_label"] = g.color_label;
  Json formats = Json::array();
  for (const char* f : g.formats) formats.push_back(f);
  obj["formats"] = std::move(formats);
  obj["syncable"] = g.syncable;
  obj["has_curve"] = g.has_curve;
  obj["has_power"] = g.has_power;
}

std::string active_game_id(db::Connection& conn) {
  auto st = conn.cached("SELECT value FROM app_settings WHERE key = 'active_game'");
  if (!st.ok()) return "mtg";
  auto row = (*st)->step();
  if (!row.ok() || !*row || (*st)->column_type(0) != db::ValueType::Text) return "mtg";
  std::string v = (*st)->get_text(0);
  (*st)->reset();
  return find_game(v) ? v : "mtg";
}

std::string active_game_sql(db::Connection& conn) {
  std::string id = active_game_id(conn);
  std::string out = "'";
  for (char c : id)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') out += c;
  return out + "'";
}

Status store_active_game(db::Connection& conn, std::string_view id) {
  if (!find_game(id)) return AppError::invalid_input("unknown game '" + std::string(id) + "'");
  TCG_ASSIGN(auto st, conn.cached("INSERT INTO app_settings (key, value) VALUES ('active_game', ?1) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  st->bind(1, id);
  return st->run();
}

int64_t count_game_cards(db::Connection& conn, std::string_view game) {
  auto st = conn.cached("SELECT COUNT(*) FROM cards WHERE game = ?1");
  if (!st.ok()) return 0;
  (*st)->bind(1, game);
  auto row = (*st)->step();
  if (!row.ok() || !*row) return 0;
  int64_t n = (*st)->get_int(0);
  (*st)->reset();
  return n;
}

}  // namespace tcg
