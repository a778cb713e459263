/*
 * Builds the SQL fragments that price cards, collection copies and wishlist entries. One helper
 * maps a currency to its column names and the other functions put an alias in front. The currency
 * text itself never enters the SQL: an unknown code selects the usd columns. The surrounding
 * statement must define the aliases the fragments use.
 */
#include "catalog/pricing.hpp"

#include <utility>

#include "core/settings.hpp"
#include "db/stored_sums.hpp"

namespace tcg {

std::string price_currency(db::Connection& conn) {
  std::optional<std::string> v = read_setting(conn, "currency");
  return v && (*v == "usd" || *v == "eur" || *v == "tix") ? *v : "usd";
}

namespace {

// The normal and foil price column names of a currency in the price source.
std::pair<const char*, const char*> price_column_names(std::string_view currency, PriceSource source) {
  if (currency == "eur") return {"eur", source == PriceSource::PriceHistory ? "eur" : "eur_foil"};
  if (currency == "tix") return {"tix", "tix"};
  return {"usd", "usd_foil"};
}

}  // namespace

std::string card_sort_price_column(std::string_view currency, std::string_view alias) {
  // Only the normal column is used, so the price source makes no difference: "eur" with alias "c"
  // gives "c.sort_eur".
  return std::string(alias) + ".sort_" + price_column_names(currency, PriceSource::EffectivePrices).first;
}

PriceColumnPair price_columns_for_currency(std::string_view currency, std::string_view alias, PriceSource source) {
  const auto [normal, foil] = price_column_names(currency, source);
  std::string prefix = std::string(alias) + ".";
  return {prefix + normal, prefix + foil};
}

std::string_view condition_factor_expr() {
  // Static, so the returned view stays valid after the call.
  static const std::string factor = db::condition_factor_sql("ci");
  return factor;
}

std::string price_expr_for_currency(std::string_view currency, std::string_view alias, PriceSource source) {
  PriceColumnPair cols = price_columns_for_currency(currency, alias, source);
  // `copy_price_sql` takes the foil column before the normal one, the reverse of the pair's order.
  return db::copy_price_sql("ci", cols.foil, cols.normal) + " * " + std::string(condition_factor_expr());
}

std::string wishlist_price_expression(std::string_view currency) {
  PriceColumnPair cols = price_columns_for_currency(currency, "pr");
  return "CASE WHEN wi.foil = 1 THEN COALESCE(" + cols.foil + ", " + cols.normal + ") ELSE " + cols.normal + " END";
}

}  // namespace tcg
