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

// The multiplier of a collection copy's value by its condition (the row aliased ci): LP 0.85, MP 0.7,
// HP 0.55, DMG 0.35, anything else (NM, lower case, NULL) 1.0. Exact, case-sensitive codes.
std::string_view condition_factor_expr();

// The valued price of one collection copy (aliased ci) in SQL: its foil price when ci.foil is exactly 1
// (else its normal price), else 0, times the condition factor. Callers multiply by ci.quantity and sum.
std::string price_expr_for_currency(std::string_view currency, std::string_view alias,
                                    PriceSource source = PriceSource::EffectivePrices);

// The price of one wanted copy (aliased wi) over effective_prices aliased pr: the foil price for a foil
// wish when known, else the normal price; NULL when unknown (callers choose the default).
std::string wishlist_price_expression(std::string_view currency);

// A money amount rounded to cents, halves away from zero (0.125 -> 0.13, -0.125 -> -0.13).
double round_cents(double value);

// Rebuilds oracle_price_fallback from the stored prices of every game and returns its row count; on
// failure the previous rows stay. Lives with the schema because the migrations run it too.
using db::rebuild_oracle_price_fallback;

}  // namespace tcg
