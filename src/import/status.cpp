#include "import/status.hpp"

#include <chrono>

#include "base/fs.hpp"
#include "core/games.hpp"
#include "core/paths.hpp"
#include "core/settings.hpp"

namespace tcg {

namespace {

// The latest capture time of the prices of a game's printings.
Result<std::optional<std::string>> latest_capture(db::Connection& conn, const std::string& game) {
  TCG_ASSIGN(auto q, conn.prepare(R"(
SELECT MAX(pr.captured_at) FROM card_printings cp JOIN prices pr ON pr.scryfall_id = cp.scryfall_id
 WHERE cp.game = ?1)"));
  q.bind(1, game);
  TCG_ASSIGN(bool row, q.step());
  return row ? q.get_opt_text(0) : std::nullopt;
}

}  // namespace

std::string last_import_setting(std::string_view game) {
  return game == "mtg" ? std::string("last_sync_at") : "last_sync_at_" + std::string(game);
}

void to_json(Json& j, const DbStatus& s) {
  write_record(j, "card_count", s.card_count, "price_points", s.price_points,
               "last_sync_at", s.last_sync_at ? Json(*s.last_sync_at) : Json(nullptr), "needs_setup", s.needs_setup,
               "game", s.game, "game_label", s.game_label, "staging", s.staging, "data_dir", s.data_dir);
}

void to_json(Json& j, const UnpricedSet& s) {
  write_record(j, "set_code", s.set_code, "set_name", s.set_name, "unpriced", s.unpriced);
}

void to_json(Json& j, const PriceCoverage& c) {
  write_record(j, "game", c.game, "printings", c.printings, "priced", c.priced,
               "recoverable_by_fallback", c.recoverable_by_fallback, "captured_at", c.captured_at,
               "worst_sets", c.worst_sets);
}

Result<DbStatus> read_db_status(db::Connection& conn, const std::filesystem::path& data_dir) {
  DbStatus status;
  status.data_dir = display_path(data_dir);
  status.game = active_game_id(conn);
  const GameInfo* info = find_game(status.game);
  status.game_label = info ? info->label : status.game;
  status.card_count = count_game_cards(conn, status.game);
  TCG_ASSIGN(status.price_points,
             db::query_int(conn, "SELECT row_count FROM row_counts WHERE name = 'price_history'"));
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
  // A printing has its own price when its prices row has usd or eur.
  static constexpr const char* kUnpriced =
      "NOT EXISTS (SELECT 1 FROM prices pr WHERE pr.scryfall_id = cp.scryfall_id"
      " AND (pr.usd IS NOT NULL OR pr.eur IS NOT NULL))";
  std::vector<PriceCoverage> out;
  {
    TCG_ASSIGN(auto games, conn.prepare(
                               "SELECT game, COUNT(*) FROM card_printings GROUP BY game ORDER BY COUNT(*) DESC"));
    TCG_TRY(db::each_row(games, [&](const db::Statement& row) -> Status {
      PriceCoverage c;
      TCG_ASSIGN(c.game, row.read_text(0));
      TCG_ASSIGN(c.printings, row.read_int(1));
      out.push_back(std::move(c));
      return ok();
    }));
  }
  for (PriceCoverage& c : out) {
    {
      TCG_ASSIGN(auto q, conn.prepare(R"(
SELECT COUNT(*) FROM card_printings cp JOIN prices pr ON pr.scryfall_id = cp.scryfall_id
 WHERE cp.game = ?1 AND (pr.usd IS NOT NULL OR pr.eur IS NOT NULL))"));
      q.bind(1, c.game);
      TCG_ASSIGN(bool row, q.step());
      c.priced = row ? q.get_int(0) : 0;
    }
    {
      TCG_ASSIGN(auto q, conn.prepare(std::string(R"(
SELECT COUNT(*) FROM card_printings cp
 WHERE cp.game = ?1 AND )") + kUnpriced + R"(
   AND EXISTS (SELECT 1 FROM card_printings o JOIN prices po ON po.scryfall_id = o.scryfall_id
                WHERE o.oracle_id = cp.oracle_id AND (po.usd IS NOT NULL OR po.eur IS NOT NULL)))"));
      q.bind(1, c.game);
      TCG_ASSIGN(bool row, q.step());
      c.recoverable_by_fallback = row ? q.get_int(0) : 0;
    }
    c.captured_at = value_or_default(latest_capture(conn, c.game), std::nullopt,
                                     "a coverage without its capture time is still worth showing");
    {
      TCG_ASSIGN(auto q, conn.prepare(std::string(R"(
SELECT cp.set_code, cp.set_name, COUNT(*) AS unpriced FROM card_printings cp
 WHERE cp.game = ?1 AND )") + kUnpriced + R"(
 GROUP BY cp.set_code ORDER BY unpriced DESC LIMIT 5)"));
      q.bind(1, c.game);
      TCG_TRY(db::each_row(q, [&](const db::Statement& row) -> Status {
        c.worst_sets.push_back({row.get_opt_text(0).value_or(""), row.get_opt_text(1).value_or(""), row.get_int(2)});
        return ok();
      }));
    }
  }
  return out;
}

}  // namespace tcg
