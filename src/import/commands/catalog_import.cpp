#include "import/commands/catalog_import.hpp"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>

#include "core/config.hpp"
#include "core/paths.hpp"
#include "db/connection.hpp"
#include "base/fs.hpp"
#include "core/games.hpp"
#include "import/sources/lorcast.hpp"
#include "import/sources/pokemon.hpp"
#include "catalog/pricing.hpp"
#include "import/sources/scryfall.hpp"
#include "core/settings.hpp"
#include "import/sources/ygoprodeck.hpp"
#include "base/text.hpp"

namespace tcg {
namespace {

// The one bulk file of the data folder belongs to one Magic sync at a time, from its download until
// it is deleted.
std::mutex& bulk_file_mutex() {
  static std::mutex m;
  return m;
}

Result<ImportSummary> run_scryfall_sync_job(AppState& state, const ProgressCallback& report,
                                            const std::string& dataset, const CatalogSources& sources,
                                            const Clock& clock) {
  report("index", 0, 0, "Resolving Scryfall bulk dataset…");
  TCG_ASSIGN(BulkDataset bulk, resolve_bulk_dataset(sources.scryfall_api, dataset));
  std::unique_lock bulk_lock(bulk_file_mutex());
  report("download", 0, bulk.size, "Downloading card data…");
  TCG_ASSIGN(auto file, download_bulk_file(bulk.download_uri, state.data_dir / "bulk", bulk.size, report));
  report("import", 0, 0, "Importing cards into local database…");
  ImportSummary summary;
  {
    TCG_ASSIGN(auto conn, db::open_import_connection(state.db_path()));
    TCG_ASSIGN(summary, import_scryfall_bulk(conn, file, report, rfc3339_utc(clock())));
    TCG_TRY(upsert_setting(conn, last_sync_key("mtg"), rfc3339_utc(clock())));
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);  // a file left behind is overwritten by the next download
  bulk_lock.unlock();

  report("fallback", 0, 1, "Updating price estimates…");
  if (auto shared = state.db.lock(); shared.ok()) {
    (void)rebuild_oracle_price_fallback(**shared);  // estimates only; the sync stands without them
  }
  report("done", summary.printings_upserted, summary.printings_upserted, "Sync complete.");
  return summary;
}

Result<ImportSummary> run_other_game_job(AppState& state, const ProgressCallback& report, const std::string& game,
                                         const CatalogSources& sources, const Clock& clock) {
  TCG_ASSIGN(auto conn, db::open_import_connection(state.db_path()));
  const std::string run_time = rfc3339_utc(clock());
  Result<ImportSummary> imported =
      game == "yugioh"    ? sync_yugioh_catalog(conn, report, sources.ygoprodeck_api, run_time)
      : game == "lorcana" ? sync_lorcast_catalog(conn, report, sources.lorcast_api, run_time)
                          : sync_pokemon_catalog(conn, report, sources.pokemon_cdn, run_time);
  if (!imported.ok()) return std::move(imported).error();
  report("fallback", 0, 1, "Updating price estimates…");
  (void)rebuild_oracle_price_fallback(conn);  // estimates only; the sync stands without them
  TCG_TRY(upsert_setting(conn, last_sync_key(game), rfc3339_utc(clock())));
  return imported;
}

// A job that ends abnormally (an exception from a library) fails the command instead of the process.
template <class F>
Result<ImportSummary> run_job(F&& job) {
  return run_guarded_job("sync task", std::forward<F>(job));
}

}  // namespace

CatalogSources build_catalog_sources() {
  return {config::kScryfallApi, config::kYgoprodeckApi, config::kLorcastApi, config::kPokemonDataCdn};
}

std::string last_sync_key(std::string_view game) {
  return game == "mtg" ? std::string("last_sync_at") : "last_sync_at_" + std::string(game);
}

Result<ImportSummary> run_catalog_sync_job(AppState& state, AppHandle& app, std::optional<std::string> dataset,
                                           const CatalogSources& sources, const Clock& clock) {
  const std::string chosen = dataset.value_or("default_cards");
  ProgressCallback report = progress_emitter(app);
  Result<ImportSummary> result = run_job([&] { return run_scryfall_sync_job(state, report, chosen, sources, clock); });
  if (!result.ok() && result.error().detail().rfind("sync task failed: ", 0) != 0) {
    emit_sync_progress(app, "error", 0, 0, result.error().display());
  }
  return result;
}

Result<ImportSummary> run_game_sync(AppState& state, AppHandle& app, const std::string& game,
                                    const CatalogSources& sources, const Clock& clock) {
  if (game == "mtg") return run_catalog_sync_job(state, app, std::nullopt, sources, clock);
  if (game != "yugioh" && game != "lorcana" && game != "pokemon") {
    return AppError::invalid_input("unknown game '" + game + "'");
  }
  ProgressCallback report = progress_emitter(app);
  return run_job([&] { return run_other_game_job(state, report, game, sources, clock); });
}

Result<ImportSummary> sync_scryfall(AppState& state, AppHandle& app, std::optional<std::string> dataset) {
  return run_catalog_sync_job(state, app, std::move(dataset), build_catalog_sources(), system_clock());
}

Result<ImportSummary> sync_game(AppState& state, AppHandle& app, std::string game) {
  return run_game_sync(state, app, game, build_catalog_sources(), system_clock());
}

// ---- status ----

void to_json(Json& j, const DbStatus& s) {
  j = Json::object();
  j["card_count"] = s.card_count;
  j["price_points"] = s.price_points;
  j["last_sync_at"] = s.last_sync_at ? Json(*s.last_sync_at) : Json(nullptr);
  j["needs_setup"] = s.needs_setup;
  j["game"] = s.game;
  j["game_label"] = s.game_label;
  j["staging"] = s.staging;
  j["data_dir"] = s.data_dir;
}

void to_json(Json& j, const UnpricedSet& s) {
  j = Json::object();
  j["set_code"] = s.set_code;
  j["set_name"] = s.set_name;
  j["unpriced"] = s.unpriced;
}

void to_json(Json& j, const PriceCoverage& c) {
  j = Json::object();
  j["game"] = c.game;
  j["printings"] = c.printings;
  j["priced"] = c.priced;
  j["recoverable_by_fallback"] = c.recoverable_by_fallback;
  j["captured_at"] = c.captured_at ? Json(*c.captured_at) : Json(nullptr);
  Json sets = Json::array();
  for (const auto& s : c.worst_sets) {
    Json one;
    to_json(one, s);
    sets.push_back(std::move(one));
  }
  j["worst_sets"] = std::move(sets);
}

Result<DbStatus> read_db_status(db::Connection& conn, const std::filesystem::path& data_dir) {
  DbStatus status;
  status.data_dir = display_path(data_dir);
  status.game = active_game_id(conn);
  const GameInfo* info = find_game(status.game);
  status.game_label = info ? info->label : status.game;
  status.card_count = count_game_cards(conn, status.game);
  TCG_ASSIGN(status.price_points, db::query_int(conn, "SELECT COUNT(*) FROM price_history"));
  status.last_sync_at = read_setting(conn, last_sync_key(status.game));
  status.staging = staging_data_dir().has_value();
  status.needs_setup = status.card_count == 0;
  return status;
}

bool auto_sync_due_at(db::Connection& conn, std::chrono::system_clock::time_point now) {
  auto enabled = read_setting(conn, "auto_sync");
  if (!enabled || *enabled != "true") return false;
  const std::string game = active_game_id(conn);
  if (count_game_cards(conn, game) <= 0) return false;
  auto last = read_setting(conn, last_sync_key(game));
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
    for (;;) {
      TCG_ASSIGN(bool row, games.step());
      if (!row) break;
      PriceCoverage c;
      TCG_ASSIGN(c.game, games.read_text(0));
      TCG_ASSIGN(c.printings, games.read_int(1));
      out.push_back(std::move(c));
    }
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
    if (auto q = conn.prepare(R"(
SELECT MAX(pr.captured_at) FROM card_printings cp JOIN prices pr ON pr.scryfall_id = cp.scryfall_id
 WHERE cp.game = ?1)");
        q.ok()) {
      q->bind(1, c.game);
      if (auto row = q->step(); row.ok() && *row) c.captured_at = q->get_opt_text(0);
    }
    {
      TCG_ASSIGN(auto q, conn.prepare(std::string(R"(
SELECT cp.set_code, cp.set_name, COUNT(*) AS unpriced FROM card_printings cp
 WHERE cp.game = ?1 AND )") + kUnpriced + R"(
 GROUP BY cp.set_code ORDER BY unpriced DESC LIMIT 5)"));
      q.bind(1, c.game);
      for (;;) {
        TCG_ASSIGN(bool row, q.step());
        if (!row) break;
        c.worst_sets.push_back({q.get_opt_text(0).value_or(""), q.get_opt_text(1).value_or(""), q.get_int(2)});
      }
    }
  }
  return out;
}

Result<DbStatus> db_status(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_db_status(*db, state.data_dir);
}

Result<bool> auto_sync_due(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return auto_sync_due_at(*db, std::chrono::system_clock::now());
}

Result<std::vector<PriceCoverage>> price_coverage(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_price_coverage(*db);
}

void register_sync_commands(CommandTable& table) {
  table.async("sync_scryfall", &sync_scryfall, arg<std::optional<std::string>>("dataset"));
  table.async("sync_game", &sync_game, arg<std::string>("game"));
  table.sync("db_status", &db_status);
  table.sync("auto_sync_due", &auto_sync_due);
  table.sync("price_coverage", &price_coverage);
}

}  // namespace tcg
