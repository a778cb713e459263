#pragma once
// The price commands: the figures of the price history (the refresh is import's, commands/tcgcsv).
#include <optional>
#include <string>
#include <vector>

#include "collection/price_history.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<std::vector<TopMover>> top_movers(AppState& state, std::optional<uint32_t> limit);
Result<std::vector<PricePoint>> price_history_for(AppState& state, std::string scryfall_id);
Result<std::vector<PortfolioPoint>> portfolio_value_history(AppState& state);

void register_prices_commands(CommandTable& table);

}  // namespace tcg
