#pragma once
// The price model's entry points: the chosen currency, the price columns it selects, and the rebuild
// of the per-card fallback prices behind the view effective_prices.
#include <string>
#include <string_view>

#include "db/derived_tables.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The setting `currency`: "usd", "eur" or "tix" exactly; a missing row, NULL, any other text or a
// database error all read as "usd". Read anew on every call, so a change applies at the next command.
std::string price_currency(db::Connection& conn);

// Which table the price columns are taken from: the view effective_prices or price_history. They differ
// for the foil euro price, which the history does not keep.
enum class PriceSource { EffectivePrices, PriceHistory };

// A currency's normal and foil price columns, qualified with `alias` ("pr.usd", "pr.usd_foil").
struct PriceColumnPair {
  std::string normal;
  std::string foil;
};
// usd (and any unknown code): usd / usd_foil; eur: eur / eur_foil (history: eur / eur); tix: tix / tix.
PriceColumnPair price_columns_for_currency(std::string_view currency, std::string_view alias,
                                           PriceSource source = PriceSource::EffectivePrices);

// The card's stored sort price in the currency ("c.sort_usd" for alias c): the normal price column of
// price_columns_for_currency for the card's default printing, kept by the derived-table rebuilds.
std::string card_sort_price_column(std::string_view currency, std::string_view alias);

// Rebuilds oracle_price_fallback from the stored prices of every game and returns its row count; on
// failure the previous rows stay. Lives with the schema because the migrations run it too.
using db::rebuild_oracle_price_fallback;

}  // namespace tcg
