/*
 * Serves the price history's figures: each handler holds the shared connection while one reading
 * function builds the reply, and returns its rows or its error unchanged.
 */
#include "collection/commands/prices.hpp"

namespace tcg {

Result<std::vector<TopMover>> top_movers(AppState& state, std::optional<uint32_t> limit) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_top_movers(*db, limit);
}

Result<std::vector<PricePoint>> price_history_for(AppState& state, std::string scryfall_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_price_history(*db, scryfall_id);
}

Result<std::vector<PortfolioPoint>> portfolio_value_history(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_portfolio_history(*db);
}

void register_prices_commands(CommandTable& table) {
  // An absent `limit` arrives as nullopt and is left to read_top_movers to interpret.
  table.read_lane("top_movers", &top_movers, arg<std::optional<uint32_t>>("limit"));
  table.read_lane("price_history_for", &price_history_for, arg<std::string>("scryfallId"));
  table.read_lane("portfolio_value_history", &portfolio_value_history);
}

}  // namespace tcg
