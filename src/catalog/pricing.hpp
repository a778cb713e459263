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

// The value factor of a copy's condition over the collection row `ci`: LP 0.85, MP 0.7, HP 0.55,
// DMG 0.35 (exact, case-sensitive codes); NM, NULL and any other text 1.0. The factors are those the
// stored portfolio sums are kept with (db::kConditionFactors).
std::string_view condition_factor_expr();

// The valued price of one collection copy (the collection row aliased `ci`): a copy whose foil flag is
// exactly 1 is worth its foil price, else its normal price, else 0; any other copy its normal price,
// else 0; times the condition factor. Every valuation of the collection builds its SQL from this one
// expression; callers multiply by ci.quantity.
std::string price_expr_for_currency(std::string_view currency, std::string_view alias,
                                    PriceSource source = PriceSource::EffectivePrices);

// The price of one wanted copy (the wishlist row aliased `wi`) over effective_prices aliased `pr`: the
// foil price when the entry wants foil and one is known, else the normal price; NULL when unpriced
// (callers choose the default), no condition factor.
std::string wishlist_price_expression(std::string_view currency);

// Rebuilds oracle_price_fallback from the stored prices of every game and returns its row count; on
// failure the previous rows stay. Lives with the schema because the migrations run it too.
using db::rebuild_oracle_price_fallback;

}  // namespace tcg
