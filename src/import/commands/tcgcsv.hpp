#pragma once
// The TCGplayer refreshes through tcgcsv: card prices and the sealed-product catalogue (asynchronous;
// each job opens its own connection).
#include <string>

#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "dispatch/command_table.hpp"
#include "import/sources/sealed_products.hpp"
#include "import/sources/tcgcsv_prices.hpp"

namespace tcg {

Result<PriceRefreshSummary> refresh_prices(AppState& state, AppHandle& app, std::string game);
Result<SealedRefreshSummary> sync_sealed_products(AppState& state, AppHandle& app, std::string game);

void register_tcgcsv_commands(CommandTable& table);

}  // namespace tcg
