/*
 * Binds the two tcgcsv jobs to the command table: each handler passes its game, the configured API
 * base and the state's clock to a job function and returns that job's result unchanged.
 */
#include "import/commands/tcgcsv.hpp"

#include "core/config.hpp"

namespace tcg {

Result<PriceRefreshSummary> refresh_prices(AppState& state, AppHandle& app, std::string game) {
  return run_price_refresh_job(state, app, game, config::kTcgcsvApi, state.clock);
}

Result<SealedRefreshSummary> sync_sealed_products(AppState& state, AppHandle& app, std::string game) {
  return run_sealed_sync_job(state, app, game, config::kTcgcsvApi, state.clock);
}

void register_tcgcsv_commands(CommandTable& table) {
  table.async("refresh_prices", &refresh_prices, arg<std::string>("game"));
  table.async("sync_sealed_products", &sync_sealed_products, arg<std::string>("game"));
}

}  // namespace tcg
