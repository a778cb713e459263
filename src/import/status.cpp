#include "import/status.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <vector>

#include "base/fs.hpp"
#include "base/text_table.hpp"
#include "core/games.hpp"
#include "core/paths.hpp"
#include "core/settings.hpp"

namespace tcg {

std::string last_import_setting(std::string_view game) {
  return game == "mtg" ? std::string("last_sync_at") : "last_sync_at_" + std::string(game);
}

void to_json(Json& j, const DbStatus& s) {
  write_record(j, "card_count", s.card_count, "price_points", s.price_points, "last_sync_at",
               s.last_sync_at ? Json(*s.last_sync_at) : Json(nullptr), "needs_setup", s.needs_setup, "game", s.game,
               "game_label", s.game_label, "staging", s.staging, "data_dir", s.data_dir);
}

void to_json(Json& j, const UnpricedSet& s) {
  write_record(j, "set_code", s.set_code, "set_name", s.set_name, "unpriced", s.unpriced);
}

void to_json(Json& j, const PriceCoverage& c) {
  write_record(j, "game", c.game, "printings", c.printings, "priced", c.priced, "recoverable_by_fallback",
               c.recoverable_by_fallback, "captured_at", c.captured_at, "worst_sets", c.worst_sets);
}

Result<DbStatus> read_db_status(db::Connection& conn, const std::filesystem::path& data_dir) {
  DbStatus status;
  status.data_dir = display_path(data_dir);
  status.game = active_game_id(conn);
  const GameInfo* info = find_game(status.game);
  status.game_label = info ? info->label : status.game;
  status.card_count = count_game_cards(conn, status.game);
  TCG_ASSIGN(status.price_points, db::query_int(conn, "SELECT row_count FROM row_counts WHERE name = 'price_history'"));
  status.last_sync_at = read_setting(conn, last_import_setting(status.game));
  status.staging = staging_data_dir().has_value();
  status.needs_setup = status.card_count == 0;
  return status;
}

bool catalog_import_due_at(db::Connection& conn, TimePoint now) {
  auto enabled = read_setting(conn, "auto_sync");
  if (!enabled || *enabled != "true") return false;
  const std::string game = active_game_id(conn);
  if (count_game_cards(conn, game) <= 0) return false;
  auto last = read_setting(conn, last_import_setting(game));
  if (!last) return true;
  auto when = parse_rfc3339(*last);
  if (!when) return true;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *when).count();
  return elapsed / 1000000000 >= 86400;  // whole seconds, truncated toward zero
}

Result<std::vector<PriceCoverage>> read_price_coverage(db::Connection& conn) {
  // One pass over every printing beside its prices row, counted here: the questions asked one by one
  // (priced, recoverable, latest capture, worst sets, each per game) passed over a collector's
  // catalogue eight times, the recoverable ones probing every printing's card again. A printing has
  // its own price when its prices row has usd or eur; it is recoverable when unpriced and a printing
  // of its card (in any game) has its own price; the capture time is the latest of the game's prices
  // rows.
  struct Set {
    std::string name;  // of the set's last printing counted, as a grouping's plain column gives it
    int64_t unpriced = 0;
  };
  struct Game {
    PriceCoverage coverage;
    std::map<std::optional<std::string>, Set> sets;  // a printing without a set code is a set of its own
  };
  std::vector<Game> games;
  TCG_ASSIGN(const int64_t card_count, db::query_int(conn, "SELECT count(*) FROM cards"));
  TextTable<uint32_t> cards(static_cast<size_t>(card_count));  // oracle id -> its place in card_priced
  std::vector<char> card_priced;
  std::vector<std::pair<uint32_t, size_t>> unpriced;  // card, game: one per unpriced printing
  std::string last_oracle;                            // a card's printings often come one after another
  uint32_t card = 0;
  TCG_ASSIGN(
      auto rows,
      conn.prepare("SELECT cp.game, cp.oracle_id, cp.set_code, cp.set_name, pr.usd IS NOT NULL OR pr.eur IS NOT NULL, "
                   "pr.captured_at FROM card_printings cp LEFT JOIN prices pr ON pr.scryfall_id = cp.scryfall_id"));
  size_t at = 0;
  TCG_TRY(db::each_row(rows, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string game, row.read_text(0));
    if (at >= games.size() || games[at].coverage.game != game) {
      at = std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.coverage.game == game; }) -
           games.begin();
      if (at == games.size()) {
        games.emplace_back();
        games.back().coverage.game = std::move(game);
      }
    }
    PriceCoverage& c = games[at].coverage;
    ++c.printings;
    if (row.column_type(1) != db::ValueType::Text) return row.read_text(1).error();
    const std::string_view oracle = row.get_text_view(1);
    if (card_priced.empty() || oracle != last_oracle) {
      card = cards.insert(oracle, static_cast<uint32_t>(card_priced.size()));
      if (card == card_priced.size()) card_priced.push_back(0);
      last_oracle.assign(oracle);
    }
    if (row.get_int(4) != 0) {
      ++c.priced;
      card_priced[card] = 1;
    } else {
      unpriced.emplace_back(card, at);
      Set& set = games[at].sets[row.get_opt_text(2)];
      set.name.assign(row.get_text_view(3));
      ++set.unpriced;
    }
    if (!row.is_null(5)) {
      std::string_view captured = row.get_text_view(5);
      if (!c.captured_at || captured > *c.captured_at) c.captured_at = std::string(captured);
    }
    return ok();
  }));
  for (const auto& [card, game] : unpriced)
    if (card_priced[card]) ++games[game].coverage.recoverable_by_fallback;
  // The games with the most printings first (ties by id); each game's five sets with the most
  // unpriced printings, ties by set code from the last (no code last), in the order the listing has
  // always had.
  std::sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
    if (a.coverage.printings != b.coverage.printings) return a.coverage.printings > b.coverage.printings;
    return a.coverage.game < b.coverage.game;
  });
  std::vector<PriceCoverage> out;
  for (Game& g : games) {
    std::vector<std::pair<const std::optional<std::string>*, const Set*>> sets;
    for (const auto& [code, set] : g.sets) sets.emplace_back(&code, &set);
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) {
      if (a.second->unpriced != b.second->unpriced) return a.second->unpriced > b.second->unpriced;
      return *a.first > *b.first;
    });
    if (sets.size() > 5) sets.resize(5);
    for (const auto& [code, set] : sets)
      g.coverage.worst_sets.push_back({code->value_or(""), set->name, set->unpriced});
    out.push_back(std::move(g.coverage));
  }
  return out;
}

}  // namespace tcg
